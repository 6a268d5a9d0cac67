/*
 * Checks how note titles become file names, how a tree of notes becomes folders and files, how
 * link text becomes link records, and how property values pass between files and the model.
 * Several tests carry state from call to call, in a set of taken names, a link target index and a
 * property definition whose choices grow, so the order of those calls matters.
 */
#include "core/base/ids.hpp"
#include "core/format/note_links.hpp"
#include "core/format/note_paths.hpp"
#include "core/format/property_values.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

using base::Json;

// Forbidden characters turn into hyphens one for one, so the five after y give five hyphens. Outer
// dots and spaces go, and a title with nothing left becomes Untitled. The limit of 120 is not
// counted in code points: the emoji would be the 120th, yet it is dropped whole rather than cut.
TEST(NotePaths, makes_file_names_from_titles) {
    struct Case {
        std::string title;
        std::string stem;
    };
    const Case cases[] = {
        {"a/b: c?", "a-b- c-"},
        {"..Notes..", "Notes"},
        {"", "Untitled"},
        {" . ", "Untitled"},
        {"a \t\n b", "a b"},
        {"x<y>|\"*\\", "x-y-----"},
        {std::string(130, 'a'), std::string(120, 'a')},
        {std::string(119, 'a') + "\U0001F600", std::string(119, 'a')},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(fileNameForTitle(testCase.title), testCase.stem) << testCase.title;
    }
}

TEST(NotePaths, makes_names_unique_ignoring_case) {
    // The calls below share this set and add to it, so PLAN gets -2 because plan and plan-1 are
    // both taken by then.
    TakenNames taken;
    EXPECT_EQ(uniqueName("Plan", taken), "Plan");
    EXPECT_EQ(uniqueName("plan", taken), "plan-1");
    EXPECT_EQ(uniqueName("PLAN", taken), "PLAN-2");
    EXPECT_EQ(uniqueName("Meeting 2.0", taken), "Meeting 2.0");
    // The suffix goes before the last dot, as if .0 were an extension. The leading dot of .env
    // does not count as one, so there the suffix goes at the end.
    EXPECT_EQ(uniqueName("Meeting 2.0", taken), "Meeting 2-1.0");
    EXPECT_EQ(uniqueName(".env", taken), ".env");
    EXPECT_EQ(uniqueName(".env", taken), ".env-1");
}

TEST(NotePaths, lays_a_tree_out_as_folders_and_files) {
    const auto note = [](std::string id, std::string title, model::NoteTree children = {}) {
        model::Note made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.children = std::move(children);
        return model::makeNote(std::move(made));
    };
    const model::NoteTree tree = {note("1", "Trip", {note("2", "Day"), note("3", "day")}),
                                  note("4", "Trip"),
                                  note("5", "Calendar", {note("6", "x")}),
                                  note("7", "Plan"),
                                  note("8", "plan"),
                                  note("9", "Empty folder")};
    NoteLayoutOptions options;
    // A reserved name counts as taken, so the note becomes the folder Calendar-1 and its own file
    // takes the same name.
    options.reservedFolders = {"Calendar"};
    // Note 9 has no children, so this callback alone makes it a folder.
    options.isFolderNote = [](const model::Note& made) { return made.id == "9"; };
    std::vector<std::string> paths;
    for (const auto& laid : layoutNoteTree(tree, options)) {
        paths.push_back(laid.path + " " + std::to_string(laid.depth));
    }
    // A parent comes before its children, and the depth counts the folders in the path. Trip.md
    // can stand beside the folder Trip because the extension tells them apart, while Plan.md and
    // plan.md would clash when case is ignored.
    EXPECT_EQ(paths,
              std::vector<std::string>({"Trip/Trip.md 1", "Trip/Day.md 1", "Trip/day-1.md 1", "Trip.md 0",
                                        "Calendar-1/Calendar-1.md 1", "Calendar-1/x.md 1", "Plan.md 0",
                                        "plan-1.md 0", "Empty folder/Empty folder.md 1"}));
    EXPECT_TRUE(isFolderNotePath("Trip/Trip.md"));
    EXPECT_TRUE(isFolderNotePath("A/trip/TRIP.md"));
    EXPECT_FALSE(isFolderNotePath("Trip.md"));
    EXPECT_FALSE(isFolderNotePath("Trip/Day.md"));
}

