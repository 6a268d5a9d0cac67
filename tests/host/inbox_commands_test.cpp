/*
 * Calls the inbox commands by name, with JSON text as arguments, over a temporary root folder. A
 * deposit is a record, id.json, in the Inbox folder, with an optional payload beside it under the
 * same id. The tests put such files there and check what is listed, read and removed. The tag
 * hints go the other way: a command writes them to tags.json in the root.
 */
#include "host/inbox_commands.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tamble::host;

namespace {

class Inbox : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.path();
        inbox = root + QStringLiteral("/Inbox");
        // Has to exist before put is used, because opening a file for writing doesn't create its
        // folder.
        QDir().mkpath(inbox);
        registerInboxCommands(commands, root);
    }

    void put(const QString& name, const QByteArray& bytes) {
        QFile file(inbox + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    Answer call(const char* command, const Json& args = Json::object()) {
        return commands.invoke(QString::fromLatin1(command), QString::fromStdString(args.dump()));
    }

    QTemporaryDir dir;
    QString root;
    QString inbox;
    HostCommands commands;
};

// Finding items by id keeps the tests free of the listing's order. A missing id gives JSON null.
Json itemWithId(const Json& items, const std::string& id) {
    for (const Json& item : items) {
        if (item["id"] == id) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(Inbox, lists_deposits_and_their_payloads_ignoring_other_names) {
    put(QStringLiteral("a.json"), R"({"kind":"image"})");
    put(QStringLiteral("a.png"), "png");
    put(QStringLiteral("b.json"), R"({"kind":"text","text":"hi"})");
    // Neither this name nor the three below make a deposit: a leading dot, a space, or more than
    // one dot. f.json.tmp must not be taken for a record although it contains ".json".
    put(QStringLiteral(".c.json"), "{}");
    put(QStringLiteral("d e.json"), "{}");
    put(QStringLiteral("f.tar.gz"), "gz");
    put(QStringLiteral("f.json.tmp"), "{}");
    Answer listed = call("inbox_list");
    ASSERT_FALSE(listed.error);
    ASSERT_EQ(listed.value.size(), 2u) << listed.value.dump();
    Json a = itemWithId(listed.value, "a");
    Json b = itemWithId(listed.value, "b");
    EXPECT_EQ(a["file"], "a.png");
    // The record is passed on as its raw text, not as parsed JSON.
    EXPECT_EQ(a["json"], R"({"kind":"image"})");
    EXPECT_TRUE(a["error"].is_null());
    EXPECT_GT(a["modifiedMs"].get<std::int64_t>(), 0);
    EXPECT_TRUE(b["file"].is_null());
}

TEST_F(Inbox, reports_records_over_the_size_limit_instead_of_reading_them) {
    // The limit of 4,000,000 bytes is itself allowed: one byte more is refused with its size in
    // the message, while edge.json is read in full. The spaces aren't valid JSON, so listing can't
    // depend on parsing a record.
    put(QStringLiteral("big.json"), QByteArray(4'000'001, ' '));
    put(QStringLiteral("edge.json"), QByteArray(4'000'000, ' '));
    // These two bytes never occur in UTF-8, so the record can't become text. It has to be listed
    // with an error and not spoil the rest of the list.
    put(QStringLiteral("bad.json"), "\xff\xfe");
    Json items = call("inbox_list").value;
    EXPECT_TRUE(itemWithId(items, "big")["json"].is_null());
    EXPECT_EQ(itemWithId(items, "big")["error"], "4000001 bytes: too large for a deposit");
    EXPECT_EQ(itemWithId(items, "edge")["json"].get<std::string>().size(), 4'000'000u);
    EXPECT_TRUE(itemWithId(items, "bad")["json"].is_null());
    EXPECT_TRUE(itemWithId(items, "bad")["error"].is_string());
}

TEST_F(Inbox, reads_and_removes_by_id_only) {
    put(QStringLiteral("a.json"), "{}");
    put(QStringLiteral("a.png"), "one");
    put(QStringLiteral("a.jpg"), "two");
    put(QStringLiteral("solo.json"), "{}");
    // A separator, a real file name instead of an id, nothing at all, and a step up out of the
    // folder.
    for (const char* bad : {"a/b", "a.png", "", "../a"}) {
        EXPECT_EQ(*call("inbox_read_file", {{"id", bad}}).error, QStringLiteral("not a deposit id")) << bad;
        EXPECT_EQ(*call("inbox_remove", {{"id", bad}}).error, QStringLiteral("not a deposit id")) << bad;
    }
    // A valid id without a payload gets its own message, distinct from a malformed id.
    EXPECT_EQ(*call("inbox_read_file", {{"id", "solo"}}).error, QStringLiteral("this deposit has no file"));
    Answer payload = call("inbox_read_file", {{"id", "a"}});
    ASSERT_FALSE(payload.error);
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(payload.value.get<std::string>()));
    // Two payloads share this id, and which of them is returned is left open.
    EXPECT_TRUE(bytes == "one" || bytes == "two");

    EXPECT_FALSE(call("inbox_remove", {{"id", "a"}}).error);
    // Removing takes the record and both payloads, but nothing of another deposit.
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files), QStringList{QStringLiteral("solo.json")});
    EXPECT_FALSE(call("inbox_remove", {{"id", "a"}}).error) << "removing twice succeeds";
}

TEST_F(Inbox, writes_at_most_500_valid_tag_hints_through_a_part_file) {
    Json tags = Json::array();
    tags.push_back({{"name", ""}});
    // The empty name above and this one of 257 characters are dropped without using up places. Of
    // the 602 hints sent, the 500 kept are therefore tag0 to tag499.
    tags.push_back({{"name", std::string(257, 'x')}, {"color", "#000000"}});
    for (int tag_idx = 0; tag_idx < 600; ++tag_idx) {
        Json hint = {{"name", "tag" + std::to_string(tag_idx)}};
        // Only one hint has a colour, which shows that it is kept when given and that no key is
        // added when it isn't.
        if (tag_idx == 0) {
            hint["color"] = "#c8a2c8";
        }
        tags.push_back(hint);
    }
    ASSERT_FALSE(call("inbox_write_tags", {{"tags", tags}}).error);
    QFile file(root + QStringLiteral("/tags.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    Json written = Json::parse(text.toStdString());
    ASSERT_EQ(written["tags"].size(), 500u);
    EXPECT_EQ(written["tags"][0], (Json{{"name", "tag0"}, {"color", "#c8a2c8"}}));
    EXPECT_EQ(written["tags"][499], (Json{{"name", "tag499"}}));
    // No name sent contains a space, so a space could only come from formatting.
    EXPECT_FALSE(text.contains(' ')) << "compact";
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.tags.json.part")));
}

TEST(DepositId, accepts_only_ascii_letters_digits_dash_and_underscore) {
    EXPECT_TRUE(isDepositId(QStringLiteral("Abc-123_x")));
    // 128 characters is the longest id; 129 is refused.
    EXPECT_TRUE(isDepositId(QString(128, u'a')));
    EXPECT_FALSE(isDepositId(QString(129, u'a')));
    // A letter in Unicode but not in ASCII, so a general letter test would wrongly accept it.
    EXPECT_FALSE(isDepositId(QStringLiteral("é")));
    EXPECT_FALSE(isDepositId(QStringLiteral("a b")));
}
