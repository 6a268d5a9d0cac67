/*
 * Drives the whole engine service the way the page does: named requests with JSON arguments go in,
 * and JSON answers and change batches come back. The fixture starts a service on a temporary data
 * folder and a default vault path, and most tests then call useFolder to open that vault before
 * they create notes and entries. Results are checked through later queries, through the files on
 * disk after a flush, or through the batches collected by the start callback. Tests of what is
 * kept stop the service and start a new one on the same folders.
 */
#include "host/engine_service.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

using namespace tamble;
using namespace tamble::host;

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed text
// check and not as an exception.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The engine with a data folder and a default vault inside a temporary folder, asked the way the
// page asks: by name, waiting for the answer.
class EngineServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.path().toStdString();
        service = std::make_unique<EngineService>(root + "/data", root + "/Notes", seam);
        // What start returns counts as true only when the start failed, hence ASSERT_FALSE. With
        // no running engine the requests of a test could not be answered.
        ASSERT_FALSE(service->start(
            [this](base::Json batch) {
                // Batches can arrive while the test thread is looking through the list in
                // batchSeen, so both sides take the same mutex.
                std::lock_guard lock(mutex);
                batches.push_back(std::move(batch));
            },
            [](const std::string&) {}));
    }

    base::Json ask(const std::string& method, base::Json args = base::Json::object()) {
        std::promise<base::Json> answer;
        // The callback refers to the local promise, which works because this function does not
        // return before the answer is there. A request that was never answered would hang the test
        // here.
        service->request(method, std::move(args),
                         [&](base::Json value) { answer.set_value(std::move(value)); });
        return answer.get_future().get();
    }

    base::Json okOf(const std::string& method, base::Json args = base::Json::object()) {
        base::Json answer = ask(method, std::move(args));
        // An error answer is recorded and printed, but the test goes on with a null value. Tests
        // that index into a result therefore assert its size or presence first where a failure
        // would break the next lines.
        EXPECT_TRUE(answer.contains("ok")) << method << ": " << answer.dump();
        return answer.value("ok", base::Json());
    }

    // Whether any batch sent so far satisfies the test; waits up to a few seconds for it.
    bool batchSeen(const std::function<bool(const base::Json&)>& test) {
        // 100 rounds of 50 ms give about 5 seconds. Batches from earlier in the test count too,
        // since each round starts from the first one.
        for (int round = 0; round < 100; ++round) {
            {
                std::lock_guard lock(mutex);
                for (const base::Json& batch : batches) {
                    // Runs with the mutex held, so the function passed in must not lock it again.
                    if (test(batch)) {
                        return true;
                    }
                }
            }
            // Sleeps outside the locked block; otherwise the callback could not add the batch
            // being waited for.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Declared first and so destroyed last: the folder is removed only after the engine that
    // writes into it is gone.
    QTemporaryDir dir;
    std::string root;
    platform::HostSeam seam;
    std::mutex mutex;
    std::vector<base::Json> batches;
    // Last, so the engine stops before what its callbacks touch goes away.
    std::unique_ptr<EngineService> service;
};

TEST_F(EngineServiceTest, FirstRunChoosesTheDefaultFolderAndLaterStartsOpenIt) {
    // Before a folder is chosen the default path is only a proposal: it is reported, but no vault
    // is listed.
    base::Json state = okOf("state");
    EXPECT_TRUE(state["firstRun"].get<bool>());
    EXPECT_EQ(state["defaultVaultPath"], root + "/Notes");
    EXPECT_TRUE(state["vaults"].empty());

    // Without arguments useFolder takes the default folder, creates it where needed and opens it
    // as the home vault.
    state = okOf("useFolder");
    EXPECT_FALSE(state["firstRun"].get<bool>());
    ASSERT_EQ(state["vaults"].size(), 1u);
    EXPECT_EQ(state["vaults"][0]["state"], "ready");
    EXPECT_TRUE(state["vaults"][0]["home"].get<bool>());
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Notes/.tamble"));

    // The new service is constructed before the assignment destroys the old one. Without this stop
    // the old one would still be running on the same data folder at that moment.
    service->stop();
    service = std::make_unique<EngineService>(root + "/data", root + "/Notes", seam);
    // The restarted service gets callbacks that drop what they receive, so from here on batchSeen
    // could find only batches of the first service.
    ASSERT_FALSE(service->start([](base::Json) {}, [](const std::string&) {}));
    state = okOf("state");
    EXPECT_FALSE(state["firstRun"].get<bool>());
    ASSERT_EQ(state["vaults"].size(), 1u);
    EXPECT_EQ(state["vaults"][0]["root"], root + "/Notes");
}

TEST_F(EngineServiceTest, OperationsReachTheFileAndTheQueriesShowThem) {
    const base::Json state = okOf("useFolder");
    // The vault itself appears in the tree as a note. This id finds its row, under which the new
    // note has to show up.
    const std::string vaultRoot = state["vaults"][0]["rootNoteId"];

    const std::string noteId = okOf("op", {{"op", "createNote"}})["noteId"];
    // The title also decides the file name: "Trip" is read back from Trip.md below.
    okOf("op", {{"op", "updateNoteTitle"}, {"noteId", noteId}, {"title", "Trip"}});
    // In an nlohmann initialiser list, pairs that start with a string make an object and anything
    // else makes an array. The extra braces after "content" are therefore what make it a list with
    // one paragraph.
    base::Json paragraph = {
        {"type", "doc"},
        {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Pack boots"}}}}}}}};
    okOf("op", {{"op", "updateNoteContent"}, {"noteId", noteId}, {"content", paragraph}});
    // The file is read only after flush has answered, because an answered operation does not yet
    // mean that its text is on disk.
    okOf("flush");

    const std::string text = readFile(root + "/Notes/Trip.md");
    EXPECT_NE(text.find("Pack boots"), std::string::npos) << text;

    // The tree nests the note under the vault's root; the note query gives its body and entries.
    const base::Json tree = okOf("tree")["notes"];
    const auto rootRow =
        std::find_if(tree.begin(), tree.end(), [&](const base::Json& row) { return row["id"] == vaultRoot; });
    // An ASSERT, since the iterator is dereferenced in the next lines.
    ASSERT_NE(rootRow, tree.end());
    ASSERT_EQ((*rootRow)["children"].size(), 1u);
    EXPECT_EQ((*rootRow)["children"][0]["title"], "Trip");
    // The tree carries no bodies; a note's content has to be asked for with the note query.
    EXPECT_FALSE((*rootRow)["children"][0].contains("content"));

    const base::Json note = okOf("note", {{"noteId", noteId}});
    // The body comes back exactly as it was sent, with nothing added or reordered in the document.
    EXPECT_EQ(note["note"]["content"], paragraph);
    EXPECT_TRUE(note["entries"].empty());

    // The page is told which note changed, so it re-reads only that one.
    EXPECT_TRUE(batchSeen([&](const base::Json& batch) {
        const base::Json& ids = batch["noteIds"];
        return std::find(ids.begin(), ids.end(), noteId) != ids.end();
    }));
}

TEST_F(EngineServiceTest, ANoteHiddenFromTheCalendarLeavesItsQueriesUntilShownAgain) {
    okOf("useFolder");
    const std::string noteId = okOf("op", {{"op", "createNote"}})["noteId"];
    okOf("op", {{"op", "createEntry"}, {"noteId", noteId}, {"date", "2026-12-15"}});
    // A range with the same first and last day is valid and yields one day, so days[0] is the day
    // asked for.
    const auto onTheDay = [&] {
        return okOf("calendar", {{"from", "2026-12-15"}, {"to", "2026-12-15"}})["days"][0]["entries"].size();
    };
    ASSERT_EQ(onTheDay(), 1u);
    // "changed" counts the notes whose state really changed, not the ids sent: hiding the same
    // note again answers 0.
    EXPECT_EQ(okOf("setNotesHidden", {{"ids", {noteId}}, {"hidden", true}})["changed"], 1);
    EXPECT_EQ(okOf("setNotesHidden", {{"ids", {noteId}}, {"hidden", true}})["changed"], 0);
    EXPECT_EQ(onTheDay(), 0u);
    // The flag is part of the note's own answer, so a hidden note can still be opened and seen to
    // be hidden.
    EXPECT_EQ(okOf("note", {{"noteId", noteId}})["hiddenOnCalendar"], true);
    okOf("setNotesHidden", {{"ids", {noteId}}, {"hidden", false}});
    EXPECT_EQ(onTheDay(), 1u);
    EXPECT_EQ(okOf("note", {{"noteId", noteId}})["hiddenOnCalendar"], false);
}

TEST_F(EngineServiceTest, TheCalendarsSettingsAreKeptAndItsQueriesFollowThem) {
    okOf("useFolder");
    // Compares the whole object, so a new setting or another default has to be entered here as
    // well.
    EXPECT_EQ(okOf("calendarSettings"),
              (base::Json{{"weekStartDay", 0},
                          {"picks", base::Json::array()},
                          {"filterMode", "in"},
                          {"penActive", false},
                          {"dayPanelPinned", false},
                          {"scrollPreference", {{"mode", "range"}, {"rangeStart", 8}, {"rangeEnd", 20}}}}));
    const std::string work = okOf("op", {{"op", "createNote"}})["noteId"];
    const std::string home = okOf("op", {{"op", "createNote"}})["noteId"];
    okOf("op", {{"op", "createEntry"}, {"noteId", work}, {"date", "2026-02-10"}});
    okOf("op", {{"op", "createEntry"}, {"noteId", home}, {"date", "2026-02-11"}});
    // Collects the ids in a set, so neither the order of the days nor several entries of one note
    // affect the comparison.
    const auto shownNotes = [&] {
        std::set<std::string> ids;
        const base::Json answer = okOf("calendar", {{"from", "2026-02-10"}, {"to", "2026-02-11"}});
        for (const base::Json& day : answer["days"]) {
            for (const base::Json& entry : day["entries"]) {
                ids.insert(entry["noteId"].get<std::string>());
            }
        }
        return ids;
    };
    ASSERT_EQ(shownNotes(), (std::set<std::string>{work, home}));

    // The filter mode is still the default "in", so picking one note leaves only that one visible.
    okOf("setCalendarSettings", {{"picks", {work}}});
    EXPECT_EQ(shownNotes(), std::set<std::string>{work});
    // Settings that are not named keep their value. The pick of the work note stays, and with
    // "out" it now hides that note, which leaves the other one.
    okOf("setCalendarSettings", {{"filterMode", "out"},
                                 {"weekStartDay", 1},
                                 {"penActive", true},
                                 {"dayPanelPinned", true},
                                 {"scrollPreference", {{"mode", "current-time"}, {"rangeStart", 6}}}});
    EXPECT_EQ(shownNotes(), std::set<std::string>{home});
    // February 2026 starts on a Sunday: the last column of a week from Monday.
    EXPECT_EQ(okOf("calendarMonth", {{"month", "2026-02"}})["weeks"][0]["days"][6], "2026-02-01");
    // The "In view" list is picked from: the filter leaves it whole.
    const base::Json inView = okOf("notesInRange", {{"from", "2026-02-01"}, {"to", "2026-02-28"}})["noteIds"];
    // Both notes are listed although the calendar at this point shows only one of them.
    EXPECT_EQ(inView, (base::Json{work, home}));

    // A refused change changes nothing, and what was kept survives a restart.
    EXPECT_TRUE(
        ask("setCalendarSettings", {{"weekStartDay", 6}, {"filterMode", "sideways"}}).contains("error"));
    service->stop();
    service = std::make_unique<EngineService>(root + "/data", root + "/Notes", seam);
    ASSERT_FALSE(service->start([](base::Json) {}, [](const std::string&) {}));
    // weekStartDay is still 1 and not the 6 sent along with the bad filter mode, so a request is
    // taken whole or not at all. rangeEnd is the default 20, because the change to
    // scrollPreference named only the mode and the start.
    EXPECT_EQ(
        okOf("calendarSettings"),
        (base::Json{{"weekStartDay", 1},
                    {"picks", {work}},
                    {"filterMode", "out"},
                    {"penActive", true},
                    {"dayPanelPinned", true},
                    {"scrollPreference", {{"mode", "current-time"}, {"rangeStart", 6}, {"rangeEnd", 20}}}}));
}

TEST_F(EngineServiceTest, ATemplateIsKeptInTheVaultAndListedWithItsNote) {
    okOf("useFolder");
    const std::string noteId = okOf("op", {{"op", "createNote"}})["noteId"];
    okOf("op", {{"op", "updateNoteTitle"}, {"noteId", noteId}, {"title", "Sport"}});
    // The start and end times matter here: the template keeps their distance as its duration.
    const std::string entryId = okOf("op", {{"op", "createEntry"},
                                            {"noteId", noteId},
                                            {"date", "2026-12-15"},
                                            {"timeStart", "07:00"},
                                            {"timeEnd", "07:45"},
                                            {"label", "Swim"}})["entryId"];
    okOf("op", {{"op", "createTemplate"}, {"entryId", entryId}});
    // The registry file is read directly below, so the pending writes have to be finished first.
    okOf("flush");
    const std::string registry = readFile(root + "/Notes/.tamble/templates.json");
    EXPECT_NE(registry.find("Swim"), std::string::npos) << registry;

    // Read back from the folder after a restart.
    service->stop();
    service = std::make_unique<EngineService>(root + "/data", root + "/Notes", seam);
    ASSERT_FALSE(service->start([](base::Json) {}, [](const std::string&) {}));
    const base::Json templates = okOf("templates")["templates"];
    // An ASSERT, because the lines below read the first template.
    ASSERT_EQ(templates.size(), 1u) << templates.dump();
    EXPECT_EQ(templates[0]["label"], "Swim");
    EXPECT_EQ(templates[0]["noteTitle"], "Sport");
    // From 07:00 to 07:45 is 45 minutes.
    EXPECT_EQ(templates[0]["duration"], 45);
    // A template is deleted by the entryId that the list gives for it, and the answer tells how
    // many were removed.
    EXPECT_EQ(okOf("op", {{"op", "deleteTemplate"}, {"entryId", templates[0]["entryId"]}})["removed"], 1);
    EXPECT_TRUE(okOf("templates")["templates"].empty());
}

TEST_F(EngineServiceTest, TheDateColoursFollowThePreferenceKeptOnTheDevice) {
    okOf("useFolder");
    // No preference has been set yet, so this shows the default: the month has a colour of its own
    // and neighbouring days differ.
    const base::Json spectrum = okOf("calendarMonth", {{"month", "2026-02"}});
    ASSERT_TRUE(spectrum["color"].is_string()) << spectrum.dump();
    // February 2026 starts on a Sunday: the first row's first day has a colour of its own.
    EXPECT_TRUE(spectrum["weeks"][0]["dayColors"][0].is_string());
    EXPECT_NE(spectrum["weeks"][0]["dayColors"][0], spectrum["weeks"][0]["dayColors"][1]);

    okOf("op", {{"op", "updateUserPrefs"},
                {"fields", {{"dateColorMode", "custom"}, {"dateColorCustom", "#112233"}}}});
    // With a custom colour the day no longer matters, so a cell from the middle of the month will
    // do.
    EXPECT_EQ(okOf("calendarMonth", {{"month", "2026-02"}})["weeks"][1]["dayColors"][3], "#112233");
    // A value no preference takes is refused.
    EXPECT_TRUE(
        ask("op", {{"op", "updateUserPrefs"}, {"fields", {{"dateColorMode", "rainbow"}}}}).contains("error"));

    service->stop();
    service = std::make_unique<EngineService>(root + "/data", root + "/Notes", seam);
    ASSERT_FALSE(service->start([](base::Json) {}, [](const std::string&) {}));
    // Still "custom": the refused "rainbow" did not replace it, and the preference came back after
    // the restart.
    EXPECT_EQ(okOf("userPrefs")["dateColorMode"], "custom");
    EXPECT_EQ(okOf("calendarYear", {{"year", 2026}})["color"], "#112233");
    okOf("op", {{"op", "updateUserPrefs"}, {"fields", {{"dateColorMode", "neutral"}}}});
    const base::Json neutral = okOf("calendarWeek", {{"start", "2026-02-01"}});
    // A neutral day still has its colour field, but the value is null.
    EXPECT_TRUE(neutral["days"][0]["color"].is_null()) << neutral["days"][0].dump();
}

TEST_F(EngineServiceTest, AnOutsideEditReachesThePageAsAChangeOfThatNote) {
    okOf("useFolder");
    const std::string noteId = okOf("op", {{"op", "createNote"}})["noteId"];
    okOf("op", {{"op", "updateNoteTitle"}, {"noteId", noteId}, {"title", "Plan"}});
    // Finishes the engine's own writes first, so that Plan.md exists under its new name and the
    // text appended below is a change made outside the engine.
    okOf("flush");
    const std::filesystem::path file = root + "/Notes/Plan.md";
    std::string text = readFile(file);
    ASSERT_FALSE(text.empty());
    {
        // The inner block closes the stream, which puts the line into the file before the wait
        // below begins.
        std::ofstream out(file, std::ios::app);
        out << "\nWritten elsewhere\n";
    }
    EXPECT_TRUE(batchSeen([&](const base::Json& batch) {
        // Reading a missing key through a const Json is undefined in nlohmann, and a batch may
        // come without this list, so its presence is checked first.
        if (!batch.contains("outsideChanges")) {
            return false;
        }
        const base::Json& ids = batch["outsideChanges"];
        return std::find(ids.begin(), ids.end(), noteId) != ids.end();
    }));
    // Asked without another wait: once the change is announced, the note query must already answer
    // with the new text.
    EXPECT_NE(okOf("note", {{"noteId", noteId}})["note"]["content"].dump().find("Written elsewhere"),
              std::string::npos);
}

TEST_F(EngineServiceTest, BadRequestsAnswerErrors) {
    // The cases cover unknown names and ids, values of the wrong type, missing fields, and values
    // out of range. The dates include a range that runs backwards and one of two years. The scroll
    // range that starts at 21 is refused because the end stays at its default of 20. The last case
    // sends a list where arguments have to be an object.
    const struct {
        std::string method;
        base::Json args;
    } cases[] = {
        {"nothing", base::Json::object()},
        {"note", {{"noteId", "missing"}}},
        {"calendar", {{"from", "2026-12-31"}, {"to", "2026-12-01"}}},
        {"calendar", {{"from", "2026-12-01"}, {"to", "2028-12-01"}}},
        {"calendar", {{"from", "December"}, {"to", "2026-12-31"}}},
        {"calendarMonth", {{"month", "2026-13"}}},
        {"calendarYear", {{"year", "2026"}}},
        {"calendarYear", {{"year", 10000}}},
        {"setNotesHidden", {{"ids", "n1"}, {"hidden", true}}},
        {"setNotesHidden", {{"ids", base::Json::array({"n1"})}}},
        {"calendarWeek", {{"start", "2026-12-13"}, {"days", 30}}},
        {"calendarWeek", {{"start", "2026-12-13"}, {"days", "seven"}}},
        {"op", {{"op", "noSuchOperation"}}},
        {"openVault", {{"path", "relative/folder"}}},
        {"trashUsage", {{"vaultId", "unknown"}}},
        {"closeVault", {{"vaultId", "unknown"}, {"action", "keep"}}},
        {"setSetting", {{"key", "zoom"}, {"value", 3}}},
        {"setCalendarSettings", {{"weekStartDay", "Monday"}}},
        {"setCalendarSettings", {{"picks", "n1"}}},
        {"setCalendarSettings", {{"penActive", "yes"}}},
        {"setCalendarSettings", {{"scrollPreference", {{"mode", "range"}, {"rangeStart", 21}}}}},
        {"setCalendarSettings", {{"scrollPreference", {{"mode", "sometimes"}}}}},
        {"notesInRange", {{"from", "2026-12-01"}, {"to", "2028-12-01"}}},
        {"parseEventText", {{"text", 3}}},
        {"parseEventText", {{"text", "tea"}, {"now", "soon"}}},
        {"parseEventText", {{"text", "tea"}, {"accept", {{"date", "no"}}}}},
        {"state", base::Json::array()},
    };
    for (const auto& bad : cases) {
        const base::Json answer = ask(bad.method, bad.args);
        // EXPECT lets the loop go on, so one run reports all the failing cases, each with its
        // method and arguments.
        EXPECT_TRUE(answer.contains("error"))
            << bad.method << " " << bad.args.dump() << " → " << answer.dump();
    }
}

// Today by the machine's clock, read before and after a request so a day turning in between is seen.
base::CalendarDate localToday() {
    // tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026.
    // localtime_r fills the caller's own struct rather than a shared one, which matters because
    // the engine may be working on another thread.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TEST_F(EngineServiceTest, AnExportIsWrittenIntoTheChosenFolderUnderItsOwnNameWithProgress) {
    // Written before useFolder, so the opening vault finds them. Trip/Trip.md is the folder's own
    // note and "Day 1" becomes its child.
    std::filesystem::create_directories(root + "/Notes/Trip");
    std::ofstream(root + "/Notes/Trip/Trip.md") << "Trip.\n";
    std::ofstream(root + "/Notes/Trip/Day 1.md") << "Day one.\n";
    std::ofstream(root + "/Notes/Other.md") << "Other.\n";
    const base::Json state = okOf("useFolder");
    const std::string vaultId = state["vaults"][0]["id"];
    // Next to the vault and not in it, since a target inside the vault is refused, as the cases at
    // the end show.
    const std::string out = root + "/Out";
    std::filesystem::create_directories(out);
    std::string tripId;
    const base::Json tree = okOf("tree");
    // Goes down two levels: the outer rows are the vaults' roots and their children are the notes
    // at the top of each vault.
    for (const base::Json& top : tree["notes"]) {
        for (const base::Json& note : top["children"]) {
            if (note.value("title", "") == "Trip") {
                tripId = note["id"];
            }
        }
    }
    ASSERT_FALSE(tripId.empty());

    const std::string day = localToday().toString();
    // A name already in the folder is never written over.
    const std::vector<std::pair<std::string, std::string>> exports = {
        {"exportVault", "tamble-export-" + day + ".zip"},
        {"exportVault", "tamble-export-" + day + "-1.zip"},
        {"exportNote", "tamble-trip-" + day + ".zip"},
    };
    // The order counts: the second vault export finds the first one's name taken and gets "-1"
    // added. The note export is named after its title in small letters.
    for (const auto& [method, name] : exports) {
        const base::Json args = method == "exportVault" ? base::Json{{"vaultId", vaultId}, {"folder", out}}
                                                        : base::Json{{"noteId", tripId}, {"folder", out}};
        const base::Json answer = okOf(method, args);
        EXPECT_EQ(answer.value("path", ""), out + "/" + name) << answer.dump();
        EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + name)) << name;
    }
    // A folder path that ends in a slash is accepted too. The count is 2 because Trip brings its
    // child "Day 1" along, while Other is not part of it.
    EXPECT_EQ(okOf("exportNote", {{"noteId", tripId}, {"folder", out + "/"}}).value("notes", 0), 2);
    EXPECT_TRUE(batchSeen([](const base::Json& batch) {
        // Not every batch need carry notifications; an empty list stands in where there are none,
        // so the loop is skipped.
        for (const base::Json& notification : batch.value("notifications", base::Json::array())) {
            if (notification.value("name", "") == "tamble:export-progress" &&
                notification["detail"].value("phase", "") == "writing") {
                return true;
            }
        }
        return false;
    }));

    // In turn: a relative folder, a folder inside the vault, one that does not exist, an unknown
    // vault and an unknown note.
    const struct {
        std::string method;
        base::Json args;
    } refused[] = {
        {"exportVault", {{"vaultId", vaultId}, {"folder", "relative/Out"}}},
        {"exportVault", {{"vaultId", vaultId}, {"folder", root + "/Notes/Trip"}}},
        {"exportVault", {{"vaultId", vaultId}, {"folder", root + "/Missing"}}},
        {"exportVault", {{"vaultId", "unknown"}, {"folder", out}}},
        {"exportNote", {{"noteId", "note-unknown"}, {"folder", out}}},
    };
    for (const auto& bad : refused) {
        EXPECT_TRUE(ask(bad.method, bad.args).contains("error")) << bad.args.dump();
    }
    // The missing folder is refused and not created on the way.
    EXPECT_FALSE(std::filesystem::exists(root + "/Missing"));
}

TEST_F(EngineServiceTest, ATypedLineIsReadAsAnEventWithTheSpansThePageMarks) {
    // The page counts offsets in UTF-16 units: "ë" and "é" are one each. The ignored repeat stays in
    // the title, and the place stops where it begins.
    const base::Json reading =
        okOf("parseEventText", {{"text", "Lunch with Zoë tomorrow at noon @ Café Bleu every friday"},
                                {"now", "2025-03-12T10:00"},
                                {"ignore", {"Every Friday"}}});
    // Compared as text, so the order of the fields counts as well. Ends are exclusive: "tomorrow
    // at noon" has 16 characters and runs from 15 to 31. Counted in UTF-8 bytes it would start at
    // 16, as "ë" takes two. "Every Friday" matches whatever its case, and its span is still listed
    // but gives nothing.
    EXPECT_EQ(reading.dump(),
              R"({"date":"2025-03-13","timeStart":"12:00","location":"Café Bleu","spans":[)"
              R"({"start":15,"end":31,"text":"tomorrow at noon","kind":"when","gives":["date","time"]},)"
              R"({"start":34,"end":43,"text":"Café Bleu","kind":"place","gives":["location"]},)"
              R"({"start":44,"end":56,"text":"every friday","kind":"repeat","gives":[]}],)"
              R"("title":"Lunch with Zoë every friday","hint":"March 13th, 2025 · 12pm · Café Bleu"})");

    // Without a moment the engine's clock is "now"; times, repeats and places may be left unread.
    const base::CalendarDate before = localToday();
    const base::Json byClock =
        okOf("parseEventText", {{"text", "Dentist tomorrow at 3pm every week at the clinic"},
                                {"accept", {{"time", false}, {"repeat", false}}}});
    const base::CalendarDate after = localToday();
    const std::string date = byClock.value("date", "");
    // The engine reads its clock somewhere between the two readings, so the day after either one
    // is accepted.
    EXPECT_TRUE(date == before.addDays(1).toString() || date == after.addDays(1).toString())
        << byClock.dump();
    EXPECT_FALSE(byClock.contains("timeStart")) << byClock.dump();
    EXPECT_FALSE(byClock.contains("repeat")) << byClock.dump();
    EXPECT_EQ(byClock.value("location", ""), "the clinic");
    // The two things left unread differ here: "at 3pm" is gone from the title although no time is
    // given, while "every week" stays in it.
    EXPECT_EQ(byClock.value("title", ""), "Dentist every week");
}

TEST_F(EngineServiceTest, ADateFieldReadsWhatOnlyTheEnglishReaderKnows) {
    const base::CalendarDate before = localToday();
    const base::Json answer = okOf("readDate", {{"text", "in 3 days"}});
    const base::CalendarDate after = localToday();
    const std::string value = answer.value("value", "");
    // As above, a midnight between the two readings must not fail the test.
    EXPECT_TRUE(value == before.addDays(3).toString() || value == after.addDays(3).toString())
        << answer.dump();
    // Text without a date is no error: the request succeeds and its value is null.
    EXPECT_TRUE(okOf("readDate", {{"text", "lunch with Sam"}})["value"].is_null());
}

TEST_F(EngineServiceTest, OnlyFoldersTheCheckAcceptsBecomeVaultsAndNothingIsMadeForTheOthers) {
    // The service from SetUp is already running without a folder check. A new one is built so that
    // the check is in place before it starts.
    service->stop();
    service = std::make_unique<EngineService>(root + "/data", root + "/Notes", seam);
    const std::string chosen = root + "/Chosen";
    // No value means the folder is accepted; a string is the reason for refusing it, and it
    // reaches the page unchanged as the error.
    service->setFolderCheck([chosen](const std::string& folder) -> std::optional<std::string> {
        if (folder == chosen) {
            return std::nullopt;
        }
        return "“" + folder + "” is not a folder you chose.";
    });
    ASSERT_FALSE(service->start([](base::Json) {}, [](const std::string&) {}));
    for (const std::string& path : {root + "/Elsewhere", std::string("/")}) {
        const base::Json answer = ask("openVault", {{"path", path}});
        ASSERT_TRUE(answer.contains("error")) << path;
        EXPECT_EQ(answer["error"], "“" + path + "” is not a folder you chose.");
    }
    // The check has to run before any folder is created, or the refused path would now exist.
    EXPECT_FALSE(std::filesystem::exists(root + "/Elsewhere"));
    // The test never creates this folder, so an accepted path that does not exist yet can still
    // become a vault.
    const base::Json state = okOf("openVault", {{"path", chosen}});
    ASSERT_EQ(state["vaults"].size(), 1u);
    EXPECT_EQ(state["vaults"][0]["root"], chosen);
}

TEST_F(EngineServiceTest, PageSettingsAreKept) {
    okOf("setSetting", {{"key", "sidebar"}, {"value", "wide"}});
    EXPECT_EQ(okOf("getSetting", {{"key", "sidebar"}})["value"], "wide");
    // Setting null clears the value; reading a key that has none answers null and not an error.
    okOf("setSetting", {{"key", "sidebar"}, {"value", nullptr}});
    EXPECT_TRUE(okOf("getSetting", {{"key", "sidebar"}})["value"].is_null());
}

// A host whose folder grant waits until the test lets it go, so a vault's open holds the engine.
class HeldSeam : public platform::HostSeam {
  public:
    platform::FsResult<platform::Done> grantAccess(const std::string& path) override {
        // Blocks the thread that opens the vault. Once the promise is fulfilled, wait returns at
        // once, so further grants pass straight through.
        released.wait();
        return HostSeam::grantAccess(path);
    }
    // Has to be set before the service starts, because waiting on a future without a shared state
    // is undefined. It is shared because a grant may be asked for more than once.
    std::shared_future<void> released;
};

// Looks only at the rows of the top level and sorts the titles, so the order in the tree does not
// matter. An unknown parent gives an empty list.
std::vector<std::string> childTitles(const base::Json& tree, const std::string& parentId) {
    std::vector<std::string> titles;
    for (const base::Json& row : tree) {
        if (row["id"] == parentId) {
            for (const base::Json& child : row["children"]) {
                titles.push_back(child["title"]);
            }
        }
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

TEST_F(EngineServiceTest, AStartShowsTheLastTreeWhileTheVaultOpensThenWhatTheFilesSay) {
    const std::string vaultRoot = okOf("useFolder")["vaults"][0]["rootNoteId"];
    {
        // Kept as soon as the folder is open, not only at a stop that may be cut short.
        auto storage = model::LocalStorage::open(root + "/data/tamble.db");
        ASSERT_TRUE(storage);
        const auto kept = storage.value()->get("launch-view");
        ASSERT_TRUE(kept);
        // The kept view is JSON text with the same vault rows as a state answer, so it can be
        // shown before the folder has been read.
        EXPECT_EQ(base::Json::parse(*kept)["state"]["vaults"][0]["rootNoteId"], vaultRoot);
    }
    const std::string noteId = okOf("op", {{"op", "createNote"}})["noteId"];
    okOf("op", {{"op", "updateNoteTitle"}, {"noteId", noteId}, {"title", "Trip"}});
    okOf("flush");
    // Stopped before the file below is added, so the kept tree cannot know of it.
    service->stop();
    // Another program adds a note while the app is closed.
    std::ofstream(root + "/Notes/Later.md") << "# Later\n";

    HeldSeam held;
    std::promise<void> release;
    held.released = release.get_future().share();
    service = std::make_unique<EngineService>(root + "/data", root + "/Notes", held);
    ASSERT_FALSE(service->start([](base::Json) {}, [](const std::string&) {}));
    {
        // Let the open go on whatever the checks below find, so the engine can stop.
        const std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> letGo(
            &release, [](std::promise<void>* promise) { promise->set_value(); });
        // The open is held at the folder grant, so these answers can only come from the view kept
        // by the last run. The unique_ptr above fulfils the promise when the block ends, also when
        // an ASSERT leaves it early.
        const base::Json opening = okOf("state");
        ASSERT_EQ(opening["vaults"].size(), 1u);
        EXPECT_EQ(opening["vaults"][0]["state"], "opening");
        EXPECT_EQ(opening["vaults"][0]["rootNoteId"], vaultRoot);
        // Later.md is already in the folder but missing here, which shows that the tree is the
        // kept one.
        EXPECT_EQ(childTitles(okOf("tree")["notes"], vaultRoot), std::vector<std::string>{"Trip"});
        // What the page starts with needs no file: asked now, it is answered now.
        EXPECT_TRUE(okOf("tags").contains("tags"));
        EXPECT_TRUE(okOf("properties").contains("properties"));
    }
    // Once the vault has opened, the answers come from the files.
    bool ready = false;
    // Waits up to about 5 seconds, as the open goes on in the background after the release.
    for (int round = 0; round < 100 && !ready; ++round) {
        ready = okOf("state")["vaults"][0]["state"] == "ready";
        std::this_thread::sleep_for(std::chrono::milliseconds(ready ? 0 : 50));
    }
    ASSERT_TRUE(ready);
    EXPECT_EQ(childTitles(okOf("tree")["notes"], vaultRoot), (std::vector<std::string>{"Later", "Trip"}));
    // The service is a member of the fixture and would outlive the local host object it uses, so
    // it is destroyed here while that object still exists.
    service.reset();
}

// The settings' Add button for an open vault: the first press writes the page, the second finds it
// there; a vault that is not open is refused, and the guide for reading comes whole.
TEST_F(EngineServiceTest, TheAgentGuideIsAddedToAnOpenVaultOnce) {
    const std::string vaultId = okOf("useFolder")["vaults"][0]["id"];
    struct Case {
        std::string outcome;
        std::string title;
        std::string description;
    };
    // The same request is sent twice and the order matters: the second answer depends on the file
    // written by the first.
    const std::vector<Case> presses{
        {"written", "AGENTS.md written", "Notes, with its topics in .tamble/agents/"},
        {"alreadyThere", "Already there", "AGENTS.md in Notes has the guide."},
    };
    for (const Case& press : presses) {
        const base::Json answer = okOf("addAgentGuide", {{"vaultId", vaultId}});
        EXPECT_EQ(answer["outcome"], press.outcome);
        EXPECT_EQ(answer["title"], press.title);
        EXPECT_EQ(answer["description"], press.description);
    }
    EXPECT_NE(readFile(root + "/Notes/AGENTS.md").find("# Writing Markdown for tamble"), std::string::npos);
    // rfind with position 0 can match only at the very beginning, so a result of 0 means that the
    // file starts with this heading.
    EXPECT_EQ(readFile(root + "/Notes/.tamble/agents/notes.md").rfind("# tamble — Notes\n", 0), 0u);
    EXPECT_EQ(ask("addAgentGuide", {{"vaultId", "nope"}}), base::Json({{"error", "no open vault nope"}}));
    // The guide for reading comes as one text. The calendar topic is looked for as a sign that the
    // topics are joined to the main page here.
    const std::string single = okOf("agentGuide")["markdown"];
    EXPECT_NE(single.find("they're files in `.tamble/agents/`"), std::string::npos);
    EXPECT_NE(single.find("# tamble — The calendar"), std::string::npos);
}

} // namespace

TEST_F(EngineServiceTest, ANoteShownAsADatabaseKeepsItsViewInItsFile) {
    okOf("useFolder");
    const std::string noteId = okOf("op", {{"op", "createNote"}, {"title", "Reading"}})["noteId"];
    // The id of the new property also serves as column id, sort key and cell key in what follows.
    const std::string pages =
        okOf("op", {{"op", "createPropertyDef"}, {"name", "Pages"}, {"type", "number"}})["propertyId"];
    for (const auto& [label, count] :
         std::vector<std::pair<std::string, int>>{{"Dune", 412}, {"Emma", 0}, {"Ubik", 202}}) {
        base::Json entry{{"op", "createEntry"}, {"noteId", noteId}, {"label", label}};
        // A count of 0 means that the property is left out, so Emma gets an empty cell and not the
        // number 0.
        if (count > 0) {
            entry["properties"] = {{pages, count}};
        }
        okOf("op", entry);
    }
    okOf("op", {{"op", "changeNoteView"},
                {"noteId", noteId},
                {"view",
                 {{"layout", "table"},
                  {"sort", {{{"by", pages}, {"dir", "asc"}}}},
                  {"columns", {{{"id", "native:title"}}, {{"id", pages}, {"calc", "sum"}}}}}}});
    const base::Json view = okOf("databaseView", {{"noteId", noteId}});
    EXPECT_EQ(view["layout"], "table");
    ASSERT_EQ(view["rows"].size(), 3u);
    // Ascending by pages: Ubik with 202, then Dune with 412, then the empty Emma.
    EXPECT_EQ(view["rows"][0]["title"], "Ubik");
    EXPECT_EQ(view["rows"][1]["cells"][pages], 412);
    // Empty cells sort last.
    EXPECT_EQ(view["rows"][2]["title"], "Emma");
    // 412 + 202 = 614; the empty cell adds nothing to the sum.
    EXPECT_EQ(view["calculations"][pages]["value"], 614);
    EXPECT_EQ(view["columns"][1]["name"], "Pages");
    EXPECT_FALSE(view["tablesOff"].get<bool>());

    const base::Json window =
        okOf("databaseView", {{"noteId", noteId}, {"offset", 1}, {"limit", 1}, {"search", "dune"}});
    // The search ignores case and finds only Dune. rowCount gives the matches before the window is
    // cut, and an offset of 1 skips the single match, so no rows are left.
    EXPECT_EQ(window["rowCount"], 1);
    EXPECT_TRUE(window["rows"].empty());

    // The last row is Emma. With 9 pages it sorts before 202 and 412, so the next query shows it
    // first.
    const std::string rowId = view["rows"][2]["id"];
    EXPECT_EQ(okOf("op", {{"op", "editCells"},
                          {"edits", {{{"rowId", rowId}, {"columnId", pages}, {"value", 9}}}}})["changed"],
              1);
    EXPECT_EQ(okOf("databaseView", {{"noteId", noteId}})["rows"][0]["title"], "Emma");

    // Both files below are read straight from disk, so the cell edit and the view have to be
    // written out first.
    okOf("flush");
    // The value is in the entry's fields, the view in the folder's list of views, where another
    // program finds it.
    const std::string text = readFile(root + "/Notes/Reading.md");
    EXPECT_NE(text.find("Pages:: 9"), std::string::npos) << text;
    // Exceptions are turned off: a missing or broken file gives a discarded value, and the checks
    // below then fail with a message instead of a throw.
    const base::Json views = base::Json::parse(readFile(root + "/Notes/.tamble/views.json"), nullptr, false);
    // Written out again without spaces, so the search does not depend on how the file is laid out.
    const std::string stored = views.dump();
    EXPECT_NE(stored.find(R"("layout":"table")"), std::string::npos) << stored;
    EXPECT_NE(stored.find(noteId), std::string::npos) << stored;

    const base::Json columns = okOf("databaseColumns")["columns"];
    EXPECT_EQ(columns[0]["id"], "native:title");
    // The last column is the Pages property made above, and a number gets the comparing operators
    // as well as the tests for empty cells.
    EXPECT_EQ(columns.back()["operators"],
              base::Json::parse(R"(["is","gt","lt","between","isEmpty","isNotEmpty"])"));
    EXPECT_TRUE(ask("databaseView", {{"noteId", "no-such-note"}}).contains("error"));
    EXPECT_TRUE(ask("databaseView", {{"noteId", noteId}, {"limit", -1}}).contains("error"));
}
