/*
 * Drives an outbox of change events against a temporary database and a virtual clock, from
 * queueing through storage to delivery or failure. Enqueued events may fold into a waiting entry,
 * are written under a key that includes the owner, and leave the live queue when acknowledged or
 * when repeated failures move them to the dead list. Most tests act on one outbox and then read
 * its queue, its dead list or the stored text. Time passes only when a test advances the clock, so
 * timeouts are exact.
 */
#include "core/model/outbox.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::TempDatabase;

// Builds a body edit together with the version it started from: baseBody is the text before the
// edit and baseAt its updatedAt. Some tests pass "t0" for baseAt, so it is treated as a plain
// string here and need not be a date.
ChangeEvent contentEdit(const std::string& entryId, const std::string& body, const std::string& baseBody,
                        const std::string& baseAt) {
    return events::entryFieldUpdated(entryId, Json{{"content", body}},
                                     Json{{"updatedAt", baseAt}, {"content", baseBody}});
}

// The outbox keeps using the storage and clock it is given, so both are declared before it:
// members are built in order and destroyed in reverse. The owner is set in SetUp, before a test
// enqueues anything, because it forms part of the storage key.
struct OutboxTest : ::testing::Test {
    TempDatabase database;
    VirtualClock clock;
    std::unique_ptr<LocalStorage> storage = database.open();
    Outbox outbox{*storage, clock};

    void SetUp() override { outbox.setOwner("user-1"); }

    Json storedQueue() const { return Json::parse(storage->get("tovak-outbox:v1:user-1").value_or("[]")); }
};

TEST_F(OutboxTest, ten_edits_of_one_entry_keep_the_last_body_and_the_first_base) {
    for (int edit = 0; edit < 10; ++edit) {
        clock.advance(1000);
        // edit % 9 + 1 keeps the day to one digit: edits 0 to 8 give 01 to 09, and edit 9 gives 01
        // again.
        outbox.enqueue(contentEdit("e1", "body " + std::to_string(edit), "base " + std::to_string(edit),
                                   "2025-01-0" + std::to_string(edit % 9 + 1)),
                       kCloudSpace);
    }
    const auto queued = outbox.entries(kCloudSpace);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].event->payload["fields"]["content"], "body 9");
    // The base has to stay that of the first edit, since none of the folded edits was sent: the
    // change to deliver runs from "base 0" straight to "body 9". It sits on the entry and not in
    // the payload, which the last check here confirms.
    ASSERT_TRUE(queued[0].base);
    EXPECT_EQ((*queued[0].base)["content"], "base 0");
    EXPECT_FALSE(queued[0].event->payload.contains("base"));
}

TEST_F(OutboxTest, entries_handed_out_keep_their_event_when_a_later_edit_folds_into_the_queue) {
    outbox.enqueue(contentEdit("e1", "first", "base", "2025-01-01"), kCloudSpace);
    // This copy stands for a caller that is still working with the queue while the user goes on
    // typing. Folding must give the queue a changed event without touching the one held here, and
    // the new revision lets the caller notice that its copy is out of date.
    const auto before = outbox.entries(kCloudSpace);
    outbox.enqueue(contentEdit("e1", "second", "base", "2025-01-01"), kCloudSpace);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].event->payload["fields"]["content"], "first");
    EXPECT_EQ(outbox.entries(kCloudSpace)[0].event->payload["fields"]["content"], "second");
    EXPECT_NE(outbox.entries(kCloudSpace)[0].revision, before[0].revision);
}

TEST_F(OutboxTest, an_edit_is_not_folded_into_the_entry_in_flight) {
    outbox.enqueue(contentEdit("e1", "one", "zero", "t0"), kCloudSpace);
    // Marking the entry as in flight closes it to folding. Its text may already be on its way, so
    // merging "two" into it could lose that edit once "one" is acknowledged.
    outbox.setInFlight(outbox.queue().front().id);
    outbox.enqueue(contentEdit("e1", "two", "zero", "t0"), kCloudSpace);
    ASSERT_EQ(outbox.queue().size(), 2u);
    // The later entry takes the base of the oldest queued edit of the same body.
    EXPECT_EQ((*outbox.queue()[1].base)["content"], "zero");
}

