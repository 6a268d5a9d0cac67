#include "core/model/operation_calls.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"

#include <functional>
#include <map>

namespace tamble::model {

namespace {

// One call's arguments; required ones were checked before the call.
class Args {
  public:
    explicit Args(const base::Json& json) : json_(json) {}

    std::string text(std::string_view key) const { return base::readString(json_, key).value_or(""); }
    std::optional<std::string> optionalText(std::string_view key) const { return base::readString(json_, key); }
    std::optional<bool> optionalFlag(std::string_view key) const { return base::readBool(json_, key); }
    Body body(std::string_view key) const {
        const auto found = json_.find(std::string(key));
        return found == json_.end() ? Body() : Body::fromJson(*found).value_or(Body());
    }
    bool has(std::string_view key) const { return json_.contains(std::string(key)); }

  private:
    const base::Json& json_;
};

// An operation: the arguments it cannot run without, and what it does.
struct Operation {
    std::vector<std::string_view> required;
    std::function<base::Json(Store&, Args&)> run;
};

const std::map<std::string, Operation, std::less<>>& operations() {
    static const std::map<std::string, Operation, std::less<>> table = {
        {"createNote",
         {{}, [](Store& store, Args& args) {
             const std::string id = createNote(store, {args.optionalText("parentId"), args.optionalText("vaultId")});
             if (const auto title = args.optionalText("title")) {
                 updateNoteTitle(store, id, *title);
             }
             return base::Json{{"noteId", id}};
         }}},
        {"updateNoteTitle",
         {{"noteId", "title"}, [](Store& store, Args& args) {
             updateNoteTitle(store, args.text("noteId"), args.text("title"));
             return base::Json::object();
         }}},
        {"updateNoteContent",
         {{"noteId", "content"}, [](Store& store, Args& args) {
             updateNoteContent(store, args.text("noteId"), args.body("content"));
             return base::Json::object();
         }}},
        {"moveNote",
         {{"noteId"}, [](Store& store, Args& args) {
             moveNote(store, args.text("noteId"), args.optionalText("parentId"));
             return base::Json::object();
         }}},
        {"deleteNote",
         {{"noteId"}, [](Store& store, Args& args) {
             deleteNote(store, {args.text("noteId")});
             return base::Json::object();
         }}},
        {"createEntry",
         {{"noteId"}, [](Store& store, Args& args) {
             EntryCreation creation;
             creation.noteId = args.text("noteId");
             creation.date = args.optionalText("date");
             creation.label = args.optionalText("label");
             creation.timeStart = args.optionalText("timeStart");
             creation.timeEnd = args.optionalText("timeEnd");
             creation.location = args.optionalText("location");
             creation.isTask = args.optionalFlag("isTask");
             if (args.has("content")) {
                 creation.content = args.body("content");
             }
             return base::Json{{"entryId", createEntry(store, creation)}};
         }}},
        {"updateEntryContent",
         {{"entryId", "content"}, [](Store& store, Args& args) {
             updateEntryContent(store, args.text("entryId"), args.body("content"));
             return base::Json::object();
         }}},
        {"updateEntryLabel",
         {{"entryId", "label"}, [](Store& store, Args& args) {
             updateEntryLabel(store, args.text("entryId"), args.text("label"));
             return base::Json::object();
         }}},
        {"updateEntryLocation",
         {{"entryId", "location"}, [](Store& store, Args& args) {
             updateEntryLocation(store, args.text("entryId"), args.text("location"));
             return base::Json::object();
         }}},
        {"toggleEntryCompleted",
         {{"entryId"}, [](Store& store, Args& args) {
             toggleEntryCompleted(store, args.text("entryId"));
             return base::Json::object();
         }}},
        {"moveEntry",
         {{"entryId", "noteId"}, [](Store& store, Args& args) {
             moveEntry(store, args.text("entryId"), args.text("noteId"));
             return base::Json::object();
         }}},
        {"deleteEntry",
         {{"entryId"}, [](Store& store, Args& args) {
             deleteEntry(store, {{args.text("entryId")}});
             return base::Json::object();
         }}},
    };
    return table;
}

} // namespace

base::Result<base::Json> callOperation(Store& store, std::string_view name, const base::Json& args) {
    const auto found = operations().find(name);
    if (found == operations().end()) {
        return base::Error{"unknown operation: " + std::string(name)};
    }
    if (!args.is_object()) {
        return base::Error{"the arguments must be a JSON object"};
    }
    // Required arguments are checked before anything runs, so a bad call changes nothing.
    for (const std::string_view key : found->second.required) {
        const auto value = args.find(std::string(key));
        const bool body = key == "content";
        if (value == args.end() || (body ? !Body::fromJson(*value) : !value->is_string())) {
            return base::Error{"missing or invalid argument: " + std::string(key)};
        }
    }
    const std::int64_t before = store.guardNotice() ? store.guardNotice()->atMs : -1;
    Args reading(args);
    base::Json answer = found->second.run(store, reading);
    if (const auto& notice = store.guardNotice(); notice && notice->atMs != before) {
        answer["notice"] = notice->message;
    }
    return answer;
}

std::vector<std::string> operationNames() {
    std::vector<std::string> names;
    for (const auto& [name, operation] : operations()) {
        names.push_back(name);
    }
    return names;
}

} // namespace tamble::model
