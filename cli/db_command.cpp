/*
 * Prints the database view of one note as a text table or as JSON. The vault is opened and read
 * first, the title is then looked up in the whole note tree, and the view is built for the store's
 * current day before the output form is chosen. The table takes two passes: cell texts are
 * collected and cut, then column widths are measured from them, so no row is printed until all are
 * known.
 */
#include "cli/db_command.hpp"

#include "cli/cli_commands.hpp"

#include "cli/opened_vault.hpp"
#include "core/base/unicode.hpp"
#include "core/model/database_view.hpp"
#include "core/model/view_cells.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::cli {

namespace {

constexpr int kFailure = 1;
// Wider cells are cut so a row stays on one line of a terminal.
constexpr std::size_t kWidestCell = 32;

int usage() {
    return printCommandUsage("db");
}

// The note of a title: the first with exactly that title, else the first whose title differs only
// in case.
model::NotePtr noteTitled(const model::Store& store, std::string_view title) {
    // Both matches come from one walk, parents before children, and each keeps the first note it
    // meets. An exact title still wins over a folded one met earlier: with "tasks" before "Tasks",
    // asking for "Tasks" gives the second.
    model::NotePtr exact;
    model::NotePtr folded;
    const std::string wanted = base::toLower(title);
    const std::function<void(const model::NoteTree&)> walk = [&](const model::NoteTree& tree) {
        for (const model::NotePtr& note : tree) {
            if (!exact && note->title == title) {
                exact = note;
            }
            if (!folded && base::toLower(note->title) == wanted) {
                folded = note;
            }
            walk(note->children);
        }
    };
    walk(store.notes());
    return exact ? exact : folded;
}

// The text cut to a number of characters (code points), with "…" where it was cut.
std::string cut(const std::string& text, std::size_t width) {
    // Length is counted in UTF-16 units, the measure padded and the column widths use too. The
    // ellipsis takes one of them: a 40-unit text cut to 32 keeps 31 units and the mark.
    const std::u16string wide = base::toUtf16(text);
    if (wide.size() <= width) {
        return text;
    }
    return base::toUtf8(wide.substr(0, width - 1)) + "…";
}

std::string padded(const std::string& text, std::size_t width) {
    // The field width of printf counts bytes and would misalign text outside ASCII. Comparing
    // before subtracting keeps the unsigned difference from wrapping when the text is the wider
    // one.
    const std::size_t shown = base::utf16Length(text);
    return text + std::string(width > shown ? width - shown : 0, ' ');
}

void printTable(const model::Store& store, const model::DatabaseView& view) {
    const model::CellReader reader(store);
    std::vector<const model::ViewColumn*> columns;
    for (const model::ViewColumn& column : view.columns) {
        // An unset hidden setting means shown; the title column is skipped so that the title is
        // not printed twice.
        if (!column.setting.hidden.value_or(false) && column.id != model::kTitleColumn) {
            columns.push_back(&column);
        }
    }
    // Every row starts with its title (or label), whichever columns the view shows.
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> widths(columns.size() + 1, 0);
    std::vector<std::string> header{"Title"};
    for (const model::ViewColumn* column : columns) {
        header.push_back(column->name);
    }
    for (const model::ViewRow& row : view.rows) {
        std::vector<std::string> line{cut(reader.title(row), kWidestCell)};
        for (const model::ViewColumn* column : columns) {
            line.push_back(cut(reader.displayText(*column, reader.cell(row, *column)), kWidestCell));
        }
        cells.push_back(std::move(line));
    }
    for (std::size_t columnIdx = 0; columnIdx < header.size(); ++columnIdx) {
        widths[columnIdx] = base::utf16Length(header[columnIdx]);
        for (const auto& line : cells) {
            widths[columnIdx] = std::max(widths[columnIdx], base::utf16Length(line[columnIdx]));
        }
    }
    // The last cell is not padded, since nothing follows it. For a line of blanks only,
    // find_last_not_of gives npos, npos + 1 wraps to 0 and the erase empties the line.
    const auto printLine = [&](const std::vector<std::string>& line) {
        std::string text;
        for (std::size_t columnIdx = 0; columnIdx < line.size(); ++columnIdx) {
            text += columnIdx == 0 ? "" : "  ";
            text +=
                columnIdx + 1 == line.size() ? line[columnIdx] : padded(line[columnIdx], widths[columnIdx]);
        }
        // Empty cells at the end leave no trailing blanks.
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s\n", text.c_str());
    };
    printLine(header);
    std::size_t total = 0;
    // Each column adds its width and a two-space gap, and the one gap too many comes off at the
    // end: widths 5 and 10 give 7 + 12 - 2 = 17 dashes.
    for (const std::size_t width : widths) {
        total += width + 2;
    }
    std::printf("%s\n", std::string(total > 2 ? total - 2 : 0, '-').c_str());
    if (!view.groups) {
        for (const auto& line : cells) {
            printLine(line);
        }
        return;
    }
    // The rows of a group are positions in view.rows. The cells were filled in that same order, so
    // sorting or filtering them before this point would print the wrong rows.
    for (const model::ViewGroup& group : *view.groups) {
        std::printf("\n%s (%zu)\n", group.label.c_str(), group.rows.size());
        for (const std::size_t position : group.rows) {
            printLine(cells[position]);
        }
    }
}

} // namespace

int runDbCommand(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        return usage();
    }
    const bool json = argc == 4 && std::string_view(argv[3]) == "--json";
    if (argc == 4 && !json) {
        return usage();
    }
    const std::unique_ptr<OpenedVault> opened = openVaultNamed(argv[1]);
    if (!opened) {
        return kFailure;
    }
    const model::Store& store = opened->store();
    const model::NotePtr note = noteTitled(store, argv[2]);
    if (!note) {
        std::fprintf(stderr, "no note titled %s\n", argv[2]);
        return kFailure;
    }
    const auto view = model::buildDatabaseView(store, note->id, {{store.clock().today()}, "", std::nullopt});
    if (!view) {
        std::fprintf(stderr, "%s\n", view.error().c_str());
        return kFailure;
    }
    if (json) {
        // The range starts at 0 and is as long as the view, so 250 rows ask for 250; an empty view
        // asks for 1 instead of 0.
        const base::Json answer = model::databaseViewJson(
            store, view.value(), {0, std::max<std::size_t>(view.value().rows.size(), 1)});
        std::printf("%s\n", answer.dump(2).c_str());
        return 0;
    }
    printTable(store, view.value());
    return 0;
}

} // namespace tamble::cli