TEST_F(OutboxTest, long_runs_of_like_events_are_stored_as_one_object) {
    struct Case {
        int events;
        std::size_t storedItems;
    };
    // The cases pin the threshold: 32 like events are stored as one run, and 31 as separate items.
    // Each case opens its own database, so nothing from the previous queue adds to the count.
    for (const Case& run : {Case{500, 1}, Case{32, 1}, Case{31, 31}}) {
        TempDatabase fresh;
        auto freshStorage = fresh.open();
        Outbox queue(*freshStorage, clock);
        queue.setOwner("user-1");
        queue.batch([&] {
            for (int entryIdx = 0; entryIdx < run.events; ++entryIdx) {
                queue.enqueue(
                    events::propertySet(RecordKind::Entry, "e" + std::to_string(entryIdx), "p1", "High"),
                    kCloudSpace);
            }
        });
        const Json stored = Json::parse(*freshStorage->get("tovak-outbox:v1:user-1"));
        ASSERT_EQ(stored.size(), run.storedItems) << run.events;
        if (run.storedItems == 1) {
            // "run" names the one field that differs between the events, and "rows" has one
            // element for each of them. What they share, such as the property and its value, need
            // not be repeated.
            EXPECT_EQ(stored[0]["run"], "entryId");
            EXPECT_EQ(stored[0]["rows"].size(), static_cast<std::size_t>(run.events));
        }
        // Reading expands runs back into entries, in order.
        const auto read = decodeQueue(freshStorage->get("tovak-outbox:v1:user-1").value());
        ASSERT_EQ(read.size(), static_cast<std::size_t>(run.events));
        EXPECT_EQ(read.back().event->recordKey(), "e" + std::to_string(run.events - 1));
        EXPECT_EQ(read.back().event->payload["value"], "High");
    }
}

TEST_F(OutboxTest, the_queue_survives_a_restart) {
    outbox.enqueue(events::tagSet(RecordKind::Note, "n1", "t1", true), kCloudSpace);
    // What an editor took out of a body may still leave its file after the restart.
    ChangeEvent typed = contentEdit("e1", "text", "old", "t0");
    // This flag belongs to the event as it is enqueued, and must come back on the entry after the
    // queue has been written and read again.
    typed.baseFromEditor = true;
    outbox.enqueue(typed, localSpace("abcd1234"));
    const auto before = outbox.queue();
    // Closes the first connection before the second opens, so what is read next comes from the
    // database and not from memory. The fixture's outbox still refers to the closed storage and
    // must not be used from here on; the copy in before was taken for that reason.
    storage.reset();

    auto reopened = database.open();
    Outbox restarted(*reopened, clock);
    restarted.setOwner("user-1");
    ASSERT_EQ(restarted.queue().size(), 2u);
    for (std::size_t entryIdx = 0; entryIdx < before.size(); ++entryIdx) {
        EXPECT_EQ(restarted.queue()[entryIdx].toJson(), before[entryIdx].toJson());
    }
    EXPECT_TRUE(restarted.queue()[1].baseFromEditor);
}

TEST(EncodeQueue, writes_each_entry_as_its_json_does) {
    // Every optional field, a payload naming its own type, text to escape, and a body as a tree.
    std::vector<OutboxEntry> queue(4);
    queue[0].id = "ob_1";
    queue[0].event =
        events::entryFieldUpdated("e1", Json{{"content", Json{{"type", "doc"}, {"content", Json::array()}}}});
    queue[0].space = "local:v1";
    queue[0].queuedAt = 1700000000000;
    queue[0].base =
        std::make_shared<const Json>(Json{{"updatedAt", "2025-01-01"}, {"content", "a \"quoted\"\n"}});
    queue[0].baseFromEditor = true;
    queue[1].id = "ob_2 \u00e9";
    queue[1].event = events::tagSet(RecordKind::Note, "n1", "t1", true);
    queue[1].attempts = 3;
    queue[1].lastError = "refused: \t\"no\"";
    queue[1].held = true;
    queue[1].ackedAt = 1700000000500;
    queue[2].id = "ob_3";
    queue[2].event = events::tagSet(RecordKind::Note, "n2", "t2", false);
    // The payload's own "type" must win over the name of the event's type when the entry is
    // written. edit() gives write access to an event that is otherwise read through a const view.
    queue[2].event.edit().payload["type"] = "kept as sent";
    queue[3].id = "ob_4";
    queue[3].event = events::noteMoved("n3", std::nullopt);
    // The expected text is built from toJson one entry at a time, so encodeQueue has to match it
    // byte for byte, including key order and escaping. Four unlike entries do not form a run,
    // which keeps the two forms comparable.
    Json expected = Json::array();
    for (const OutboxEntry& entry : queue) {
        expected.push_back(entry.toJson());
    }
    EXPECT_EQ(encodeQueue(queue), expected.dump());
    EXPECT_EQ(encodeQueue({}), "[]");
    const auto read = decodeQueue(encodeQueue(queue));
    // The entry whose event names no known type is dropped when read, as it always was.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].toJson(), queue[0].toJson());
    EXPECT_EQ(read[1].toJson(), queue[1].toJson());
}

