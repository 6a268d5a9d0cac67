/*
 * Turns a note's table into a sheet and back. Reading flattens each cell's nodes to plain text, so
 * formatting is lost, and writing puts that text into a single paragraph. A cell of two paragraphs
 * therefore comes back as one with a line break in its text.
 */
#include "core/sheets/sheet_table.hpp"

#include "core/sheets/sheet_shape.hpp"

#include <algorithm>

namespace tamble::sheets {

namespace md = format::markdown;

namespace {

// Walks depth first, so text is gathered in reading order. Only hard breaks add a line here;
// cellText adds those between blocks.
void collectText(const md::Node& node, std::string& into) {
    if (node.isText()) {
        into += node.text;
        return;
    }
    if (node.type == "hardBreak")
        into += '\n';
    for (const md::Node& child : node.content)
        collectText(child, into);
}

std::string cellText(const md::Node& cell) {
    std::string text;
    for (std::size_t block_idx = 0; block_idx < cell.content.size(); ++block_idx) {
        // Empty blocks still count: paragraphs "a", "" and "b" give "a", an empty line, then "b".
        if (block_idx > 0)
            text += '\n';
        collectText(cell.content[block_idx], text);
    }
    return text;
}

} // namespace

vault::SheetData sheetFromTable(const md::Node& table) {
    vault::SheetData sheet;
    std::size_t width = 0;
    for (const md::Node& row : table.content) {
        if (row.type != "tableRow")
            continue;
        auto& cells = sheet.grid.emplace_back();
        auto& colors = sheet.colors.emplace_back();
        for (const md::Node& cell : row.content) {
            cells.push_back(cellText(cell));
            // A missing or non-string colour reads as none, which includes the null that
            // tableFromSheet writes.
            const md::Json* color = cell.attrs.find("backgroundColor");
            if (color != nullptr && color->is_string())
                colors.emplace_back(color->get<std::string>());
            else
                colors.emplace_back(std::nullopt);
        }
        width = std::max(width, cells.size());
    }
    // Both grids are padded to the same width, so a cell and its colour keep the same indexes.
    for (auto& row : sheet.grid)
        row.resize(width);
    for (auto& row : sheet.colors)
        row.resize(width);
    return sheet;
}

md::Node tableFromSheet(vault::SheetData sheet) {
    // Besides trimming, this gives the colours the grid's shape, which the unchecked colour lookup
    // below relies on.
    sheet = trimToContent(std::move(sheet));
    md::Node table = md::makeNode("table");
    for (std::size_t row_idx = 0; row_idx < sheet.grid.size(); ++row_idx) {
        md::Node row = md::makeNode("tableRow");
        for (std::size_t col_idx = 0; col_idx < sheet.grid[row_idx].size(); ++col_idx) {
            md::Node cell = md::makeNode(row_idx == 0 ? "tableHeader" : "tableCell");
            const auto& color = sheet.colors[row_idx][col_idx];
            cell.attrs.set("backgroundColor", color ? md::Json(*color) : md::Json(nullptr));
            md::Node paragraph = md::makeNode("paragraph");
            // The editor holds no empty text nodes: an empty cell is an empty paragraph.
            if (!sheet.grid[row_idx][col_idx].empty())
                paragraph.content.push_back(md::makeTextNode(sheet.grid[row_idx][col_idx]));
            cell.content.push_back(std::move(paragraph));
            row.content.push_back(std::move(cell));
        }
        table.content.push_back(std::move(row));
    }
    return table;
}

} // namespace tamble::sheets
