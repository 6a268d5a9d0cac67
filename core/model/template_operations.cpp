/*
 * Turns entries into templates and back, and lists templates as JSON. Making and removing both
 * swap in a new template list through setTemplates and only then emit their events, so the store
 * already holds the change when it is announced. A template holds its entry and note by id, and
 * the listing looks both up afresh.
 */
#include "core/model/template_operations.hpp"

#include "core/base/calendar_date.hpp"
#include "core/base/date_names.hpp"
#include "core/base/uuid.hpp"
#include "core/model/change_event.hpp"

namespace tamble::model {

namespace {

// The minutes from an entry's start to its end, when it has both and the end comes later.
std::optional<double> entryLength(const Entry& entry) {
    if (!entry.timeStart || !entry.timeEnd) {
        return std::nullopt;
    }
    const std::optional<base::TimeOfDay> start = base::TimeOfDay::parse(*entry.timeStart);
    const std::optional<base::TimeOfDay> end = base::TimeOfDay::parse(*entry.timeEnd);
    if (!start || !end) {
        return std::nullopt;
    }
    // A length must be positive: 09:00 to 10:30 gives 90, while 23:00 to 01:00 comes out negative
    // and counts as no length, so makeTemplate uses its default.
    const int length = end->minutes() - start->minutes();
    return length > 0 ? std::optional<double>(length) : std::nullopt;
}

// The entry's label when it names the entry; one that only says its date names nothing.
std::string namingLabel(const Entry& entry) {
    const std::string label = entry.label.value_or("");
    return label == base::defaultEntryLabel(entry.date) ? std::string() : label;
}

} // namespace

base::Result<Template> makeTemplate(Store& store, std::string_view entryId) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry) {
        return base::Error{"no entry " + std::string(entryId)};
    }
    // Returning here, before an id is minted, means that a repeated call neither adds a second
    // template nor emits a second event.
    for (const TemplatePtr& existing : store.data().templates) {
        if (existing->entryId == entryId) {
            return *existing;
        }
    }
    Template made;
    made.id = base::mintUuid();
    made.noteId = entry->noteId;
    made.entryId = entry->id;
    if (const std::string label = namingLabel(*entry); !label.empty()) {
        made.label = label;
    } else if (const NotePtr note = store.noteById(entry->noteId); note && !note->title.empty()) {
        made.label = note->title;
    }
    made.duration = entryLength(*entry).value_or(kDefaultTemplateDuration);
    store.setTemplates(store.data().templates.pushBack(std::make_shared<const Template>(made)));
    store.emitMutation(events::templateCreated(made));
    return made;
}

std::size_t removeTemplate(Store& store, std::string_view entryId) {
    // The ids are gathered before the list is replaced, since the removed templates are gone from
    // it by the time they are announced.
    std::vector<std::string> removed;
    for (const TemplatePtr& existing : store.data().templates) {
        if (existing->entryId == entryId) {
            removed.push_back(existing->id);
        }
    }
    if (removed.empty()) {
        return 0;
    }
    store.setTemplates(
        store.data().templates.filter([&](const TemplatePtr& item) { return item->entryId != entryId; }));
    for (const std::string& id : removed) {
        store.emitMutation(events::templateDeleted(id));
    }
    return removed.size();
}

base::Json templateList(const Store& store) {
    base::Json list = base::Json::array();
    for (const TemplatePtr& item : store.data().templates) {
        const EntryPtr entry = store.entryById(item->entryId);
        if (!entry) {
            continue;
        }
        const NotePtr note = store.noteById(item->noteId);
        // The label is the one stored in the template, while entryLabel is worked out from the
        // entry as it stands, so they can differ. A missing note leaves noteTitle empty but keeps
        // the row.
        list.push_back({{"id", item->id},
                        {"entryId", item->entryId},
                        {"noteId", item->noteId},
                        {"label", item->label},
                        {"entryLabel", namingLabel(*entry)},
                        {"duration", item->duration},
                        {"noteTitle", note ? note->title : std::string()},
                        {"color", store.noteColor(item->noteId)}});
    }
    return list;
}

} // namespace tamble::model