TEST(NoteLinks, reads_items_and_resolves_them_to_link_records) {
    EXPECT_EQ(readLinkItem(" [[Projects/Roadmap]] ")->target, "projects/roadmap");
    EXPECT_EQ(readLinkItem("[[Roadmap#^e-1234|shown]]")->entryId, "e-1234");
    EXPECT_FALSE(readLinkItem("[[Roadmap#heading]]")->entryId);
    EXPECT_FALSE(readLinkItem("[[ |x]]"));
    EXPECT_FALSE(readLinkItem("see [[A]]"));
    EXPECT_FALSE(readLinkItem("[[a]b]]"));

    LinkTargetIndex index;
    index.addNote("n-road", "Projects/Roadmap.md");
    index.addNote("n-other", "Other/Roadmap.md");
    index.addNote("n-self", "Self.md");
    // Two of the five items survive: the second repeats n-road, the third points at the note
    // itself and the fourth finds no note. The sort order is the place in the input list, so the
    // last link has 4, not 1.
    const auto links = linkRecordsFromItems("n-self",
                                            {"[[Roadmap]]", "[[projects/roadmap]]", "[[Self]]", "[[Nowhere]]",
                                             "[[Other/Roadmap#^recur-2026-01-02]]"},
                                            index);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].itemId, "n-road");
    EXPECT_EQ(links[0].sortOrder, 0);
    EXPECT_EQ(links[0].id, base::linkId("n-self", "note", "n-road"));
    EXPECT_EQ(links[1].itemType, model::LinkItemType::Entry);
    EXPECT_EQ(links[1].itemId, "n-other__recur__2026-01-02");
    EXPECT_EQ(links[1].sortOrder, 4);
    EXPECT_EQ(writeLinkItem("Projects/Roadmap.md", "e-1"), "[[Projects/Roadmap#^e-1]]");
}

TEST(PropertyValues, converts_raw_values_by_declared_type) {
    using model::PropertyType;
    struct Case {
        Json raw;
        PropertyType type;
        std::optional<Json> stored;
    };
    // An empty result means nothing is stored, which is how blank text, an unchecked box, an empty
    // list and unreadable input all end. Lists drop repeats ignoring case and keep the first
    // spelling, so a, A and 3 give "a" and "3".
    const Case cases[] = {
        {" x ", PropertyType::Text, Json("x")},
        {"  ", PropertyType::Text, std::nullopt},
        {5, PropertyType::Text, Json("5")},
        {"3.5", PropertyType::Number, Json(3.5)},
        {"12px", PropertyType::Number, std::nullopt},
        {7, PropertyType::Number, Json(7)},
        {true, PropertyType::Checkbox, Json(true)},
        {"true", PropertyType::Checkbox, Json(true)},
        {"yes", PropertyType::Checkbox, std::nullopt},
        {false, PropertyType::Checkbox, std::nullopt},
        {"2026-11-10", PropertyType::Date, Json("2026-11-10")},
        {"2026-11-10T10:00/2026-11-11", PropertyType::Date, Json("2026-11-10T10:00/2026-11-11")},
        {"Nov 10", PropertyType::Date, std::nullopt},
        {"Alpha, Beta", PropertyType::MultiSelect, Json({"Alpha", "Beta"})},
        {Json({"a", "A", 3}), PropertyType::MultiSelect, Json({"a", "3"})},
        {Json::array(), PropertyType::MultiSelect, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(readPropertyValue(testCase.raw, testCase.type), testCase.stored) << testCase.raw.dump();
    }
}

TEST(PropertyValues, resolves_choices_and_writes_values_back) {
    model::PropertyDef def{"p", "Tags list", model::PropertyType::MultiSelect, 0, {}, {}, {}};
    int minted = 0;
    const auto mint = [&]() { return "c" + std::to_string(++minted); };
    const auto ids = resolveChoices(def, Json({"Alpha", "Beta"}), mint);
    EXPECT_EQ(ids, Json({"c1", "c2"}));
    // The first call added Alpha and Beta to def, so alpha finds c1 and just Gamma mints an id,
    // c3.
    EXPECT_EQ(resolveChoices(def, Json({"alpha", "Gamma"}), mint), Json({"c1", "c3"}));
    EXPECT_EQ(def.options->choices->size(), 3u);
    EXPECT_EQ(propertyFileValue(Json({"c1", "zz", "c3"}), def), Json({"Alpha", "Gamma"}));
    EXPECT_EQ(propertyFieldText(Json({"Alpha", "Gamma"})), "Alpha,Gamma");

    model::PropertyDef foreign = def;
    foreign.foreign = true;
    // A foreign definition gets no new choice for Delta, so there is no value to store.
    EXPECT_EQ(resolveChoices(foreign, Json({"Delta"}), mint), std::nullopt);

    model::PropertyDef check{"k", "Done", model::PropertyType::Checkbox, 0, {}, {}, {}};
    EXPECT_EQ(propertyFileValue(Json(false), check), std::nullopt);
    EXPECT_EQ(propertyFieldText(Json(true)), "true");
    EXPECT_EQ(propertyFieldText(Json(0.25)), "0.25");
    EXPECT_EQ(guessPropertyType(Json("2026-01-01")), model::PropertyType::Date);
    EXPECT_EQ(guessPropertyType(Json({"a"})), model::PropertyType::MultiSelect);
}

} // namespace
} // namespace tamble::format