TEST_F(OutboxTest, unreadable_stored_queues_read_as_empty) {
    // The inputs cover no text, text that is not JSON, JSON that is not an array, and an array
    // whose elements are not entries. None of them may throw, because a damaged queue would
    // otherwise stop the outbox from loading.
    for (const char* text : {"", "not json", "{}", "[1, {\"id\": 3}]"}) {
        EXPECT_TRUE(decodeQueue(text).empty()) << text;
    }
}

TEST_F(OutboxTest, a_refused_batch_write_leaves_the_queue_as_it_was) {
    outbox.enqueue(events::tagSet(RecordKind::Note, "n1", "t1", true), kCloudSpace);
    // Capping the database size makes larger writes fail. The first entry is already stored by
    // now, so it is the state to return to.
    storage->limitPages(2);
    const bool stored = outbox.batch([&] {
        for (int entryIdx = 0; entryIdx < 1000; ++entryIdx) {
            outbox.enqueue(events::propertySet(RecordKind::Entry, "e" + std::to_string(entryIdx), "p1",
                                               std::string(40, 'x') + std::to_string(entryIdx)),
                           kCloudSpace);
        }
    });
    // A batch is all or nothing: the thousand entries added in memory are taken back too, leaving
    // only the one from before. A single enqueue behaves differently, as the next test shows, and
    // keeps its entry in memory after a refused write.
    EXPECT_FALSE(stored);
    EXPECT_EQ(outbox.queue().size(), 1u);
}

TEST_F(OutboxTest, a_refused_write_outside_a_batch_is_reported_once_until_one_succeeds) {
    int refusals = 0;
    // Three writes of about 9000 bytes or more are refused, yet the callback runs once, so a full
    // disk does not produce a message for each keystroke.
    outbox.onRefused([&](const std::string&) { ++refusals; });
    storage->limitPages(2);
    for (int entryIdx = 0; entryIdx < 3; ++entryIdx) {
        outbox.enqueue(events::propertySet(RecordKind::Entry, "e" + std::to_string(entryIdx), "p1",
                                           std::string(9000, 'x')),
                       kCloudSpace);
    }
    EXPECT_EQ(refusals, 1);
    // The change stays queued in memory; the model keeps it too.
    EXPECT_EQ(outbox.queue().size(), 3u);
}

TEST_F(OutboxTest, eight_failures_park_an_entry_and_creations_are_held) {
    outbox.enqueue(events::noteCreated(Json{{"id", "n1"}, {"title", "Blank"}}), kCloudSpace);
    outbox.enqueue(events::tagSet(RecordKind::Note, "n2", "t1", true), kCloudSpace);
    const std::string creation = outbox.queue()[0].id;
    const std::string tagging = outbox.queue()[1].id;
    // Runs kMaxAttempts - 1 times, and each of those failures asks for a retry. The next failure,
    // made below, is the one that parks the entry.
    for (int attempt = 1; attempt < kMaxAttempts; ++attempt) {
        EXPECT_EQ(outbox.fail(creation, "refused"), Outbox::FailOutcome::Retry);
        EXPECT_EQ(outbox.fail(tagging, "refused"), Outbox::FailOutcome::Retry);
    }
    EXPECT_EQ(outbox.fail(creation, "refused"), Outbox::FailOutcome::Dead);
    EXPECT_EQ(outbox.fail(tagging, "refused"), Outbox::FailOutcome::Dead);
    ASSERT_EQ(outbox.deadList().size(), 2u);
    // A creation is held because later work may depend on the note it makes; the tag change has no
    // such followers and is parked loose.
    EXPECT_TRUE(outbox.deadList()[0].held);
    EXPECT_FALSE(outbox.deadList()[1].held);
    EXPECT_EQ(outbox.deadList()[1].lastError, "refused");

    // unhold returns only the held creation to the queue and leaves it one attempt, so a single
    // further failure parks it again. revive takes the loose entry, puts it ahead of the one
    // already queued and starts its count from 0.
    EXPECT_EQ(outbox.unhold(), 1u);
    ASSERT_EQ(outbox.queue().size(), 1u);
    EXPECT_EQ(outbox.queue()[0].attempts, kMaxAttempts - 1);
    EXPECT_EQ(outbox.revive(kCloudSpace), 1u);
    EXPECT_EQ(outbox.queue()[0].event->type, EventType::NoteTagSet);
    EXPECT_EQ(outbox.queue()[0].attempts, 0);
}

