/*
 * Constant tables and one accessor, with no logic of their own: whoever fills a vault takes text
 * from here. Nothing depends on a seed, the clock or the locale, which the byte-for-byte promise
 * of the generator needs. The plain tables are compile-time arrays of views into string literals,
 * so the text lives as long as the program and needs no owner. The property declarations hold
 * vectors, so they are built on the first call instead and shared from then on.
 */
#pragma once

// What the generated vault is made of: folder names, title words, people, tags and their colours,
// entry labels and places, the declared properties, and the files in `assets/`.

#include <array>
#include <string_view>
#include <vector>

namespace tamble::bench::vocabulary {

// The array sizes are written out, so one name too many fails to compile, while one too few leaves
// an empty view at the end. Keep the number in step with the list. The last name brings spaces, an
// accent and an emoji into folder paths.
constexpr std::array<std::string_view, 20> kTopFolders{
    "Projects", "Areas",    "Journal",  "Reading", "Recipes", "Travel",    "Work",
    "Home",     "People",   "Meetings", "Archive", "Ideas",   "Health",    "Finance",
    "Garden",   "Learning", "Clients",  "Writing", "Music",   "Café ☕ Log"};
// Names such as "2025" are all digits, so a folder name can look like a number.
constexpr std::array<std::string_view, 16> kSubFolders{
    "Planning", "Research", "Drafts", "2025", "2026",   "Notes",     "Reviews", "Trips",
    "Lisbon",   "Kyoto",    "Q1",     "Q3",   "Retros", "Overviews", "Books",   "Überblick"};
// Some words, such as "Garden" and "Journal", are folder names too, so a note and a folder can
// share a name. Lengths are UTF-8 bytes, not letters: the Japanese title has 7 characters but a
// size() of 21, so cutting by bytes can split one.
constexpr std::array<std::string_view, 36> kNouns{
    "Plan",   "Review",         "Budget",   "Roadmap",  "Retro",     "Ideas",   "Checklist", "Packing list",
    "Notes",  "Summary",        "Proposal", "Recipe",   "Workout",   "Reading", "Meeting",   "Interview",
    "Draft",  "Outline",        "Tracker",  "Goals",    "Questions", "Log",     "Timeline",  "Journal",
    "Inbox",  "Contacts",       "Research", "Sketches", "Playlist",  "Garden",  "Taxes",     "Renovation",
    "Résumé", "日本語のノート", "Menu",     "Errands"};
constexpr std::array<std::string_view, 24> kQualifiers{
    "weekly",  "quarterly", "team",    "family", "client",  "spring", "summer", "autumn",
    "winter",  "personal",  "design",  "launch", "kitchen", "office", "garden", "trip",
    "reading", "morning",   "evening", "annual", "product", "health", "money",  "side project"};
constexpr std::array<std::string_view, 12> kPeople{"Ana",   "Bruno", "Chloé", "Dev",   "Eun-ji", "Farid",
                                                   "Greta", "Hiro",  "Inés",  "Jonas", "Kemi",   "Lena"};
// Tags stand without their leading '#'. The odd shapes matter: "project/alpha" holds a slash and
// "2026-goals" starts with a digit.
constexpr std::array<std::string_view, 16> kTags{
    "work", "idea", "todo",    "reading", "travel", "health",  "project/alpha", "2026-goals",
    "home", "q3",   "meeting", "family",  "recipe", "finance", "garden",        "writing"};
// There are 12 colours for 16 tags, so an index into the tags can run past the end here. In YAML a
// bare value starting with '#' reads as a comment, so these need quotes in frontmatter.
constexpr std::array<std::string_view, 12> kTagColors{"#e76f51", "#f4a261", "#e9c46a", "#2a9d8f",
                                                      "#264653", "#8ab17d", "#b56576", "#6d597a",
                                                      "#355070", "#c8a2c8", "#457b9d", "#ffb703"};
// Not every emoji is a single code point: the plane and the calendar carry a variation selector
// after the base character, so they must be kept whole.
constexpr std::array<std::string_view, 10> kEmoji{"🌱", "📚", "✈️", "🧾",    "🎯",
                                                  "🍳", "🏡", "💡",      "🗓️", "🎵"};
// The doubled backslashes are C++ escapes. The text holds \*\*, which Markdown shows as two plain
// asterisks instead of opening bold. Other labels hold colons, digits and an apostrophe, which a
// reader must not take for syntax or a time.
constexpr std::array<std::string_view, 18> kLabels{"Standup",
                                                   "Dentist",
                                                   "Call with the bank",
                                                   "Lunch at Café Lisboa",
                                                   "Release 2.3",
                                                   "Read chapter 4",
                                                   "Sprint planning",
                                                   "Yoga",
                                                   "Flight TP 1352",
                                                   "Check-in",
                                                   "Retro",
                                                   "Parents' evening",
                                                   "Fix the \\*\\* bug",
                                                   "Haircut",
                                                   "Day 2: Sintra",
                                                   "Pay rent",
                                                   "Garden: seed tomatoes",
                                                   "Quarterly review"};
constexpr std::array<std::string_view, 8> kLocations{
    "Lisbon", "Room 4.12", "Home office", "Kyoto station", "Zoom", "Café Central", "Berlin, Mitte", "Gym"};

// One declared property. The type decides whether the choices mean anything.
struct PropertyDecl {
    std::string_view name;
    std::string_view type;
    // Filled for select and multi_select, empty for the other types.
    std::vector<std::string_view> choices;
};

inline const std::vector<PropertyDecl>& propertyDecls() {
    // Built once, on the first call, even if threads race for it. As the function is inline, every
    // source file that includes this header gets the same object.
    static const std::vector<PropertyDecl> decls{
        {"Status", "select", {"Todo", "Doing", "Done", "Waiting"}},
        {"Priority", "select", {"High", "Medium", "Low"}},
        {"Due", "date", {}},
        {"Effort", "number", {}},
        {"Reviewed", "checkbox", {}},
        {"Link", "url", {}},
        {"Areas", "multi_select", {"Home", "Work", "Health", "Money"}},
        {"Author", "text", {}},
    };
    return decls;
}

/// The files in `assets/` that cards and pictures show.
struct Asset {
    // The name on disk, with real spaces.
    std::string_view name;
    /// How a link writes the name (spaces as %20).
    std::string_view linked;
    std::string_view label;
    bool picture;
};
// The outer braces are for std::array and the inner ones for the array inside it. Both name
// columns must agree: only "bay view.png" differs, as "bay%20view.png", because a bare space would
// end a Markdown link target.
constexpr std::array<Asset, 6> kAssets{{
    {"photo.png", "photo.png", "Photo", true},
    {"bay view.png", "bay%20view.png", "Bay view", true},
    {"budget-2026.csv", "budget-2026.csv", "Budget 2026", false},
    {"receipts.csv", "receipts.csv", "Receipts", false},
    {"lease.pdf", "lease.pdf", "Lease", false},
    {"manual.pdf", "manual.pdf", "Manual", false},
}};

// A 1×1 transparent PNG.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A one-page document: the catalog (object 1) points to the page list (2), which points to the
// page (3). "2 0 R" is such a reference, so renumbering an object means changing its references
// too.
constexpr std::string_view kPdf = "%PDF-1.4\n"
                                  "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
                                  "trailer << /Root 1 0 R >>\n%%EOF\n";

} // namespace tamble::bench::vocabulary
