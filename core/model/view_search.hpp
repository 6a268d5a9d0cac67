#pragma once

#include "core/model/view_cells.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_rows.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The words of a search within a view: split at white space, lower case.
std::vector<std::string> searchWords(std::string_view query);

/// Whether a column's text counts for search: not colour, kind, checkboxes, done, dates of making
/// and changing, content or title (the title and body are searched anyway).
bool searchesColumn(const ViewColumn& column);

/// The snippet of a row's body text for the words: its first 240 characters, or, when the first
/// word found lies more than 32 characters in, "…" and 240 characters from the word boundary 32
/// characters before it.
std::string searchSnippet(std::string_view bodyText, const std::vector<std::string>& words);

/// The snippet of a row that holds every word in its title, body or the shown columns' text, or
/// nothing when a word is missing.
std::optional<std::string> matchRow(const CellReader& reader, const ViewRow& row,
                                    const std::vector<ViewColumn>& shown,
                                    const std::vector<std::string>& words);

} // namespace tamble::model