TEST_F(OutboxTest, work_on_a_refused_notebook_is_held_and_deleting_it_drops_everything) {
    outbox.enqueue(events::noteCreated(Json{{"id", "n1"}, {"title", "Trip"}}), kCloudSpace);
    const std::string creation = outbox.queue()[0].id;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        outbox.fail(creation, "refused");
    }
    Entry entry = testing::makeEntry("e1", "n1", "2025-03-03");
    outbox.enqueue(events::entryCreated(entry), kCloudSpace);
    // This edit names only "e1". It can be tied to the refused notebook only through the entry's
    // creation above, so the dependency has to be followed over two steps.
    outbox.enqueue(contentEdit("e1", "packing list", "", "t0"), kCloudSpace);
    outbox.enqueue(events::tagSet(RecordKind::Note, "other", "t1", true), kCloudSpace);
    outbox.holdDependents();
    ASSERT_EQ(outbox.queue().size(), 1u);
    ASSERT_EQ(outbox.deadList().size(), 3u);
    EXPECT_EQ(outbox.deadList()[1].lastError, std::string(kHeldError));
    EXPECT_TRUE(outbox.deadList()[2].held);

    // The server never accepted the notebook, so there is nothing to delete there. The held
    // creation, its two dependents and the deletion itself all cancel out, and only the tag on the
    // unrelated note remains.
    outbox.enqueue(events::noteDeleted("n1"), kCloudSpace);
    outbox.holdDependents();
    EXPECT_TRUE(outbox.deadList().empty());
    ASSERT_EQ(outbox.queue().size(), 1u);
    EXPECT_EQ(outbox.queue()[0].event->type, EventType::NoteTagSet);
}

TEST_F(OutboxTest, the_dead_list_keeps_fifty_loose_entries_and_every_held_one) {
    outbox.enqueue(events::noteCreated(Json{{"id", "n0"}, {"title", "Blank"}}), kCloudSpace);
    for (int entryIdx = 0; entryIdx < 60; ++entryIdx) {
        outbox.enqueue(events::tagSet(RecordKind::Note, "n" + std::to_string(entryIdx + 1), "t", true),
                       kCloudSpace);
    }
    // Each pass parks the front entry: two failures first, then the inner loop repeats until the
    // outcome is no longer Retry. A failed entry keeps its place at the front, which is why the id
    // is read again each time.
    while (!outbox.queue().empty()) {
        outbox.fail(outbox.queue().front().id, "refused");
        outbox.fail(outbox.queue().front().id, "refused");
        while (!outbox.queue().empty() && outbox.queue().front().attempts > 0 &&
               outbox.fail(outbox.queue().front().id, "refused") == Outbox::FailOutcome::Retry) {
        }
    }
    // Of 61 parked entries 51 remain: the held creation, which does not count towards the limit,
    // and the newest fifty loose ones. The oldest ten, n1 to n10, were dropped.
    EXPECT_EQ(outbox.deadList().size(), kDeadListLimit + 1);
    EXPECT_TRUE(outbox.deadList().front().held);
    EXPECT_EQ(outbox.deadList().back().event->recordKey(), "n60");
}

