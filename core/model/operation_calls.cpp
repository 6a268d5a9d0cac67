/*
 * Turns a name and a JSON object of arguments into a change on the Store, answering JSON or an
 * error. callOperation finds the name in one table, has checkArguments test the arguments against
 * the specs kept beside the operation, then runs its function inside a batch and adds a notice the
 * rules raised meanwhile. The table is built on first use by merging three smaller ones, and does
 * not change afterwards. The run functions read through OperationArgs, check what a spec cannot
 * express, such as whether an id exists or a value fits its property, and hand the work to a model
 * function.
 */
#include "core/model/operation_calls.hpp"

#include "core/model/change_event.hpp"
#include "core/model/entry_duplication.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/occurrences.hpp"
#include "core/model/operation_arguments.hpp"
#include "core/model/property_operations.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/tag_name.hpp"
#include "core/model/tag_operations.hpp"
#include "core/model/template_operations.hpp"
#include "core/model/trash.hpp"
#include "core/model/view_edits.hpp"
#include "core/model/view_operation_calls.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace tamble::model {

namespace {

using base::Json;
using Answer = base::Result<Json>;
using Args = OperationArgs;

// Keeps the spec lists short. A spec that names no need is Required and one that names no kind is
// Text, so {"noteId"} alone stands for a required string.
constexpr ArgNeed kOptional = ArgNeed::Optional;

// The answer of an operation with nothing to report. It is an empty object rather than null, so it
// has the same shape as the other answers and callOperation can add a notice key to it.
Json done() {
    return Json::object();
}

// Carries a rule's message on a successful answer: an empty notice gives {}, while "x" gives
// {"notice": "x"}. The call counts as ok either way, so a caller learns of a refusal told like
// this from the key and not from an error.
Json answerWithNotice(const std::string& notice) {
    return notice.empty() ? done() : Json{{"notice", notice}};
}

// Shared by the property operations so that an unknown id is reported in the same words
// everywhere: "p9" gives "no property definition p9".
std::string defNotFound(std::string_view id) {
    return "no property definition " + std::string(id);
}

// Answers the problem with a property value, or nothing when it may be stored. An unknown property
// is a problem too, so an empty result means both that the definition exists and that
// propertyValueProblem accepted the value. Callers run it before they write.
std::optional<std::string> checkValue(const Store& store, std::string_view propertyId, const Json& value) {
    const PropertyDefPtr def = store.propertyDefById(propertyId);
    // The wrap in std::optional gives both branches of the conditional one type.
    return def ? propertyValueProblem(*def, value) : std::optional(defNotFound(propertyId));
}

// The tag a call names, by id or by a name resolved (and created when missing).
base::Result<std::string> namedTag(Store& store, const Args& args) {
    // An id wins over a name when both are sent, and the name is then ignored. given() counts null
    // as absent, so {"tagId": null, "name": "work"} goes on to the name.
    if (args.given("tagId")) {
        const std::string tagId = args.text("tagId");
        // An id has to belong to an existing tag; a missing tag is created for a name but not for
        // an id.
        if (!store.tagById(tagId)) {
            return base::Error{"no tag " + tagId};
        }
        return tagId;
    }
    // The spec marks both keys optional because either will do, so the rule that one of them must
    // be there is kept here.
    if (!args.given("name")) {
        return base::Error{"missing or invalid argument: tagId"};
    }
    // This may write to the store, as an unknown name becomes a new tag. It runs within the batch
    // callOperation opened, so the new tag and its use on the record are stored or refused
    // together.
    const std::string tagId = resolveTag(store, args.text("name"));
    // resolveTag signals a name it cannot use with an empty id. The error quotes the name as it
    // was typed.
    if (tagId.empty()) {
        return base::Error{"not a valid tag name: " + args.text("name")};
    }
    return tagId;
}

// A typed name that cannot become a tag; renaming to it would quietly do nothing.
std::optional<std::string> tagNameProblem(std::string_view typed) {
    // The test is made on the normalised form and the message quotes the typed one, so a name that
    // normalising can repair passes and a refused one is shown as the user wrote it.
    if (isValidTagName(normalizeTagName(typed))) {
        return std::nullopt;
    }
    return "not a valid tag name: " + std::string(typed);
}

// Adds or removes a tag on a note or an entry, answering the tag's id when it was named.
Operation tagging(std::string_view recordKey, void (*change)(Store&, std::string_view, std::string_view)) {
    // recordKey is a string_view held by both the spec and the lambda, and the table lives until
    // the program ends, so the text behind it must live as long. The string literals passed in do.
    // The record key is required, while the two ways to name a tag are optional here and sorted
    // out by namedTag.
    return {{{recordKey}, {"tagId", ArgKind::Text, kOptional}, {"name", ArgKind::Text, kOptional}},
            [recordKey, change](Store& store, const Args& args) -> Answer {
                // The tag is settled first, so a call that names no usable tag returns before the
                // record is touched.
                const auto tagId = namedTag(store, args);
                if (!tagId) {
                    return base::Error{tagId.error()};
                }
                change(store, args.text(recordKey), tagId.value());
                // A caller that sent tagId already knows it and gets {}. One that sent a name
                // cannot know which tag it led to, or that one was just created, so the id is
                // answered: {"noteId": "n1", "name": "work"} gives {"tagId": ...}.
                return args.given("tagId") ? done() : Json{{"tagId", tagId.value()}};
            }};
}

// A function pointer has to match its type exactly, so this wrapper supplies the void,
// three-argument form that tagging takes.
void addEntryTag(Store& store, std::string_view entryId, std::string_view tagId) {
    addTagToEntry(store, entryId, tagId);
}

// The same adapter for removal.
void removeEntryTag(Store& store, std::string_view entryId, std::string_view tagId) {
    removeTagFromEntry(store, entryId, tagId);
}

// Builds an operation that takes a note id and one text, for update functions of this shape. Both
// arguments are required and null counts as left out, so null cannot be used to clear the text.
// key must outlive the table, as recordKey must in tagging. The answer is {} whatever update did,
// since it returns nothing.
Operation noteText(void (*update)(Store&, std::string_view, std::string_view), std::string_view key) {
    return {{{"noteId"}, {key}}, [update, key](Store& store, const Args& args) -> Answer {
                update(store, args.text("noteId"), args.text(key));
                return done();
            }};
}

// The counterpart of noteText for entries, with the same rules: two required texts, a key that
// outlives the table, and {} as the answer.
Operation entryText(void (*update)(Store&, std::string_view, std::string_view), std::string_view key) {
    return {{{"entryId"}, {key}}, [update, key](Store& store, const Args& args) -> Answer {
                update(store, args.text("entryId"), args.text(key));
                return done();
            }};
}

// The operations on property definitions beyond making, changing and deleting one.
std::map<std::string, Operation, std::less<>> propertyDefOperations() {
    // Made anew on each call and returned by value, so that operations() can move the finished
    // nodes out of it with merge.
    std::map<std::string, Operation, std::less<>> table;
    table["mergePropertyDefs"] = {{{"from"}, {"to"}}, [](Store& store, const Args& args) -> Answer {
                                      const std::string from = args.text("from");
                                      const std::string to = args.text("to");
                                      // Both ends are looked up before the merge. The message
                                      // names the missing one: if from exists it must be to, and
                                      // if neither exists it names from.
                                      if (!store.propertyDefById(from) || !store.propertyDefById(to)) {
                                          return base::Error{
                                              defNotFound(store.propertyDefById(from) ? to : from)};
                                      }
                                      // A refused merge is told by the rule's notice.
                                      return Json{{"merged", mergePropertyDefs(store, from, to)}};
                                  }};
    table["deletePropertyChoice"] = {
        {{"propertyId"}, {"choiceId"}}, [](Store& store, const Args& args) -> Answer {
            // Just the property is checked here. The choice id is handed on as given, and the
            // answer is {} with or without such a choice.
            if (!store.propertyDefById(args.text("propertyId"))) {
                return base::Error{defNotFound(args.text("propertyId"))};
            }
            deletePropertyChoice(store, args.text("propertyId"), args.text("choiceId"));
            return done();
        }};
    // What a type change would do to the values, asked before it is made.
    table["previewTypeChange"] = {
        {{"propertyId"}, {"type", ArgKind::PropertyType}}, [](Store& store, const Args& args) -> Answer {
            if (!store.propertyDefById(args.text("propertyId"))) {
                return base::Error{defNotFound(args.text("propertyId"))};
            }
            // type is required in the spec, so the fall-back to PropertyType::Text inside
            // propertyType is not reached.
            const TypeChangeOutcome outcome =
                previewTypeChange(store, args.text("propertyId"), args.propertyType("type"));
            return Json{{"values", outcome.values}, {"cleared", outcome.cleared}, {"cut", outcome.cut}};
        }};
    return table;
}

// A function-local static is built once, on the first call, and its initialisation is thread-safe.
// The operations here hold no store: they are given one on each call, so a single table can serve
// several stores. Each entry pairs the specs with the function that relies on them, so a key read
// in a function needs a spec of the matching kind beside it.
const std::map<std::string, Operation, std::less<>>& modelOperations() {
    static const std::map<std::string, Operation, std::less<>>
        table =
            {
                // Notes.
                {"createNote",
                 {{{"parentId", ArgKind::Text, kOptional},
                   {"vaultId", ArgKind::Text, kOptional},
                   {"title", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // A parent or vault that was left out goes on as nullopt, not as an empty
                      // id, so createNote can tell the two apart.
                      const std::string id =
                          createNote(store, {args.optionalText("parentId"), args.optionalText("vaultId")});
                      // The title is a second change after the note exists. Both belong to one
                      // batch, so a refused batch leaves no untitled note behind.
                      if (const auto title = args.optionalText("title")) {
                          updateNoteTitle(store, id, *title);
                      }
                      return Json{{"noteId", id}};
                  }}},
                {"updateNoteTitle", noteText(updateNoteTitle, "title")},
                {"updateNoteEmoji", noteText(updateNoteEmoji, "emoji")},
                {"updateNoteColor", noteText(updateNoteColor, "color")},
                {"updateNoteContent",
                 {{{"noteId"}, {"content", ArgKind::Body}, {"base", ArgKind::Object, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // base is passed as nullopt when it was left out or null, which keeps "no
                      // base sent" apart from an empty object.
                      updateNoteContent(store, args.text("noteId"), args.body("content"),
                                        args.optionalObject("base"));
                      return done();
                  }}},
                {"updateNoteBookmarked",
                 {{{"noteId"}, {"pin", ArgKind::Flag}, {"at", ArgKind::Number, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // pin is required, so false is a request of its own and not the reading of a
                      // forgotten argument. at stays nullopt when left out rather than turning
                      // into 0.
                      updateNoteBookmarked(store, args.text("noteId"), args.flag("pin"),
                                           args.optionalNumber("at"));
                      return done();
                  }}},
                {"updateNoteRecurrence",
                 {{{"noteId"}, {"recurrence", ArgKind::Recurrence}},
                  [](Store& store, const Args& args) -> Answer {
                      // The key is required, yet null is a value of its own for this kind:
                      // {"recurrence": null} passes the check and reads as nullopt, meaning no
                      // repeat, while leaving the key out is refused.
                      updateNoteRecurrence(store, args.text("noteId"), args.recurrence("recurrence"));
                      return done();
                  }}},
                {"moveNote",
                 {{{"noteId"}, {"parentId", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // A parentId that is null and one that was left out both arrive as nullopt,
                      // so they ask for the same move.
                      moveNote(store, args.text("noteId"), args.optionalText("parentId"));
                      return done();
                  }}},
                {"transplantNote",
                 {{{"noteId"},
                   {"newParentId", ArgKind::Text, kOptional},
                   {"noteContent", ArgKind::BodyMap, kOptional},
                   {"entryContent", ArgKind::BodyMap, kOptional},
                   {"vaultId", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // The two body maps read as empty maps when left out, while the parent and
                      // the vault stay nullopt. The values fill an aggregate by position, so their
                      // order has to follow its fields.
                      transplantNote(store, {args.text("noteId"), args.optionalText("newParentId"),
                                             args.bodyMap("noteContent"), args.bodyMap("entryContent"),
                                             args.optionalText("vaultId")});
                      return done();
                  }}},
                {"deleteNote",
                 {{{"noteId"},
                   {"mediaIds", ArgKind::TextList, kOptional},
                   {"trashId", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // mediaIds left out reads as an empty list, but trashId left out stays
                      // nullopt, so deleteNote can see that no trash id was chosen.
                      deleteNote(store, {args.text("noteId"), args.textList("mediaIds"),
                                         args.optionalText("trashId")});
                      return done();
                  }}},
                {"deleteNotes",
                 {{{"noteIds", ArgKind::TextList}, {"deleteFiles", ArgKind::Flag, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // A left-out or null flag reads as false, so DeleteFiles::Yes takes an
                      // explicit true.
                      deleteNotes(store, args.textList("noteIds"),
                                  args.flag("deleteFiles") ? DeleteFiles::Yes : DeleteFiles::No);
                      return done();
                  }}},
                {"refileNote",
                 {{{"noteId"}, {"date", ArgKind::Date, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // A date may be left out or be the empty string, and the two reach
                      // refileNote as different values: nullopt and "".
                      refileNote(store, args.text("noteId"), args.optionalText("date"));
                      return done();
                  }}},

                // Entries.
                {"createEntry",
                 {{{"noteId"},
                   {"id", ArgKind::Text, kOptional},
                   {"date", ArgKind::Date, kOptional},
                   {"dateEnd", ArgKind::Date, kOptional},
                   {"timeStart", ArgKind::Time, kOptional},
                   {"timeEnd", ArgKind::Time, kOptional},
                   {"label", ArgKind::Text, kOptional},
                   {"content", ArgKind::Body, kOptional},
                   {"isTask", ArgKind::Flag, kOptional},
                   {"isCompleted", ArgKind::Flag, kOptional},
                   {"location", ArgKind::Text, kOptional},
                   {"color", ArgKind::Text, kOptional},
                   {"tags", ArgKind::TextList, kOptional},
                   {"properties", ArgKind::Object, kOptional},
                   {"origin", ArgKind::Origin, kOptional},
                   {"createdAt", ArgKind::Text, kOptional},
                   {"sourceEntryId", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // The id, the tags and the properties are all checked while the creation is
                      // being filled in. createEntry is the last step, so an error on the way
                      // returns before anything is written.
                      EntryCreation creation{args.text("noteId")};
                      creation.id = args.optionalText("id");
                      // A given id that is taken would make two entries of one id.
                      if (creation.id && store.entryById(*creation.id)) {
                          return base::Error{"an entry " + *creation.id + " already exists"};
                      }
                      creation.tags = args.textList("tags");
                      // Tags are taken by id here, with no lookup by name as in tagging. One
                      // unknown id refuses the whole entry.
                      for (const auto& tagId : creation.tags) {
                          if (!store.tagById(tagId)) {
                              return base::Error{"no tag " + tagId};
                          }
                      }
                      creation.properties = args.optionalObject("properties");
                      if (creation.properties) {
                          // Each value is tested against its own definition. With {"p1": 3, "p9":
                          // "x"} and no property p9, the call ends in "no property definition p9"
                          // and no entry is made, even if p1 was fine.
                          for (const auto& [propertyId, value] : creation.properties->items()) {
                              if (const auto problem = checkValue(store, propertyId, value)) {
                                  return base::Error{*problem};
                              }
                          }
                      }
                      // These fields stay optional so that createEntry can tell a value left out
                      // from one given: isTask is nullopt when absent and false when the call says
                      // false.
                      creation.date = args.optionalText("date");
                      creation.dateEnd = args.optionalText("dateEnd");
                      creation.timeStart = args.optionalText("timeStart");
                      creation.timeEnd = args.optionalText("timeEnd");
                      creation.label = args.optionalText("label");
                      creation.content = args.optionalBody("content");
                      creation.isTask = args.optionalFlag("isTask");
                      creation.isCompleted = args.optionalFlag("isCompleted");
                      creation.location = args.optionalText("location");
                      creation.color = args.optionalText("color");
                      creation.origin = args.origin("origin");
                      creation.createdAt = args.optionalText("createdAt");
                      creation.sourceEntryId = args.optionalText("sourceEntryId");
                      // The answer takes the id from createEntry, since a call that sent none has
                      // no other way to learn it.
                      return Json{{"entryId", createEntry(store, creation)}};
                  }}},
                {"duplicateEntry",
                 {{{"entryId"}},
                  [](Store& store, const Args& args) -> Answer {
                      return Json{{"entryId", duplicateEntry(store, args.text("entryId"))}};
                  }}},
                {"updateEntryContent",
                 {{{"entryId"}, {"content", ArgKind::Body}, {"base", ArgKind::Object, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // Reads like updateNoteContent: content is required, and base is nullopt
                      // unless an object was sent.
                      updateEntryContent(store, args.text("entryId"), args.body("content"),
                                         args.optionalObject("base"));
                      return done();
                  }}},
                {"updateEntryLabel", entryText(updateEntryLabel, "label")},
                {"updateEntryLocation", entryText(updateEntryLocation, "location")},
                {"updateEntryColor", entryText(updateEntryColor, "color")},
                {"updateEntryDate",
                 {{{"entryId"},
                   {"date", ArgKind::Date, kOptional},
                   {"dateEnd", ArgKind::Date, kOptional},
                   {"clearDate", ArgKind::Flag, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // Nothing is cleared by leaving a date out: it stays nullopt, and the change
                      // then carries just what was sent.
                      EntryDateChange change{args.optionalText("date"), args.optionalText("dateEnd"),
                                             args.flag("clearDate")};
                      // An empty date is a cleared one, which goes through the rules for clearing.
                      if (change.date && change.date->empty()) {
                          // The whole change is replaced, so a dateEnd sent along with an empty
                          // date is dropped: {"date": "", "dateEnd": D} becomes {nullopt, nullopt,
                          // true}, the same as sending clearDate alone.
                          change = {std::nullopt, std::nullopt, true};
                      }
                      updateEntryDate(store, args.text("entryId"), change);
                      return done();
                  }}},
                {"updateEntryTime",
                 {{{"entryId"},
                   {"timeStart", ArgKind::Time, kOptional},
                   {"timeEnd", ArgKind::Time, kOptional},
                   {"clearTime", ArgKind::Flag, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // The Time kind describes no empty form, unlike Date, so clearing is asked
                      // for with clearTime and there is no step here that turns an empty time into
                      // a clear.
                      updateEntryTime(store, args.text("entryId"),
                                      {args.optionalText("timeStart"), args.optionalText("timeEnd"),
                                       args.flag("clearTime")});
                      return done();
                  }}},
                {"updateEntryTask",
                 {{{"entryId"}, {"isTask", ArgKind::Flag}},
                  [](Store& store, const Args& args) -> Answer {
                      // The wanted state is passed on rather than flipped, so sending the same
                      // call twice asks for the same result.
                      updateEntryTask(store, args.text("entryId"), args.flag("isTask"));
                      return done();
                  }}},
                {"toggleEntryCompleted",
                 {{{"entryId"}},
                  [](Store& store, const Args& args) -> Answer {
                      toggleEntryCompleted(store, args.text("entryId"));
                      return done();
                  }}},
                {"updateEntrySortOrder",
                 {{{"entryId"}, {"sortOrder", ArgKind::Number}},
                  [](Store& store, const Args& args) -> Answer {
                      // sortOrder is required, so the 0 that number() gives for a missing value
                      // cannot slip in as a position.
                      updateEntrySortOrder(store, args.text("entryId"), args.number("sortOrder"));
                      return done();
                  }}},
                {"reorderEntry",
                 {{{"entryId"}, {"toIndex", ArgKind::Index}, {"within", ArgKind::TextList, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // within keeps an empty list apart from none at all: [] arrives as an empty
                      // vector and a left-out key as nullopt. The Index kind has already ruled out
                      // negative and fractional positions.
                      reorderEntry(store, args.text("entryId"), args.index("toIndex"),
                                   args.optionalTextList("within"));
                      return done();
                  }}},
                {"moveEntry",
                 {{{"entryId"}, {"noteId"}},
                  [](Store& store, const Args& args) -> Answer {
                      moveEntry(store, args.text("entryId"), args.text("noteId"));
                      return done();
                  }}},
                {"deleteEntry",
                 {{{"entryId", ArgKind::Text, kOptional},
                   {"entryIds", ArgKind::TextList, kOptional},
                   {"trashId", ArgKind::Text, kOptional},
                   {"silent", ArgKind::Flag, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // One entry or several may be named, so both keys are optional in the spec
                      // and the need for at least one is checked here. An empty entryIds list
                      // counts as given.
                      if (!args.given("entryId") && !args.given("entryIds")) {
                          return base::Error{"missing or invalid argument: entryId"};
                      }
                      std::vector<std::string> ids = args.textList("entryIds");
                      if (args.given("entryId")) {
                          // The single id goes in front of the list: entryId "a" with entryIds
                          // ["b", "c"] deletes in the order a, b, c. Repeats are not filtered
                          // here.
                          ids.insert(ids.begin(), args.text("entryId"));
                      }
                      deleteEntry(store, {ids, args.optionalText("trashId"), args.flag("silent")});
                      return done();
                  }}},

                // Tags.
                {"createTag",
                 {{{"name"}, {"color", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      const std::string id = createTag(store, args.text("name"), args.optionalText("color"));
                      // An empty id is createTag's refusal of the name. The wording comes from
                      // tagNameProblem, which is given the same text.
                      if (id.empty()) {
                          return base::Error{*tagNameProblem(args.text("name"))};
                      }
                      return Json{{"tagId", id}};
                  }}},
                {"updateTag",
                 {{{"tagId"}, {"name", ArgKind::Text, kOptional}, {"color", ArgKind::Text, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      const std::string tagId = args.text("tagId");
                      const TagPtr tag = store.tagById(tagId);
                      // Updating a tag that does not exist is no error here: the answer is {}, as
                      // there is nothing to change. namedTag is stricter and refuses an unknown
                      // id.
                      if (!tag) {
                          return done();
                      }
                      // foreign may be unset, which counts as the user's own tag. The test stands
                      // before both the name and the colour, so neither can be changed on someone
                      // else's tag.
                      if (tag->foreign.value_or(false)) {
                          return base::Error{"the tag " + tag->name +
                                             " is someone else’s and can’t be changed here"};
                      }
                      // A name goes through renaming, so no two own tags ever share one.
                      if (const auto name = args.optionalText("name")) {
                          if (const auto problem = tagNameProblem(*name)) {
                              return base::Error{*problem};
                          }
                          // A clash of names ends the call before the colour is looked at. With
                          // {"name": "work", "color": "red"} and another tag already called work,
                          // the answer is {"twinId": ...} and the colour stays as it was.
                          if (const auto rename = renameTag(store, tagId, *name); rename.twinId) {
                              return Json{{"twinId", *rename.twinId}};
                          }
                      }
                      if (const auto color = args.optionalText("color")) {
                          // nullopt stands in the name's place, so this step passes on the colour
                          // alone; a new name has already gone through renameTag.
                          propagateTagUpdate(store, tagId, std::nullopt, color);
                      }
                      return done();
                  }}},
                {"renameTag",
                 {{{"tagId"}, {"name"}},
                  [](Store& store, const Args& args) -> Answer {
                      // The name is checked first, as an invalid one would otherwise end in a
                      // plain {} that looks like success.
                      if (const auto problem = tagNameProblem(args.text("name"))) {
                          return base::Error{*problem};
                      }
                      const auto rename = renameTag(store, args.text("tagId"), args.text("name"));
                      // A clash is answered as data and not as an error: the caller gets the id of
                      // the tag in the way and can decide what to do with it.
                      return rename.twinId ? Json{{"twinId", *rename.twinId}} : done();
                  }}},
                {"addTagToNote", tagging("noteId", addTagToNote)},
                {"removeTagFromNote", tagging("noteId", removeTagFromNote)},
                {"addTagToEntry", tagging("entryId", addEntryTag)},
                {"removeTagFromEntry", tagging("entryId", removeEntryTag)},
                {"mergeTags",
                 {{{"from"}, {"into"}},
                  [](Store& store, const Args& args) -> Answer {
                      // mergeTags applies the rule itself and answers false when it refuses; the
                      // error puts that refusal into words.
                      if (!mergeTags(store, args.text("from"), args.text("into"))) {
                          return base::Error{"only two different tags of your own merge"};
                      }
                      return done();
                  }}},
                {"deleteTag",
                 {{{"tagId"}},
                  [](Store& store, const Args& args) -> Answer {
                      // As with mergeTags, the rule sits in deleteTag and its false is turned into
                      // an error here.
                      if (!deleteTag(store, args.text("tagId"))) {
                          return base::Error{"only a tag of your own can be deleted"};
                      }
                      return done();
                  }}},

                // Properties.
                {"createPropertyDef",
                 {{{"name"},
                   {"type", ArgKind::PropertyType},
                   {"options", ArgKind::PropertyOptions, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      const std::string id =
                          createPropertyDef(store, args.text("name"), args.propertyType("type"),
                                            args.propertyOptions("options"));
                      // An empty id means no property was made. The reason is then worked out from
                      // the cleaned name.
                      if (id.empty()) {
                          const auto problem = propertyNameProblem(cleanPropertyName(args.text("name")));
                          // propertyNameProblem can answer a problem with no text, and that case,
                          // like no problem at all, falls back to the general message. A problem
                          // that has text is passed on as it is.
                          return base::Error{problem && !problem->empty() ? *problem
                                                                          : "a property needs a name"};
                      }
                      return Json{{"propertyId", id}};
                  }}},
                {"updatePropertyDef",
                 {{{"propertyId"},
                   {"name", ArgKind::Text, kOptional},
                   {"type", ArgKind::PropertyType, kOptional},
                   {"options", ArgKind::PropertyOptions, kOptional},
                   {"sortOrder", ArgKind::Number, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      const PropertyDefPtr def = store.propertyDefById(args.text("propertyId"));
                      if (!def) {
                          return base::Error{defNotFound(args.text("propertyId"))};
                      }
                      // Changing the type alone would leave every value in the old type's form.
                      if (const auto type = args.optionalPropertyType("type"); type && *type != def->type) {
                          // Reached when the type sent differs from the stored one. Repeating the
                          // current type passes, so a call may send it along with a new name or
                          // new options.
                          return base::Error{"a property's type changes through changePropertyType, which "
                                             "converts its values"};
                      }
                      PropertyDefChange change{def->id, args.optionalText("name")};
                      // has and not given, because null is a value of its own for options. A
                      // left-out key leaves change.options as it was constructed, while null is
                      // read and assigned, meaning no options.
                      if (args.has("options")) {
                          change.options = args.propertyOptions("options");
                      }
                      change.sortOrder = args.optionalNumber("sortOrder");
                      if (change.name) {
                          // A bad name comes back as a notice on an ok answer, unlike in
                          // createPropertyDef, where it is an error. The return comes before
                          // updatePropertyDef, so options and sortOrder sent in the same call are
                          // not applied either.
                          if (const auto problem = propertyNameProblem(cleanPropertyName(*change.name))) {
                              return answerWithNotice(problem->empty() ? "a property needs a name"
                                                                       : *problem);
                          }
                      }
                      // nullopt from updatePropertyDef becomes an empty notice, which
                      // answerWithNotice turns into {}.
                      return answerWithNotice(updatePropertyDef(store, change).value_or(""));
                  }}},
                {"deletePropertyDef",
                 {{{"propertyId"}},
                  [](Store& store, const Args& args) -> Answer {
                      if (!store.propertyDefById(args.text("propertyId"))) {
                          return base::Error{defNotFound(args.text("propertyId"))};
                      }
                      // The function answers its notice as a string, empty when there is nothing
                      // to tell, so an unknown id has to be caught above to be reported as an
                      // error.
                      return answerWithNotice(deletePropertyDef(store, args.text("propertyId")));
                  }}},
                {"changePropertyType",
                 {{{"propertyId"}, {"type", ArgKind::PropertyType}},
                  [](Store& store, const Args& args) -> Answer {
                      if (!store.propertyDefById(args.text("propertyId"))) {
                          return base::Error{defNotFound(args.text("propertyId"))};
                      }
                      // This is the way to a new type that updatePropertyDef points to. What the
                      // conversion has to tell the user comes back as the notice.
                      return answerWithNotice(
                          changePropertyType(store, args.text("propertyId"), args.propertyType("type")));
                  }}},
                {"setNoteProperty",
                 {{{"noteId"}, {"propertyId"}, {"value", ArgKind::Any}},
                  [](Store& store, const Args& args) -> Answer {
                      // value is required but may be null, which clears the property. The check
                      // runs for null as well, so clearing an unknown property is refused like
                      // setting one.
                      if (const auto problem =
                              checkValue(store, args.text("propertyId"), args.value("value"))) {
                          return base::Error{*problem};
                      }
                      setNoteProperty(store, args.text("noteId"), args.text("propertyId"),
                                      args.value("value"));
                      return done();
                  }}},
                {"setNoteProperties",
                 {{{"noteId"}, {"properties", ArgKind::Object}},
                  [](Store& store, const Args& args) -> Answer {
                      // The map is stored as given, so empty values (clears) are left out of it here.
                      Json properties = Json::object();
                      // Held in a local because items() merely refers to its object. value()
                      // returns a temporary, and looping over the items of that would read a
                      // destroyed object.
                      const Json given = args.value("properties");
                      for (const auto& [propertyId, value] : given.items()) {
                          if (const auto problem = checkValue(store, propertyId, value)) {
                              return base::Error{*problem};
                          }
                          // The check comes before this test, so even an empty value must belong
                          // to a known property. If p2 is empty, {"p1": "a", "p2": null} hands on
                          // {"p1": "a"}.
                          if (!isEmptyPropertyValue(value)) {
                              properties[propertyId] = value;
                          }
                      }
                      // Reached when all values have passed, so one bad value means that none of
                      // the map is set.
                      setNoteProperties(store, args.text("noteId"), properties);
                      return done();
                  }}},
                {"setEntryProperty",
                 {{{"entryId"}, {"propertyId"}, {"value", ArgKind::Any}},
                  [](Store& store, const Args& args) -> Answer {
                      // The entry counterpart of setNoteProperty: the same check first, with null
                      // allowed as the value that clears.
                      if (const auto problem =
                              checkValue(store, args.text("propertyId"), args.value("value"))) {
                          return base::Error{*problem};
                      }
                      setEntryProperty(store, args.text("entryId"), args.text("propertyId"),
                                       args.value("value"));
                      return done();
                  }}},

                // Preferences that follow the user (the date colours among them): only fields a
                // preference takes count, and a call none takes is refused.
                {"updateUserPrefs",
                 {{{"fields", ArgKind::Object}},
                  [](Store& store, const Args& args) -> Answer {
                      const Json fields = args.value("fields");
                      // Starts from the current preferences, so those the call does not name keep
                      // their values when the merged object is read back.
                      Json merged = store.data().userPrefs->toJson();
                      for (const auto& [key, value] : fields.items()) {
                          merged[key] = value;
                      }
                      // The trip through fromJson and toJson shows which fields a preference
                      // really takes: what fromJson does not read is missing from the result.
                      UserPrefs next = UserPrefs::fromJson(merged);
                      const Json after = next.toJson();
                      Json taken = Json::object();
                      for (const auto& [key, value] : fields.items()) {
                          // A field counts as taken when it comes back with the very value that
                          // was sent. If theme is a preference and bogus is not, {"theme": "dark",
                          // "bogus": 1} leaves {"theme": "dark"} in taken. Sending a value that is
                          // already set counts too.
                          if (after.contains(key) && after[key] == value) {
                              taken[key] = value;
                          }
                      }
                      // Tested before setUserPrefs, so a refused call stores nothing and emits no
                      // event.
                      if (taken.empty()) {
                          return base::Error{"no preference takes " + fields.dump()};
                      }
                      // next may be moved from here because after was already taken out of it and
                      // is what the answer uses.
                      store.setUserPrefs(std::move(next));
                      // The event carries just the fields that were taken, while the answer holds
                      // the complete preferences.
                      store.emitMutation(events::userPrefsUpdated(taken));
                      return Json{{"prefs", after}};
                  }}},

                // A repeat on the calendar opened to be written in: its occurrence is kept from then
                // on, and announced once something is written.
                {"ensureOccurrence",
                 {{{"noteId"}, {"date", ArgKind::Date}},
                  [](Store& store, const Args& args) -> Answer {
                      // The rules for which dates have an occurrence lie in ensureOccurrence; its
                      // error is passed on unchanged.
                      auto id = ensureOccurrence(store, args.text("noteId"), args.text("date"));
                      if (!id) {
                          return base::Error{id.error()};
                      }
                      return Json{{"entryId", id.value()}};
                  }}},

                // The entry setting "Is template": on makes the entry a pattern for new entries, off
                // turns it back.
                {"createTemplate",
                 {{{"entryId"}},
                  [](Store& store, const Args& args) -> Answer {
                      auto made = makeTemplate(store, args.text("entryId"));
                      if (!made) {
                          return base::Error{made.error()};
                      }
                      return Json{{"templateId", made.value().id}};
                  }}},
                {"deleteTemplate",
                 {{{"entryId"}},
                  [](Store& store, const Args& args) -> Answer {
                      return Json{{"removed", removeTemplate(store, args.text("entryId"))}};
                  }}},

                // An entry made on the calendar, which the undo key takes away again (with its note when
                // the note was made for it).
                {"rememberCalendarCreation",
                 {{{"entryId"}, {"wasNewNote", ArgKind::Flag, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // The entry is looked up so that the undo record takes its note from the
                      // entry itself. The call cannot send a note id that does not belong to it.
                      const EntryPtr entry = store.entryById(args.text("entryId"));
                      if (!entry) {
                          return base::Error{"no entry " + args.text("entryId")};
                      }
                      // wasNewNote reads as false when left out, so the note is marked as made for
                      // the entry when the call says so. The time comes from the store's clock,
                      // since undo goes by which change was the latest.
                      store.pushCalUndo(
                          {entry->id, entry->noteId, args.flag("wasNewNote"), store.clock().nowMs()});
                      return done();
                  }}},

                // The undo key: the latest of the last deletion, the last calendar creation and the last
                // batch of table cell edits.
                {"undo",
                 {{{"wallViewShown", ArgKind::Flag, kOptional}},
                  [](Store& store, const Args& args) -> Answer {
                      // One press undoes one kind of change. chooseUndo picks it from the state of
                      // the store and from whether the wall view is shown, which the caller has to
                      // say.
                      switch (chooseUndo(store, args.flag("wallViewShown"))) {
                      case UndoChoice::None:
                          return done();
                      case UndoChoice::Calendar:
                          undoLastCalCreation(store);
                          return Json{{"undone", "calendar"}};
                      case UndoChoice::Trash:
                          // Signed out, the rule leaves its notice and nothing comes back.
                          if (!undoLastDeletion(store)) {
                              return done();
                          }
                          return base::Error{
                              "deleted items come back from Recently deleted through the account"};
                      case UndoChoice::Cell: {
                          // outcome can be empty, and both counts are then 0. The case has braces
                          // of its own because it declares a variable inside the switch.
                          const auto outcome = undoCellEdits(store);
                          return Json{{"undone", "cell"}, {"restored", outcome ? outcome->restored : 0},
                                      {"skipped", outcome ? outcome->skipped.size() : 0}};
                      }
                      }
                      // Each of the four cases returns, so this answers for a value outside the
                      // named ones.
                      return done();
                  }}},
            };
    return table;
}

// The complete table that callOperation and operationNames share, so a name that is listed can
// also be called.
const std::map<std::string, Operation, std::less<>>& operations() {
    // The lambda is called on the spot, which lets the map be filled in steps and still be const
    // once it is stored.
    static const std::map<std::string, Operation, std::less<>> all = [] {
        // This copies the table, because modelOperations hands out a const reference and merge
        // needs a map it can change.
        std::map<std::string, Operation, std::less<>> merged = modelOperations();
        // merge moves over just the names not yet present, without an error for the others. If two
        // tables define the same name, the one merged first wins: an operation here would hide a
        // view operation called the same.
        merged.merge(propertyDefOperations());
        merged.merge(viewOperations());
        return merged;
    }();
    return all;
}

} // namespace

// An unknown name, arguments that are no object and an argument that fails its spec are refused in
// this order, before any operation runs. After that an error means either that the batch was
// refused or that the operation itself answered one.
base::Result<Json> callOperation(Store& store, std::string_view name, const Json& args) {
    // The map compares with std::less<>, so the string_view is looked up without building a
    // string.
    const auto found = operations().find(name);
    if (found == operations().end()) {
        return base::Error{"unknown operation: " + std::string(name)};
    }
    if (!args.is_object()) {
        return base::Error{"the arguments must be a JSON object"};
    }
    // OperationArgs relies on this check having passed: its readers expect each value to be of its
    // declared kind.
    if (const auto problem = checkArguments(args, found->second.args)) {
        return base::Error{*problem};
    }
    // A copy, as the batch may replace the store's notice and the old one is needed for the
    // comparison below.
    const std::optional<GuardNotice> before = store.guardNotice();
    // This refers to args and does not copy it, so a run function must not keep it beyond the
    // call.
    const Args reading(args);
    // Starts empty because the answer is produced inside the lambda, which fills it on both of its
    // paths.
    std::optional<Answer> answer;
    // One batch: what an operation does stands or falls together, and a refused batch leaves no
    // new id behind to answer with.
    const bool stored = store.batchMutations([&] {
        try {
            // The lambda returns nothing, so batchMutations is not told through it that the answer
            // is an error. A new operation should therefore finish its checks before its first
            // write.
            answer = found->second.run(store, reading);
        } catch (const Json::exception& error) {
            // JSON errors are turned into an answer inside the lambda, so they do not unwind
            // through batchMutations. Exceptions of other types are not caught here.
            answer = base::Error{std::string(name) + " could not read its arguments: " + error.what()};
        }
    });
    const auto& notice = store.guardNotice();
    // A notice is new if there was none before, or if its time or its text differs. With "A" at
    // 100 before, "A" at 100 afterwards is the old one, while "A" at 140 or "B" at 100 is new.
    // Comparing the text alone would miss the same rule raised twice.
    const bool noticed =
        notice && (!before || notice->atMs != before->atMs || notice->message != before->message);
    // The refusal outranks whatever the operation answered, an ok answer included, since its
    // changes were not kept.
    if (!stored) {
        return base::Error{notice ? notice->message : "the change was refused"};
    }
    // A new notice is added to a successful answer; an error goes back as it is, without one.
    if (answer->ok() && noticed) {
        Json withNotice = answer->value();
        // Uses the same key as answerWithNotice, so a notice raised by the store replaces one the
        // operation put there.
        withNotice["notice"] = notice->message;
        return withNotice;
    }
    return *answer;
}

// The names come out sorted and without repeats, because they are the keys of the merged map; the
// property definition and view operations are among them.
std::vector<std::string> operationNames() {
    std::vector<std::string> names;
    for (const auto& [name, operation] : operations()) {
        names.push_back(name);
    }
    return names;
}

} // namespace tamble::model
