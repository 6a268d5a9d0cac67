#include "core/model/operation_calls.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

TEST(OperationCalls, run_operations_by_name_with_json_arguments) {
    VirtualClock clock;
    Store store(clock);
    const auto created = callOperation(store, "createNote", {{"title", "Groceries"}});
    ASSERT_TRUE(created.ok()) << created.error();
    const std::string noteId = created.value().at("noteId");
    ASSERT_NE(store.noteById(noteId), nullptr);
    EXPECT_EQ(store.noteById(noteId)->title, "Groceries");

    const auto entry = callOperation(store, "createEntry", {{"noteId", noteId}, {"date", "2026-11-03"}, {"content", "Milk"}});
    ASSERT_TRUE(entry.ok()) << entry.error();
    const std::string entryId = entry.value().at("entryId");
    ASSERT_TRUE(callOperation(store, "updateEntryContent", {{"entryId", entryId}, {"content", "Milk, eggs"}}).ok());
    EXPECT_EQ(store.entryById(entryId)->content, Body("Milk, eggs"));
}

TEST(OperationCalls, refuse_unknown_names_and_bad_arguments_without_changing_anything) {
    VirtualClock clock;
    Store store(clock);
    const std::string noteId = callOperation(store, "createNote", base::Json::object()).value().at("noteId");
    const NotePtr before = store.noteById(noteId);
    const struct {
        const char* name;
        base::Json args;
        const char* error;
    } cases[] = {
        {"frobnicate", base::Json::object(), "unknown operation: frobnicate"},
        {"updateNoteTitle", {{"noteId", noteId}}, "missing or invalid argument: title"},
        {"updateNoteContent", {{"noteId", noteId}, {"content", 42}}, "missing or invalid argument: content"},
        {"updateNoteTitle", base::Json::array(), "the arguments must be a JSON object"},
    };
    for (const auto& test : cases) {
        const auto result = callOperation(store, test.name, test.args);
        ASSERT_FALSE(result.ok()) << test.name;
        EXPECT_EQ(result.error(), test.error);
    }
    EXPECT_EQ(store.noteById(noteId), before);
}

} // namespace
} // namespace tamble::model