TEST_F(OutboxTest, switching_owner_brings_vault_entries_along) {
    outbox.setOwner("local");
    // A vault lives on the device and not with an account, so its pending work must follow the
    // next owner. The old owner's key is removed afterwards, or the same entry would be picked up
    // again later.
    outbox.enqueue(events::tagSet(RecordKind::Note, "n1", "t1", true), localSpace("v1"));
    outbox.setOwner("user-2");
    ASSERT_EQ(outbox.queue().size(), 1u);
    EXPECT_EQ(outbox.queue()[0].space, localSpace("v1"));
    EXPECT_FALSE(storage->get("tovak-outbox:v1:local").has_value());
}

TEST_F(OutboxTest, waiting_for_delivery_answers_on_acknowledgement_or_timeout) {
    outbox.enqueue(events::tagSet(RecordKind::Note, "n1", "t1", true), kCloudSpace);
    // The optional separates "no answer yet" from an answer of false. The check after 600 ms
    // therefore passes only while the callback has not run at all.
    std::optional<bool> delivered;
    outbox.waitForDelivery(std::string(kCloudSpace), {"n1"}, 5000, [&](bool answer) { delivered = answer; });
    clock.advance(600);
    EXPECT_FALSE(delivered);
    outbox.acknowledge({outbox.queue()[0].id});
    // The answer may arrive with a later clock step instead of from within acknowledge, so the
    // test gives it 300 ms, well inside the 5000 ms limit.
    clock.advance(300);
    EXPECT_EQ(delivered, true);
    EXPECT_EQ(outbox.recentlyAcknowledged(0, kCloudSpace).size(), 1u);
    clock.advance(kRecentAckMs + 1);
    EXPECT_TRUE(outbox.recentlyAcknowledged(0, kCloudSpace).empty());

    outbox.enqueue(events::tagSet(RecordKind::Note, "n2", "t1", true), kCloudSpace);
    std::optional<bool> timedOut;
    outbox.waitForDelivery(std::string(kCloudSpace), {"n2"}, 1000, [&](bool answer) { timedOut = answer; });
    clock.advance(1000);
    EXPECT_EQ(timedOut, false);
}

TEST_F(OutboxTest, renaming_replaces_the_id_everywhere_in_the_live_queue) {
    outbox.enqueue(events::tagSet(RecordKind::Entry, "e1", "tag-new", true), kCloudSpace);
    outbox.enqueue(events::tagsChanged(RecordKind::Note, "n1", {"a", "tag-new"}), kCloudSpace);
    outbox.renameInQueue("tag-new", "tag-old");
    EXPECT_EQ(outbox.queue()[0].event->payload["tagId"], "tag-old");
    EXPECT_EQ(outbox.queue()[1].event->payload["tagIds"][1], "tag-old");
    // Searching the stored text shows that the rename was also written, and that no field of
    // either event still has the old id.
    EXPECT_EQ(storage->get("tovak-outbox:v1:user-1")->find("tag-new"), std::string::npos);
}

TEST_F(OutboxTest, a_base_moves_forward_to_an_acknowledged_save_of_the_same_text) {
    // The remembered save has the same text as the edit's base, so only the time differs and the
    // base can take the newer one: 2025-01-01 becomes 2025-02-01. Nothing is remembered for e2,
    // whose base stays as it came.
    outbox.rememberStoredVersion("entry:e1", Json{{"updatedAt", "2025-02-01"}, {"content", "same"}});
    outbox.enqueue(contentEdit("e1", "new", "same", "2025-01-01"), kCloudSpace);
    EXPECT_EQ((*outbox.queue()[0].base)["updatedAt"], "2025-02-01");
    outbox.enqueue(contentEdit("e2", "new", "differs", "2025-01-01"), kCloudSpace);
    EXPECT_EQ((*outbox.queue()[1].base)["updatedAt"], "2025-01-01");
}

TEST_F(OutboxTest, vault_spaces_do_not_queue_card_bytes) {
    outbox.enqueue(events::mediaDataUpdated("m1", Json{{"strokes", Json::array({1, 2, 3})}}),
                   localSpace("v1"));
    // The entry still queues the change to the card, but with an empty object where the strokes
    // were.
    EXPECT_EQ(outbox.queue()[0].event->payload["data"], Json::object());
}

} // namespace
} // namespace tamble::model
