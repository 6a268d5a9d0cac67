/*
 * Pins the stored JSON form of the model records and the user preferences. Each test parses a
 * literal, hands it to a static fromJson and then compares the text written by toJson or reads
 * single fields. Record parsers return a result that may hold an error, so success is checked
 * before value() is read for its fields; UserPrefs::fromJson returns the preferences directly and
 * falls back to defaults. The tests share no state.
 */
#include "core/model/collection.hpp"
#include "core/model/entry.hpp"
#include "core/model/entry_template.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/note.hpp"
#include "core/model/placement.hpp"
#include "core/model/property_def.hpp"
#include "core/model/tag.hpp"
#include "core/model/user_prefs.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;

// Each full record must come back exactly as it went in: same keys, same order, same values.
template <class Record> void expectRoundTrip(const Json& stored) {
    // The record type can't be deduced from the argument, so callers name it. A failed ASSERT
    // leaves only this helper, and later calls in the test still run.
    const auto record = Record::fromJson(stored);
    ASSERT_TRUE(record) << record.error();
    // Comparing the written text instead of the Json values makes the order of keys count as well.
    EXPECT_EQ(record.value().toJson().dump(), stored.dump());
}

TEST(RecordsJson, full_records_round_trip) {
    expectRoundTrip<Note>(Json::parse(R"({"id":"n1","title":"Trip","children":[{"id":"n2","title":"Day 1",
        "children":[],"parentId":"n1"}],"color":"#aa0000","emoji":"🧳","content":{"type":"doc","content":[]},
        "recurrence":{"freq":"weekly","startDate":"2025-01-06","days":[1,3],"until":"2025-06-30","timeStart":"09:00",
        "timeEnd":"10:00","isTask":true},"properties":{"p1":"x","p2":[1,2]},"viewDef":{"v":1,"layout":"board"},
        "tags":["t1","t2"],"bookmarkedAt":1736000000000,"showOnCal":false,"source":"gcal","calendarId":"c@x",
        "version":4,"createdAt":"2025-01-01T10:00:00.000Z","updatedAt":"2025-01-02T10:00:00.000Z","vaultId":"ab12cd34"})"));
    // Title and children are written even when empty, and an explicit null in bookmarkedAt
    // survives.
    expectRoundTrip<Note>(Json::parse(R"({"id":"n1","title":"","children":[],"bookmarkedAt":null})"));
    expectRoundTrip<Entry>(Json::parse(R"({"id":"e1","noteId":"n1","date":"2025-01-05","dateEnd":"2025-01-07",
        "timeStart":"09:00","timeEnd":"10:30","label":"Jan 5, 2025","content":"hello","isTask":true,"isCompleted":false,
        "location":"Home","color":"#00ff00","source":"gcal","gcalLock":"guests","origin":{"via":"share","url":"https://a.b"},
        "generated":true,"sortOrder":1.5,"version":2,"tags":["t1"],"properties":{"p1":true},
        "createdAt":"2025-01-01T00:00:00Z","updatedAt":"2025-01-01T00:00:00Z"})"));
    // The nulls in collectionId and bookmarkedAt must come back as null, not vanish. The
    // timestamps "c" and "u" pass as plain strings, so reading doesn't check them as dates.
    expectRoundTrip<Media>(Json::parse(R"({"id":"m1","ownerId":"u1","kind":"drawing","name":"Jan 5, 10:00",
        "storageBucket":"local:ab12cd34","storageKey":"assets/a.drawing","data":{"thumbKey":"t"},"mime":"application/json",
        "sizeBytes":120,"collectionId":null,"version":1,"dataSlim":true,"properties":{"p":1},"tags":["t"],
        "bookmarkedAt":null,"createdAt":"c","updatedAt":"u"})"));
    expectRoundTrip<Placement>(
        Json::parse(R"({"id":"lp-1","mediaId":"m1","containerType":"entry","containerId":"e1",
        "containerUserId":"","kind":"dock","geometry":{"x":1},"sortOrder":2})"));
    expectRoundTrip<Collection>(
        Json::parse(R"({"id":"c1","ownerId":"u1","name":"New collection","parentId":null,
        "sortOrder":3,"color":"#123456","createdAt":"c","updatedAt":"u"})"));
    expectRoundTrip<Tag>(Json::parse(R"({"id":"t1","name":"idea","color":"#9d546c","foreign":true})"));
    expectRoundTrip<PropertyDef>(
        Json::parse(R"({"id":"p1","name":"Status","type":"multi_select","sortOrder":0,
        "options":{"choices":[{"id":"c1","name":"Open","color":"#9d546c"}]},"foreign":true,"ownerId":"u2"})"));
    expectRoundTrip<PropertyDef>(Json::parse(R"({"id":"p2","name":"Cost","type":"number","sortOrder":1,
        "options":{"number":{"format":"decimal","decimals":2}}})"));
    expectRoundTrip<Link>(
        Json::parse(R"({"id":"lnk-1","noteId":"n1","userId":"u1","itemType":"media","itemId":"m1",
        "itemUserId":"u1","sortOrder":0,"arrangement":{"w":2},"createdBy":"u1","createdAt":"c","updatedAt":"u"})"));
    expectRoundTrip<Template>(
        Json::parse(R"({"id":"tp1","label":"Standup","noteId":"n1","entryId":"e1","duration":15,
        "icon":"☕"})"));
}

TEST(RecordsJson, empty_and_cleared_fields_are_dropped) {
    // Empty lists, objects and strings count as absent on reading, so toJson leaves their keys
    // out. Children is written although the input has no such key.
    const auto note =
        Note::fromJson(Json::parse(R"({"id":"n1","title":"T","tags":[],"properties":{},"color":"",
        "viewDef":{},"emoji":""})"));
    ASSERT_TRUE(note);
    EXPECT_FALSE(note.value().tags);
    EXPECT_FALSE(note.value().properties);
    EXPECT_FALSE(note.value().color);
    EXPECT_EQ(note.value().toJson().dump(), R"({"id":"n1","title":"T","children":[]})");

    // The dropping also happens on writing: tags and properties are set but empty, and no fromJson
    // was involved. Date and content are written even when empty.
    Entry entry;
    entry.id = "e1";
    entry.noteId = "n1";
    entry.tags = std::vector<std::string>{};
    entry.properties = Json::object();
    EXPECT_EQ(entry.toJson().dump(), R"({"id":"e1","noteId":"n1","date":"","content":""})");
}

TEST(RecordsJson, wrong_types_are_dropped_field_by_field) {
    // A bad value costs only its own field. The number 5 leaves date empty, the strings "yes" and
    // "1" are not converted, and the 3 is taken out of tags while "a" and "b" stay. "owner" and
    // "email" are strings but not accepted values, unlike "guests" and "share" in the round trip.
    const auto entry = Entry::fromJson(Json::parse(R"({"id":"e1","noteId":"n1","date":5,"isTask":"yes",
        "tags":["a",3,"b"],"gcalLock":"owner","origin":{"via":"email"},"sortOrder":"1","content":"kept"})"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry.value().date, "");
    EXPECT_FALSE(entry.value().isTask);
    EXPECT_EQ(entry.value().tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(entry.value().gcalLock);
    EXPECT_FALSE(entry.value().origin);
    EXPECT_FALSE(entry.value().sortOrder);
    EXPECT_EQ(entry.value().content, Body("kept"));

    // A child without an id is skipped without failing its parent, so index 0 holds "c". The
    // unknown freq "yearly" discards the whole recurrence, even with its startDate present.
    const auto note =
        Note::fromJson(Json::parse(R"({"id":"n1","children":[{"title":"no id"},{"id":"c","title":"ok"}],
        "recurrence":{"freq":"yearly","startDate":"2025-01-01"}})"));
    ASSERT_TRUE(note);
    ASSERT_EQ(note.value().children.size(), 1u);
    EXPECT_EQ(note.value().children[0]->id, "c");
    EXPECT_FALSE(note.value().recurrence);
}

TEST(RecordsJson, records_without_identity_fail) {
    EXPECT_FALSE(Note::fromJson(Json::parse(R"({"title":"x"})")));
    EXPECT_FALSE(Entry::fromJson(Json::parse(R"({"id":"e1"})")));
    EXPECT_FALSE(Media::fromJson(Json::parse(R"({"id":"m1","kind":"video"})")));
    // Only the type differs from the definitions accepted in the next test, so an unknown type
    // name fails the record instead of falling back to a default.
    EXPECT_FALSE(PropertyDef::fromJson(Json::parse(R"({"id":"p","name":"n","type":"rating"})")));
    EXPECT_FALSE(Placement::fromJson(
        Json::parse(R"({"id":"p","mediaId":"m","containerType":"note","containerId":"n"})")));
    EXPECT_FALSE(Link::fromJson(Json::parse(R"({"id":"l","noteId":"n","itemType":"tag","itemId":"t"})")));
}

TEST(RecordsJson, property_types_read_by_name) {
    const std::pair<const char*, PropertyType> cases[] = {
        {"text", PropertyType::Text},     {"number", PropertyType::Number},
        {"select", PropertyType::Select}, {"multi_select", PropertyType::MultiSelect},
        {"date", PropertyType::Date},     {"checkbox", PropertyType::Checkbox},
        {"url", PropertyType::Url},
    };
    // ASSERT ends the test at the first bad row, since value() must not be read after a failed
    // parse; the streamed name tells which row it was.
    for (const auto& [name, type] : cases) {
        const auto def = PropertyDef::fromJson({{"id", "p"}, {"name", "n"}, {"type", name}});
        ASSERT_TRUE(def) << name;
        EXPECT_EQ(def.value().type, type) << name;
    }
}

TEST(UserPrefs, stored_values_override_defaults_field_by_field) {
    // An empty object yields the defaults, so changing a default or the key order means changing
    // this text too.
    EXPECT_EQ(
        UserPrefs::fromJson(Json::object()).toJson().dump(),
        R"({"noteTextSize":18,"notePanelWidth":820,"sortCheckedTasks":true,"editorStyle":"panel",)"
        R"("dateColorMode":"spectrum","dateColorCustom":"#7800F0","keyboardBar":{"order":[],"hidden":[]},)"
        R"("notePull":"commands","toolTray":{"slots":[],"recentColors":[]},"drawingRails":{},"drawing":{}})");

    // "rainbow", "red" and "wide" each fall back to the default of their own field, while 16 and
    // false are taken over.
    const UserPrefs prefs = UserPrefs::fromJson(Json::parse(R"({"noteTextSize":16,"sortCheckedTasks":false,
        "dateColorMode":"rainbow","dateColorCustom":"red","keyboardBar":{"order":["bold"]},"notePanelWidth":"wide"})"));
    EXPECT_EQ(prefs.noteTextSize, 16);
    EXPECT_FALSE(prefs.sortCheckedTasks);
    EXPECT_EQ(prefs.notePanelWidth, 820) << "a value of the wrong type keeps the default";
    EXPECT_EQ(prefs.dateColorMode, "spectrum");
    EXPECT_EQ(prefs.dateColorCustom, "#7800F0");
    // A stored object replaces the default whole instead of being merged into it: the default's
    // "hidden" key is gone.
    EXPECT_EQ(prefs.keyboardBar, (Json{{"order", {"bold"}}}));
    EXPECT_EQ(prefs.editorStyle, "panel");
}

} // namespace
} // namespace tamble::model
