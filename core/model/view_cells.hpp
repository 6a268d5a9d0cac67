#pragma once

#include "core/model/store.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_rows.hpp"

#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tamble::model {

/// The value of one cell: nothing, a text (dates and times are texts), a number, a checkbox or
/// done state, or a list of ids (choices, tags, notes, people, cards).
struct CellValue {
    std::variant<std::monostate, std::string, double, bool, std::vector<std::string>> value;

    /// Nothing, or an empty list.
    bool isNone() const;
    const std::string* text() const { return std::get_if<std::string>(&value); }
    const double* number() const { return std::get_if<double>(&value); }
    const bool* flag() const { return std::get_if<bool>(&value); }
    const std::vector<std::string>* list() const { return std::get_if<std::vector<std::string>>(&value); }

    friend bool operator==(const CellValue&, const CellValue&) = default;
};

/// A cell as JSON: null, a string, a number, a boolean or a list.
base::Json cellJson(const CellValue& cell);

/// The plain text of a body: its texts joined, blocks separated by a blank, white space collapsed.
std::string plainBodyText(const Body& body);

/// Reads the cells of rows against one store, keeping what several cells look up (where cards are
/// docked) for as long as it lives. Short-lived: made for one view at one moment.
class CellReader {
  public:
    explicit CellReader(const Store& store) : store_(store) {}

    const Store& store() const { return store_; }

    CellValue cell(const ViewRow& row, const ViewColumn& column) const;
    /// The cells of a row in several columns at once, into `out` (one per column): the row's
    /// property values are read in one pass, which is what a view over many rows spends its time on.
    void cells(const ViewRow& row, std::span<const ViewColumn* const> columns, CellValue* out) const;
    /// The row's title: a note's title, a card's name, an entry's label or else its body's first line.
    std::string title(const ViewRow& row) const;
    /// The plain text of a row's body; empty for a card.
    std::string bodyText(const ViewRow& row) const;
    /// How a cell reads as text: choices, tags, notes, cards and people by their names, lists
    /// joined by ", ".
    std::string displayText(const ViewColumn& column, const CellValue& cell) const;
    /// The display name of one item of a list column, or of a select's choice id.
    std::string itemName(const ViewColumn& column, const std::string& item) const;

  private:
    std::vector<std::string> attachments(const ViewRow& row) const;
    std::vector<std::string> people(const ViewRow& row) const;

    const Store& store_;
    mutable bool dockedRead_ = false;
    mutable std::unordered_map<std::string, std::vector<std::string>> docked_;
};

} // namespace tamble::model
