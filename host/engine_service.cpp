/*
 * Runs the note engine behind the page: it opens the device's storage and the vaults, answers
 * named JSON requests and sends batches of changes back. Start builds the working objects in a
 * task on the loop's thread, request posts each call there for dispatch to answer, and stop writes
 * everything out and takes the objects down. Until the vaults are open, four requests are answered
 * on the caller's thread from a view kept by an earlier run. Callbacks from the store and vaults
 * only fill shared sets and flags, which sendChanges empties into one batch. Everything but that
 * kept view, which has its own mutex, is meant for the loop's thread once start has posted its
 * task.
 */
#include "host/engine_service.hpp"

#include "core/base/ids.hpp"
#include "core/calendar/event_text_json.hpp"
#include "core/format/agent_guide.hpp"
#include "core/model/calendar_days.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/model_queries.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/operation_calls.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/template_operations.hpp"
#include "core/vault/agent_guide_files.hpp"
#include "core/vault/asset_names.hpp"
#include "core/vault/export/vault_export.hpp"
#include "core/vault/note_render.hpp"
#include "core/vault/strip_vault.hpp"
#include "core/vault/sweep_unused.hpp"
#include "core/vault/trash.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>

namespace tamble::host {

namespace {

// Remembered once the person has chosen where their notes live.
constexpr std::string_view kFolderChosenKey = "local-folder-chosen";
// What the window showed last: the answers to the requests below, given again while the vaults open.
constexpr std::string_view kLaunchViewKey = "launch-view";
// This list decides both what keepLaunchView stores and what launchAnswer may answer. A stored
// view lacking one of these names is dropped whole at start, so adding a name makes the next start
// go without a kept view once. Requests listed here are run with empty arguments when kept, so
// they must not depend on any.
constexpr std::array<std::string_view, 4> kLaunchViewRequests = {"state", "tree", "tags", "properties"};
// The page's own settings live beside the engine's under this prefix.
constexpr std::string_view kPageSettingPrefix = "page:";
// Holds the preferences as JSON text: read once in start, and rewritten whenever the store reports
// a change of the preferences collection.
constexpr std::string_view kUserPrefsKey = "user-prefs";
// The day this device first ran the app, from which the date colours turn.
constexpr std::string_view kFirstRunDateKey = "device-first-run";

// A success answer is an object with the single key "ok". With no argument it carries an empty
// object, so the page finds a value there even when a request has nothing to tell.
base::Json ok(base::Json value = base::Json::object()) {
    return base::Json{{"ok", std::move(value)}};
}

// A failure answer has "error" in place of "ok", with text only. Handlers return it like any other
// answer, so a refused request does not need an exception.
base::Json fail(std::string message) {
    return base::Json{{"error", std::move(message)}};
}

// Reads a missing key and a value of another kind alike as an empty string: {"path": 5} gives ""
// just as {} does. Callers that must tell the two apart, such as parseEventText, look the key up
// themselves. The arguments must be an object, which dispatch checks first.
std::string stringArg(const base::Json& args, const char* key) {
    const auto found = args.find(key);
    return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The page's words for a vault's state. launchAnswer writes the same "opening" by hand into kept
// answers, so the two must stay in step. The return after the switch serves a value outside the
// enumeration.
std::string stateName(vault::VaultStatus::State state) {
    switch (state) {
    case vault::VaultStatus::State::Loading:
        return "opening";
    case vault::VaultStatus::State::Ready:
        return "ready";
    case vault::VaultStatus::State::Error:
        return "error";
    }
    return "error";
}

// Expects exactly one bit. A mask with two bits set matches no case and comes out as "other",
// which is why the store's subscriber takes its mask apart first.
std::string collectionName(unsigned bit) {
    switch (bit) {
    case model::kNotesCollection:
        return "notes";
    case model::kEntriesCollection:
        return "entries";
    case model::kMediaCollection:
        return "media";
    case model::kPlacementsCollection:
        return "placements";
    case model::kCollectionsCollection:
        return "collections";
    case model::kTagsCollection:
        return "tags";
    case model::kPropertyDefsCollection:
        return "propertyDefs";
    case model::kLinksCollection:
        return "links";
    case model::kTemplatesCollection:
        return "templates";
    case model::kUserPrefsCollection:
        return "userPrefs";
    default:
        return "other";
    }
}

} // namespace

// Only keeps what it is given. Storage, store and vaults do not exist until start has run, and the
// methods that use them rely on that.
EngineService::EngineService(std::string dataFolder, std::string defaultVault, platform::HostSeam& host)
    : dataFolder_(std::move(dataFolder)), defaultVault_(std::move(defaultVault)), host_(host) {}

// A service destroyed without an explicit stop still writes its pending changes; after an explicit
// one, this second call returns at once.
EngineService::~EngineService() {
    stop();
}

// Returns a message when the storage cannot be opened, in which case nothing is posted and no
// vault opens. An empty result means only that the work was queued: the vaults are opened later on
// the engine thread, and their progress or failure arrives through the change batches.
std::optional<std::string> EngineService::start(ChangeSink changes,
                                                std::function<void(const std::string&)> log) {
    std::error_code error;
    // The overload with an error code does not throw. The code is not examined, because whether
    // the storage can be used is settled by the open that follows.
    std::filesystem::create_directories(dataFolder_, error);
    auto storage = model::LocalStorage::open(dataFolder_ + "/tamble.db");
    if (!storage) {
        return "cannot open the application's storage: " + storage.error();
    }
    storage_ = std::move(storage).value();
    calendarSettings_ = std::make_unique<model::CalendarSettings>(*storage_);
    // Read before the engine thread starts; it alone uses the storage from here on. The text is
    // parsed beside the window's own start, which it would otherwise hold up on a large vault.
    if (auto kept = storage_->get(kLaunchViewKey)) {
        // The task owns its copy of the text, so it touches no storage from its thread. The result
        // is shared because four different requests may each read it, and get on a plain future
        // works once.
        launchView_ =
            std::async(std::launch::async, [text = std::move(*kept)]() -> std::optional<base::Json> {
                // With exceptions turned off, damaged text gives a discarded value. That is no
                // object, so the view is treated as absent instead of the error surfacing later in
                // a request's get.
                base::Json view = base::Json::parse(text, nullptr, false);
                // The view is all or nothing. With "tree" present but "tags" missing, the page
                // would otherwise get some answers from the last run and wait for the others.
                const bool complete =
                    view.is_object() &&
                    std::all_of(kLaunchViewRequests.begin(), kLaunchViewRequests.end(),
                                [&](std::string_view method) { return view.contains(method); });
                if (complete) {
                    return view;
                }
                return std::nullopt;
            }).share();
    }
    // Both callbacks are set before the task is posted, because the task hands log_ on to the
    // store and the vaults and its callbacks lead to changes_.
    changes_ = std::move(changes);
    log_ = std::move(log);
    loop_.post([this] {
        // The order of building follows the dependencies: the outbox uses the storage, the store
        // is given the outbox, and the view cache and the vaults are given the store. stop takes
        // them down the other way round.
        outbox_ = std::make_unique<model::Outbox>(*storage_, loop_);
        // A queue write the device's storage refused is told to the person, not only logged:
        // changes made meanwhile are in the window but not yet safe.
        outbox_->onRefused([this](const std::string& error) {
            notifications_.push_back(
                {{"name", "tamble:save-failed"},
                 {"detail",
                  {{"title", "Your latest changes aren’t safe yet"},
                   {"description", "This device’s storage refused to keep them (" + error +
                                       "). Free some space; they are kept again with the next change."}}}});
            noteChange();
        });
        outbox_->setOwner(std::string(model::kLocalOwner));
        store_ = std::make_unique<model::Store>(loop_, outbox_.get());
        store_->onLog(log_);
        databaseViews_ = std::make_unique<model::DatabaseViewCache>(*store_);
        // Without an account the user's preferences live on this device.
        if (const auto kept = storage_->get(kUserPrefsKey)) {
            // Put in before the subscription below, so the handler that writes preferences to
            // storage is not yet there to react to the ones just read from it. Text that does not
            // parse reaches fromJson as a discarded value, not as an exception.
            store_->setUserPrefs(model::UserPrefs::fromJson(base::Json::parse(*kept, nullptr, false)));
        }
        store_->subscribe([this](model::CollectionMask mask) {
            if ((mask & model::kUserPrefsCollection) != 0) {
                // A failed write is only logged. The preferences stay in force in the store for
                // this run, and the next change of them tries the write again.
                if (const auto error =
                        storage_->set(kUserPrefsKey, store_->data().userPrefs->toJson().dump())) {
                    log_("[prefs] couldn’t keep the preferences: " + *error);
                }
            }
            // Walks the mask bit by bit up to the preferences bit, so a mask of 5 (binary 101)
            // adds the names of bits 1 and 4. Should the preferences ever take the top bit, the
            // shift would end at 0, which is still below the limit; the test for 0 ends the loop
            // then. Bits above the preferences bit are not reported.
            for (unsigned bit = 1; bit != 0 && bit <= model::kUserPrefsCollection; bit <<= 1) {
                if ((mask & bit) != 0) {
                    collections_.insert(collectionName(bit));
                }
            }
            noteChange();
        });
        store_->onEventLogged([this](const model::ChangeEvent& event) {
            // The ids go into a set, so a note touched by ten events in one piece of work is named
            // once in the batch.
            for (std::string& id : model::notesTouchedBy(*store_, event)) {
                notes_.insert(std::move(id));
            }
            // An event that changes no collection (a note's preference) still names its note.
            noteChange();
        });
        store_->onNotification([this](const std::string& name, const base::Json& detail) {
            notifications_.push_back({{"name", name}, {"detail", detail}});
            noteChange();
        });
        vaults_ = std::make_unique<vault::Vaults>(platform::Shell{fs_, host_}, *store_, *storage_);
        vaults_->onLog(log_);
        // The arguments are ignored on purpose: a flag is enough, because sendChanges reads the
        // status of all listed vaults afresh. Many status changes during one piece of work thus
        // cost one list.
        vaults_->onStatus([this](const std::string&, const vault::VaultStatus&) {
            statusChanged_ = true;
            noteChange();
        });
        // Kept apart from notes_, so the page can tell edits made to the files on disk from
        // changes made through the store. They reach it under the batch's own key, outsideChanges.
        vaults_->onDiskEdits([this](const std::vector<std::string>& noteIds) {
            outside_.insert(noteIds.begin(), noteIds.end());
            noteChange();
        });
        vaults_->onNotice([this](const vault::VaultNotice& notice) {
            notifications_.push_back(
                {{"name", "tamble:vault-notice"},
                 {"detail", {{"title", notice.title}, {"description", notice.description}}}});
            noteChange();
        });
        vaults_->onSaveFailure([this](const vault::SaveFailure& failure) {
            notifications_.push_back(
                {{"name", "tamble:save-failed"},
                 {"detail", {{"title", failure.action}, {"description", failure.description}}}});
            noteChange();
        });
        // Comes after the callbacks are registered, so statuses, notices and failures raised while
        // the folders are read are collected and not lost.
        vaults_->openAll();
        {
            // From here on the four launch requests go to dispatch like the others, since the
            // store now holds the real answers. Dropping the last hold on an async result waits
            // for its task, so this line can wait for a parse still under way.
            const std::lock_guard lock(launchMutex_);
            launchView_ = {};
        }
        keepLaunchView();
    });
    return std::nullopt;
}

// Stores the present answers to the four launch requests for the next start. It runs after the
// vaults have opened, after a folder is opened or reread, and at the stop. It calls dispatch
// directly, so it belongs on the engine thread and must not go through request.
void EngineService::keepLaunchView() {
    if (!storage_ || !store_ || !vaults_) {
        return;
    }
    // Each answer is kept without its "ok" wrapper, which launchAnswer puts back. The stored text
    // is therefore {"state": …, "tree": …, "tags": …, "properties": …}.
    base::Json view = base::Json::object();
    for (const std::string_view method : kLaunchViewRequests) {
        // What the answer holds, as the request gives it.
        view[std::string(method)] =
            dispatch(std::string(method), base::Json::object()).value("ok", base::Json());
    }
    if (const auto error = storage_->set(kLaunchViewKey, view.dump())) {
        log_("[local] the note tree for the next start was not kept: " + *error);
    }
}

// Gives the last run's answer to one of the launch requests, or nothing, which sends the request
// on to the engine thread. Nothing comes back for other names, once the vaults are open, when no
// view was kept, and when the kept text could not be used. Runs on the caller's thread.
std::optional<base::Json> EngineService::launchAnswer(const std::string& method) {
    if (std::find(kLaunchViewRequests.begin(), kLaunchViewRequests.end(), method) ==
        kLaunchViewRequests.end()) {
        return std::nullopt;
    }
    // Held until the answer has been copied out, because the view is a reference into the future's
    // shared state and start may let go of that state at any moment.
    const std::lock_guard lock(launchMutex_);
    if (!launchView_.valid()) {
        return std::nullopt;
    }
    // Waits if the parse has not finished. The caller is then held for the rest of the parse, not
    // for the opening of the vaults.
    const std::optional<base::Json>& view = launchView_.get();
    if (!view || !view->contains(method)) {
        return std::nullopt;
    }
    base::Json answer = view->at(method);
    // The kept state describes the last run, when a vault may have been "ready" or failed with a
    // message. Neither holds while the folders are being opened again, so both fields are
    // overwritten; names, paths and counts stay as they were.
    if (method == "state" && answer.contains("vaults") && answer["vaults"].is_array()) {
        for (base::Json& vault : answer["vaults"]) {
            vault["state"] = "opening";
            vault["message"] = "";
        }
    }
    return ok(std::move(answer));
}

// The reply may come on either of two threads: at once on the caller's for a launch answer, or
// later on the engine thread. A caller must accept both, including a reply that arrives before
// this method returns.
void EngineService::request(std::string method, base::Json args, Reply reply) {
    if (auto answer = launchAnswer(method)) {
        reply(std::move(*answer));
        return;
    }
    loop_.post([this, method = std::move(method), args = std::move(args), reply = std::move(reply)] {
        base::Json answer;
        try {
            // A request that was queued behind the stop's task finds the flag set and is answered
            // with an error, without touching vaults that have been closed.
            answer = stopped_ ? fail("the engine has stopped") : dispatch(method, args);
        } catch (const std::exception& error) {
            // Handlers may throw, for instance on a JSON value of an unexpected kind or a
            // file-system error. Turning that into an answer keeps the exception out of the loop
            // and still gives the page its reply.
            answer = fail(std::string("could not ") + method + ": " + error.what());
        }
        reply(std::move(answer));
    });
}

// Blocks until the engine thread has written and closed everything. It must be called from another
// thread, because on the engine thread it would wait for a task that cannot start until it
// returns.
void EngineService::stop() {
    if (stopped_) {
        return;
    }
    // The task refers to this local promise. That holds because the wait below does not let the
    // method return before the task has set it.
    std::promise<void> done;
    loop_.post([this, &done] {
        if (vaults_) {
            // The order matters: the view is taken while the vaults still report their open state,
            // pending writes are drained next, and only then are the engines closed.
            keepLaunchView();
            flushWrites(true);
            for (const vault::VaultListItem& item : vaults_->items()) {
                if (vault::VaultEngine* engine = vaults_->engine(item.id)) {
                    engine->close();
                }
            }
        }
        stopped_ = true;
        done.set_value();
    });
    done.get_future().wait();
    // The loop is stopped before anything is released, so no posted task, such as a queued
    // sendChanges, can reach the store or the vaults once they are gone.
    loop_.stop();
    // Released in the reverse order of start: the vaults and the view cache were given the store,
    // and the store holds a pointer to the outbox.
    vaults_.reset();
    databaseViews_.reset();
    store_.reset();
    outbox_.reset();
}

// Writes out the pending changes of all listed vaults, even when the caller is concerned with only
// one. A vault without a writer is passed over. Handlers that read the files afterwards call this
// first, so the disk matches the store.
void EngineService::flushWrites(bool closing) {
    for (const vault::VaultListItem& item : vaults_->items()) {
        if (vault::VaultWriter* writer = vaults_->writer(item.id)) {
            // As the application closes each folder logs its drain.
            closing ? writer->drain() : writer->runNow();
        }
    }
}

// Builds one row for each listed vault, whether it is open or not. The same rows serve the "state"
// request and the "vaults" key of a change batch, so the page can replace its list with either.
base::Json EngineService::vaultStatuses() {
    base::Json list = base::Json::array();
    for (const vault::VaultListItem& item : vaults_->items()) {
        base::Json row{{"id", item.id},
                       {"root", item.path},
                       {"rootNoteId", base::localRootNoteId(item.id)},
                       {"home", store_->homeVault() == item.id}};
        vault::VaultEngine* engine = vaults_->engine(item.id);
        // A listed vault without an engine is shown as "closed" and named after its folder:
        // /home/me/Notes becomes "Notes". Its row has no notes, notDownloaded or unreadable
        // counts, so the page must not count on those keys.
        if (engine == nullptr) {
            row["name"] = std::filesystem::path(item.path).filename().string();
            row["state"] = "closed";
            row["message"] = "";
            row["warnings"] = base::Json::array();
        } else {
            const vault::VaultStatus& status = engine->status();
            row["name"] = engine->name();
            row["state"] = stateName(status.state);
            row["message"] = status.message;
            row["notes"] = status.notes;
            row["notDownloaded"] = status.notDownloaded;
            row["unreadable"] = status.unreadable;
            base::Json warnings = base::Json::array();
            // The engine gives at most one warning while the page takes a list, so the array has
            // one element or none.
            if (status.warning) {
                warnings.push_back(*status.warning);
            }
            row["warnings"] = std::move(warnings);
        }
        list.push_back(std::move(row));
    }
    return list;
}

base::Json EngineService::state() {
    // Either sign is enough: the remembered choice, or a vault already in the list. firstRun is
    // thus true only on a device with neither, and stays false after the last vault is closed if a
    // folder was chosen through this service.
    const bool chosen = storage_->get(kFolderChosenKey).has_value() || !vaults_->items().empty();
    return base::Json{{"vaults", vaultStatuses()},
                      {"firstRun", !chosen},
                      {"defaultVaultPath", defaultVault_},
                      {"jotsNoteId", std::string(model::kJotsNoteId)},
                      {"allNoteId", std::string(model::kAllNoteId)}};
}

// Looks in the list of vaults and not among the engines, so a listed vault that is not open still
// has a root. That lets the trash requests work on it.
base::Result<std::string> EngineService::rootOf(const base::Json& args) {
    const std::string vaultId = stringArg(args, "vaultId");
    for (const vault::VaultListItem& item : vaults_->items()) {
        if (item.id == vaultId) {
            return item.path;
        }
    }
    return base::Error{"no open vault " + vaultId};
}

// Refused until the vault is Ready, so neither a folder still being read nor one that failed gets
// the guide. A guide that already exists is not an error: the answer names the outcome and carries
// the notice for the person.
base::Json EngineService::addAgentGuide(const std::string& vaultId) {
    vault::VaultEngine* engine = vaults_->engine(vaultId);
    if (engine == nullptr || engine->status().state != vault::VaultStatus::State::Ready) {
        return fail("no open vault " + vaultId);
    }
    const vault::AgentGuideAdded added = vault::addAgentGuide(fs_, engine->root(), engine->name());
    if (added.outcome == vault::AgentGuideAdded::Outcome::Failed) {
        return fail(added.notice.description);
    }
    static constexpr std::pair<vault::AgentGuideAdded::Outcome, const char*> kOutcomeNames[] = {
        {vault::AgentGuideAdded::Outcome::Written, "written"},
        {vault::AgentGuideAdded::Outcome::AlreadyThere, "alreadyThere"},
        {vault::AgentGuideAdded::Outcome::OlderGuide, "olderGuide"},
    };
    std::string outcome;
    for (const auto& [value, name] : kOutcomeNames) {
        if (value == added.outcome) {
            outcome = name;
        }
    }
    return ok(
        {{"outcome", outcome}, {"title", added.notice.title}, {"description", added.notice.description}});
}

// Searches the index of each open engine and returns the first match, as the engine and the file's
// path relative to that engine's root. The pointer is borrowed from vaults_, so use it within the
// same request and not after closing the vault.
base::Result<std::pair<vault::VaultEngine*, std::string>> EngineService::noteFile(const std::string& noteId) {
    for (const vault::VaultListItem& item : vaults_->items()) {
        vault::VaultEngine* engine = vaults_->engine(item.id);
        if (engine == nullptr) {
            continue;
        }
        if (const auto found = engine->index().find(noteId); found != engine->index().end()) {
            return std::make_pair(engine, found->second);
        }
    }
    return base::Error{"this note has no file in an open folder"};
}

// Serves exportVault and exportNote alike. The target folder goes through all its checks before
// anything is flushed or written, and the export itself runs on the engine thread, so other
// requests wait until it ends.
base::Json EngineService::exportArchive(const std::string& method, const base::Json& args) {
    const std::string folder = stringArg(args, "folder");
    if (folder.empty() || !std::filesystem::path(folder).is_absolute()) {
        return fail("the folder must be an absolute path");
    }
    // The page names the folder only; the person must have chosen it, and the file's name is
    // the engine's, so nothing the page sends decides where else a file is written.
    if (folderCheck_) {
        if (std::optional<std::string> refused = folderCheck_(folder)) {
            return fail(*refused);
        }
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return fail("not a folder: " + folder);
    }
    vault::VaultEngine* engine = nullptr;
    std::optional<std::string> noteId;
    std::optional<std::string> title;
    // A single note needs both its file, which tells the vault to export from, and its entry in
    // the store, which gives the title for the archive's name. For a whole vault noteId and title
    // stay empty, and the export and the naming are told so.
    if (method == "exportNote") {
        noteId = stringArg(args, "noteId");
        const auto file = noteFile(*noteId);
        const model::NotePtr note = store_->noteById(*noteId);
        if (!file || !note) {
            return fail("no note " + *noteId + " in an open folder");
        }
        engine = file.value().first;
        title = note->title;
    } else {
        engine = vaults_->engine(stringArg(args, "vaultId"));
        if (engine == nullptr) {
            return fail("no open vault " + stringArg(args, "vaultId"));
        }
    }
    // An archive written into the vault would become one of its files.
    const auto canonical = [](const std::string& path) {
        std::error_code ignored;
        return std::filesystem::weakly_canonical(path, ignored);
    };
    // With the vault at /v, a folder /v/sub gives "sub" and /v itself gives ".", and both are
    // refused; /x gives "../x", whose first part is "..", and passes. Whole path parts are
    // compared, so /v/..old counts as inside. An empty result means that no relative path exists,
    // as between two Windows drives. Links and dots are resolved first, or a link could hide that
    // the folder lies in the vault.
    const auto inside = canonical(folder).lexically_relative(canonical(engine->root()));
    if (!inside.empty() && *inside.begin() != "..") {
        return fail("the archive must be saved outside the folder it exports");
    }
    // Changes still waiting are written before the export starts, so the files it may read are as
    // recent as the store.
    flushWrites(false);
    const std::string name = vault::movedFileName(
        vault::exportFileName(title ? std::optional<std::string_view>(*title) : std::nullopt,
                              store_->clock().today()),
        [&](std::string_view taken) { return std::filesystem::exists(folder + "/" + std::string(taken)); });
    // Progress goes out at once, a batch per phase and hundredth, while the export holds the thread.
    std::string lastStep;
    // The key joins the phase with its whole percentage, so at most one batch goes out per step of
    // it. With 250 items, 5 and 6 done both give 2 and the second is skipped, while 8 gives 3. A
    // phase with nothing to do counts as 100, which also avoids dividing by zero.
    const auto progress = [&](const vault::ExportProgress& step) {
        const std::string key =
            step.phase + ":" + std::to_string(step.total == 0 ? 100 : step.done * 100 / step.total);
        if (key == lastStep) {
            return;
        }
        lastStep = key;
        notifications_.push_back({{"name", "tamble:export-progress"},
                                  {"detail",
                                   {{"phase", step.phase},
                                    {"done", step.done},
                                    {"total", step.total},
                                    {"current", step.current}}}});
        // Called directly and not through noteChange, whose posted task would have to wait for
        // this very request to finish; the page would then see all the progress at the end.
        sendChanges();
    };
    const auto exported = vault::exportNotebook(fs_, *store_, *engine, noteId, folder + "/" + name, progress);
    if (!exported) {
        return fail("the export failed: " + exported.error());
    }
    const vault::ExportSummary& summary = exported.value();
    return ok({{"path", summary.path}, {"notes", summary.notes}, {"media", summary.media}});
}

// Closes the vault and then, unless the action is "keep", strips its data from the folder or moves
// the folder to the Trash. Root and name are copied out first, because the engine and the list
// entry can no longer be asked after the close.
base::Json EngineService::closeVault(const std::string& vaultId, const std::string& action) {
    std::string root;
    std::string name;
    for (const vault::VaultListItem& item : vaults_->items()) {
        if (item.id == vaultId) {
            root = item.path;
            vault::VaultEngine* engine = vaults_->engine(item.id);
            name = engine != nullptr ? engine->name() : std::filesystem::path(root).filename().string();
        }
    }
    // An empty root is the sign that no listed vault had the id.
    if (root.empty()) {
        return fail("no open vault " + vaultId);
    }
    // Checked before the vault is closed, so a mistyped action leaves it open and untouched.
    if (action != "keep" && action != "strip" && action != "trash") {
        return fail("action must be keep, strip or trash");
    }
    // The folder's last changes are written before it leaves, whatever happens to it next.
    vaults_->closeVault(vaultId);
    // Taken after the close, so the page gets the list as it now stands and needs no second
    // request.
    base::Json answer = state();
    if (action != "keep") {
        // The answer is "ok" whatever came of the action, because the vault is closed by now in
        // any case. How stripping or trashing went is told to the person by the notice alone.
        const vault::Notice notice = vault::runCloseAction(
            platform::Shell{fs_, host_}, root, name,
            action == "trash" ? vault::CloseAction::MoveToTrash : vault::CloseAction::RemoveData, log_);
        answer["notice"] = {{"title", notice.title}, {"description", notice.description}};
    }
    return ok(std::move(answer));
}

// Tries the names one after another, on the engine thread. The calendar and database groups return
// nothing for a name that is not theirs, so the search goes on, and a name nobody takes ends in
// "unknown request". Refusals come back as answers; exceptions are left to request.
base::Json EngineService::dispatch(const std::string& method, const base::Json& args) {
    if (!args.is_object()) {
        return fail("the arguments must be a JSON object");
    }
    if (method == "state") {
        return ok(state());
    }
    if (method == "tree") {
        return ok({{"notes", model::noteTreeSummary(*store_)}});
    }
    if (method == "note") {
        const std::string noteId = stringArg(args, "noteId");
        auto note = model::noteWithEntries(*store_, noteId, stringArg(args, "showEntryId"));
        if (!note) {
            return fail(note.error());
        }
        base::Json answer = std::move(note).value();
        // Whether a note is hidden on the calendar is a setting of this device and not part of the
        // note, so it is added here to what the model gives.
        answer["hiddenOnCalendar"] = calendarSettings_->hidden().contains(noteId);
        return ok(std::move(answer));
    }
    if (method == "templates") {
        return ok({{"templates", model::templateList(*store_)}});
    }
    if (method == "tags") {
        return ok({{"tags", model::tagList(*store_)}});
    }
    if (auto answer = dispatchCalendar(method, args)) {
        return std::move(*answer);
    }
    if (auto answer = dispatchDatabase(method, args)) {
        return std::move(*answer);
    }
    if (method == "properties") {
        return ok({{"properties", model::propertyDefList(*store_)}});
    }
    if (method == "op") {
        const std::string name = stringArg(args, "op");
        // These two are answered here and not by callOperation. Their notes have fixed ids, so the
        // answer can name the note without looking at the result of the call.
        if (name == "ensureJotsNote" || name == "ensureAllNote") {
            name == "ensureJotsNote" ? model::ensureJotsNote(*store_) : model::ensureAllNote(*store_);
            return ok({{"noteId", name == "ensureJotsNote" ? std::string(model::kJotsNoteId)
                                                           : std::string(model::kAllNoteId)}});
        }
        // The guard's notice is recognised as new by its time. With none before, the value is -1,
        // so any notice the operation raises differs from it; one left from an earlier operation
        // keeps its time and is not repeated in this answer.
        const std::int64_t guardBefore = store_->guardNotice() ? store_->guardNotice()->atMs : -1;
        base::Json withDevice = args;
        // Which rows a view shows can hang on this device's week start ("this week").
        if (name == "reorderViewRow" && !args.contains("weekStartDay")) {
            withDevice["weekStartDay"] = model::weekStartDay(calendarSettings_->weekStart());
        }
        auto result = model::callOperation(*store_, name, withDevice);
        if (!result) {
            return fail(result.error());
        }
        base::Json answer = result.value();
        if (store_->guardNotice() && store_->guardNotice()->atMs != guardBefore) {
            answer["guardNotice"] = store_->guardNotice()->message;
        }
        return ok(std::move(answer));
    }
    // The two names differ in one point: an empty path means the default vault for useFolder, and
    // is refused for openVault.
    if (method == "useFolder" || method == "openVault") {
        std::string path = stringArg(args, "path");
        if (path.empty() && method == "useFolder") {
            path = defaultVault_;
        }
        if (path.empty() || !std::filesystem::path(path).is_absolute()) {
            return fail("the folder must be an absolute path");
        }
        // Checked before anything is made on disk: a path the page names on its own opens nothing.
        if (folderCheck_) {
            if (std::optional<std::string> refused = folderCheck_(path)) {
                return fail(*refused);
            }
        }
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error || !std::filesystem::is_directory(path)) {
            return fail("cannot use " + path + ": " + (error ? error.message() : "not a folder"));
        }
        // Access is granted before the vault is opened, so the page can load files from the folder
        // by the time it hears of the vault's notes.
        host_.grantAccess(path);
        // The path is brought to one form first, so a folder named through a link or with ".." is
        // handed over under its real path and does not pass for a second folder.
        auto opened = vaults_->openPath(std::filesystem::weakly_canonical(path).string());
        if (!opened) {
            return fail(opened.error());
        }
        // From now on state answers firstRun as false, even if this vault is closed later.
        storage_->set(kFolderChosenKey, "1");
        // Kept now as well as at the stop: a stop cut short still leaves the next start a tree.
        keepLaunchView();
        return ok(state());
    }
    if (method == "rereadVault") {
        vaults_->rereadVault(stringArg(args, "vaultId"));
        keepLaunchView();
        return ok(state());
    }
    if (method == "closeVault") {
        return closeVault(stringArg(args, "vaultId"), stringArg(args, "action"));
    }
    if (method == "trashUsage") {
        auto root = rootOf(args);
        if (!root) {
            return fail(root.error());
        }
        const vault::TrashUsage usage = vault::trashUsage(fs_, root.value());
        return ok({{"bytes", usage.bytes}, {"files", usage.files}});
    }
    if (method == "emptyTrash") {
        auto root = rootOf(args);
        if (!root) {
            return fail(root.error());
        }
        // Counted beforehand, because after the emptying there is nothing left to count. The
        // number answered is the file count from this moment.
        const vault::TrashUsage before = vault::trashUsage(fs_, root.value());
        auto emptied = vault::emptyTrash(platform::Shell{fs_, host_}, root.value());
        if (!emptied) {
            return fail(emptied.error().message);
        }
        return ok({{"removed", before.files}});
    }
    if (method == "trashItems") {
        auto root = rootOf(args);
        if (!root) {
            return fail(root.error());
        }
        base::Json items = base::Json::array();
        for (const vault::TrashItem& item : vault::trashItems(fs_, root.value())) {
            items.push_back({{"name", item.name},
                             {"title", item.title},
                             {"folder", item.folder},
                             {"origin", item.origin ? base::Json(*item.origin) : base::Json(nullptr)},
                             {"modifiedMs", item.modifiedMs}});
        }
        return ok({{"items", std::move(items)}});
    }
    // Puts an item of the trash back and reads it in at once.
    if (method == "restoreFromTrash") {
        auto root = rootOf(args);
        if (!root) {
            return fail(root.error());
        }
        auto restored = vault::restoreFromTrash(fs_, root.value(), stringArg(args, "name"));
        if (!restored) {
            return fail(restored.error().message);
        }
        // The restored path is relative to the root, so the root is put in front again. Only this
        // one path is reconciled, which spares a full reread. If the vault has no engine, the file
        // is back on disk and the path is still answered.
        if (vault::VaultEngine* engine = vaults_->engine(stringArg(args, "vaultId"))) {
            engine->reconcilePaths({root.value() + "/" + restored.value()});
        }
        return ok({{"path", restored.value()}});
    }
    // Writes the agent guide into an open vault that has finished reading. The answer says what
    // happened and what the person is told; a failed write answers its message as the error.
    if (method == "addAgentGuide") {
        return addAgentGuide(stringArg(args, "vaultId"));
    }
    if (method == "agentGuide") {
        return ok({{"markdown", format::agentGuideSinglePage()}});
    }
    if (method == "sweepUnused") {
        auto root = rootOf(args);
        if (!root) {
            return fail(root.error());
        }
        // The sweep is given the folder and not the store, so it can judge only by what is on
        // disk. A reference typed a moment ago must be in its file first, or the asset it names
        // could look unused.
        flushWrites(false);
        const vault::SweepResult sweep = vault::sweepVault(platform::Shell{fs_, host_}, root.value());
        return ok({{"moved", sweep.assets + sweep.sidecars},
                   {"message", vault::sweepMessage(sweep)},
                   {"failures", sweep.failures}});
    }
    if (method == "exportVault" || method == "exportNote") {
        return exportArchive(method, args);
    }
    if (method == "flush") {
        flushWrites(true);
        return ok();
    }
    // Typed text read as a date value ("tomorrow", "mar 3 - 5"), relative to today, with how it
    // shows; a null value for text that is no date.
    if (method == "readDate") {
        const base::CalendarDate today = store_->clock().today();
        // What the fixed forms leave ("next friday", "in 3 weeks") goes to the English date reader.
        const auto value = model::parseDateEntry(
            stringArg(args, "text"), today,
            [this](std::string_view text, base::CalendarDate day) -> std::optional<base::CalendarDate> {
                // The day handed in replaces the clock's date while the time of day is kept, so
                // "in 3 weeks" counts from the same day as the fixed forms do.
                calendar::LocalMoment now = localNow();
                now.date = day;
                const auto read = calendar::parseDateOnly(text, now);
                return read ? base::CalendarDate::parse(read->date) : std::nullopt;
            });
        // Text that is no date is an ordinary result while someone is typing, so it answers "ok"
        // with a null value and not an error.
        if (!value) {
            return ok({{"value", nullptr}});
        }
        return ok({{"value", *value}, {"shown", model::formatDateValue(*value, today)}});
    }
    // Notes and entries holding every typed word, best first, with where the words are.
    if (method == "search") {
        // The index is opened by the first search and then kept. If the open fails, search_ stays
        // empty, so the next search tries again. It reads the same database file that start opened
        // as storage.
        if (!search_) {
            auto opened = vault::SearchIndex::open(dataFolder_ + "/tamble.db");
            if (!opened) {
                return fail(opened.error());
            }
            search_ = std::move(opened).value();
        }
        const auto asked = args.find("limit");
        // A whole number is brought into 1 to 200, so 0 becomes 1 and 5000 becomes 200; a missing
        // limit or one such as "ten" gives 50. The clamp works on 64 bits before the narrowing, so
        // a large number cannot wrap around when it becomes an int.
        const int limit = asked != args.end() && asked->is_number_integer()
                              ? static_cast<int>(std::clamp<std::int64_t>(asked->get<std::int64_t>(), 1, 200))
                              : 50;
        auto hits = search_->search(*store_, stringArg(args, "query"), limit);
        if (!hits) {
            return fail(hits.error());
        }
        base::Json list = base::Json::array();
        for (const vault::SearchHit& hit : hits.value()) {
            base::Json parts = base::Json::array();
            for (const vault::SnippetPart& part : hit.snippet) {
                parts.push_back({{"text", part.text}, {"hit", part.hit}});
            }
            list.push_back({{"noteId", hit.noteId}, {"entryId", hit.entryId}, {"snippet", std::move(parts)}});
        }
        return ok({{"hits", std::move(list)}});
    }
    // Shows a note's file selected in the file manager.
    if (method == "revealNote") {
        // A note just created or renamed may have no file under its present name until the writes
        // have run, and noteFile would then find nothing or an older path.
        flushWrites(false);
        const auto file = noteFile(stringArg(args, "noteId"));
        if (!file) {
            return fail(file.error());
        }
        const auto shown = host_.revealPath(file.value().first->root() + "/" + file.value().second);
        return shown ? ok() : fail(shown.error().message);
    }
    // A piece of a body as Markdown, written as the file of the note it is in writes it.
    if (method == "bodyMarkdown") {
        const auto body = model::Body::fromJson(args.value("content", base::Json()));
        if (!body) {
            return fail("content must be a body");
        }
        std::string noteId = stringArg(args, "noteId");
        // An entry decides the note: if entryId names one, its note replaces the noteId that was
        // sent. An unknown or missing entryId leaves the noteId as it is.
        if (const model::EntryPtr entry = store_->entryById(stringArg(args, "entryId"))) {
            noteId = entry->noteId;
        }
        const auto file = noteFile(noteId);
        const std::map<std::string, std::string> noIndex;
        const std::vector<model::Tag> tags;
        const std::vector<model::PropertyDef> properties;
        std::vector<model::Media> media;
        for (const model::MediaPtr& one : store_->data().media) {
            media.push_back(*one);
        }
        // A note outside every folder is written as one at the vault's top would be.
        const vault::RenderContext context{tags, properties, media,
                                           file ? file.value().first->index() : noIndex};
        // The path counts because the body is written as seen from its own file. A note found in
        // no folder gets an empty index and the name "note.md", which stands at the top level.
        return ok({{"markdown", vault::renderBody(*body, file ? file.value().second : "note.md", context)}});
    }
    if (method == "getSetting" || method == "setSetting") {
        const std::string key = stringArg(args, "key");
        if (key.empty()) {
            return fail("key must be a string");
        }
        // The prefix keeps the page out of the engine's own settings: the key "user-prefs" becomes
        // "page:user-prefs" and cannot overwrite the preferences stored under the bare name.
        const std::string stored = std::string(kPageSettingPrefix) + key;
        if (method == "getSetting") {
            const auto value = storage_->get(stored);
            return ok({{"value", value ? base::Json(*value) : base::Json(nullptr)}});
        }
        const auto value = args.find("value");
        // A missing or null value removes the setting and a string stores it. Any other kind
        // yields the message without touching the storage. All three branches give an optional
        // error, so an empty one means success.
        const auto error = value == args.end() || value->is_null() ? storage_->remove(stored)
                           : value->is_string()
                               ? storage_->set(stored, value->get<std::string>())
                               : std::optional<std::string>("value must be a string or null");
        return error ? fail(*error) : ok();
    }
    return fail("unknown request " + method);
}

// Answers the calendar's requests. An empty result means the name is not one of these, which
// differs from a refusal: bad arguments give an answer holding an error, and dispatch then stops
// looking.
std::optional<base::Json> EngineService::dispatchCalendar(const std::string& method, const base::Json& args) {
    if (method == "calendarMonth") {
        // The options hold only a pointer to these colours, so they need a name here and must
        // outlive the call that lays out the month.
        const model::DateColors colors = dateColors();
        model::MonthLayoutOptions options;
        options.weekStart = calendarSettings_->weekStart();
        options.colors = &colors;
        // The page asks for what its cells show; the rest is counted.
        if (const auto limit = args.find("cellLimit"); limit != args.end()) {
            // The unsigned test refuses negative numbers, fractions and strings in one go, so the
            // reads that follow cannot throw or wrap. 0 is allowed and 1000 is the highest value
            // taken.
            if (!limit->is_number_unsigned() || limit->get<std::uint64_t>() > 1000) {
                return fail("cellLimit must be a whole number from 0 to 1000");
            }
            options.cellLimit = limit->get<std::size_t>();
        }
        // A fullDay that is present but unreadable is refused and not ignored, so the page is not
        // left with a month that quietly lacks the full day it asked for.
        if (args.contains("fullDay")) {
            options.fullDay = base::CalendarDate::parse(stringArg(args, "fullDay"));
            if (!options.fullDay) {
                return fail("fullDay must be a date (YYYY-MM-DD)");
            }
        }
        auto month = model::calendarMonthJson(*store_, stringArg(args, "month"), calendarShows(), options);
        return month ? ok(std::move(*month)) : fail("the month must be given as YYYY-MM");
    }
    if (method == "setNotesHidden") {
        const auto ids = args.find("ids");
        const auto hide = args.find("hidden");
        // The whole request is checked before anything changes, each id included. One number among
        // the ids would otherwise make the conversion to strings throw.
        if (ids == args.end() || !ids->is_array() || hide == args.end() || !hide->is_boolean() ||
            !std::all_of(ids->begin(), ids->end(), [](const base::Json& id) { return id.is_string(); })) {
            return fail("setNotesHidden takes ids (a list of note ids) and hidden (true or false)");
        }
        // Works on a copy, which setNotesHidden changes along with the store. It is handed to the
        // settings only when something did change, so repeating the same request writes nothing.
        std::set<std::string> hidden = calendarSettings_->hidden();
        const std::size_t changed =
            model::setNotesHidden(*store_, ids->get<std::vector<std::string>>(), hide->get<bool>(), hidden);
        if (changed > 0) {
            if (const auto error = calendarSettings_->storeHidden(std::move(hidden))) {
                return fail(*error);
            }
        }
        return ok({{"changed", changed}});
    }
    if (method == "calendarYear") {
        const auto found = args.find("year");
        // A missing year or one that is not a whole number becomes 0, which lies outside 1 to 9999
        // and so shares the refusal of a year out of range.
        const int year = found != args.end() && found->is_number_integer() ? found->get<int>() : 0;
        const model::DateColors colors = dateColors();
        auto shown =
            model::calendarYearJson(*store_, year, calendarShows(), calendarSettings_->weekStart(), &colors);
        return shown ? ok(std::move(*shown)) : fail("the year must be a number from 1 to 9999");
    }
    if (method == "calendarWeek") {
        const auto start = base::CalendarDate::parse(stringArg(args, "start"));
        // Numbers only: a value of another kind is refused, not thrown on.
        const auto number = [&](const char* key, double fallback) -> double {
            const auto found = args.find(key);
            return found == args.end() ? fallback : found->is_number() ? found->get<double>() : -1;
        };
        const double days = number("days", 7);
        const double hourHeight = number("hourHeight", 64);
        // The range is tested before the cast, so only numbers from 1 to 10 are converted. 2.5
        // becomes 2, differs from itself and is refused; 7 passes.
        if (!start || days < 1 || days > 10 || days != static_cast<int>(days) || hourHeight < 16 ||
            hourHeight > 400) {
            return fail(
                "the time grid takes a start (YYYY-MM-DD), 1 to 10 days and an hour height of 16 to 400");
        }
        const model::DateColors colors = dateColors();
        return ok(model::calendarWeekJson(*store_, *start, days, hourHeight, calendarShows(), &colors));
    }
    if (method == "calendar" || method == "notesInRange") {
        const auto from = base::CalendarDate::parse(stringArg(args, "from"));
        const auto to = base::CalendarDate::parse(stringArg(args, "to"));
        // The tests run from left to right, so the dates are used only after both have been read.
        // Both ends belong to the range: 1 to 7 March is a difference of 6 and covers 7 days, and
        // the difference must stay below the limit.
        if (!from || !to || *to < *from || to->toDays() - from->toDays() >= model::kLongestCalendarRange) {
            return fail(method + " takes two dates (YYYY-MM-DD), at most " +
                        std::to_string(model::kLongestCalendarRange) + " days apart");
        }
        // The note ids are asked for without the calendar's filter, while the "calendar" answer
        // below shows only what calendarShows lets through.
        if (method == "notesInRange") {
            return ok({{"noteIds", model::notesInRange(*store_, *from, *to)}});
        }
        return ok(model::calendarJson(*store_, model::entriesOnDays(*store_, *from, *to, calendarShows())));
    }
    // A line typed as a new event (the add form's title, the palette's text) read for its date,
    // times, repeat and place, with the pieces the page marks; span offsets count UTF-16 units.
    if (method == "parseEventText") {
        const auto text = args.find("text");
        if (text == args.end() || !text->is_string()) {
            return fail("parseEventText takes text (a string)");
        }
        const auto options = calendar::eventTextOptionsFromJson(args, localNow());
        if (!options) {
            return fail(options.error());
        }
        const std::string& line = text->get_ref<const std::string&>();
        // The date passed on is the one in the options and not a fresh look at the clock, so the
        // reading and its description count from the same day even around midnight.
        return ok(calendar::eventReadingJson(calendar::parseEventText(line, options.value()), line,
                                             calendar::TextOffsets::Utf16, options.value().now.date));
    }
    if (method == "userPrefs") {
        return ok(store_->data().userPrefs->toJson());
    }
    if (method == "calendarSettings") {
        return ok(calendarSettings_->toJson());
    }
    if (method == "setCalendarSettings") {
        // An update answers with all the settings as they now stand, so the page can take them
        // over without asking again. A refused one gives only its message.
        if (const auto error = calendarSettings_->update(args)) {
            return fail(*error);
        }
        return ok(calendarSettings_->toJson());
    }
    return std::nullopt;
}

std::optional<base::Json> EngineService::dispatchDatabase(const std::string& method, const base::Json& args) {
    // A note's view in force as its rows, columns, groups and calculations, from `offset` for
    // `limit` rows; `search` narrows the rows, and `view` shows a definition that is not stored.
    if (method == "databaseView") {
        // Tells three cases apart: a missing key gives the fallback, a whole number from 0 up
        // gives itself, and anything else gives nothing, which leads to the refusal below. The
        // sign is checked before the conversion, because -1 read as a size would become a huge
        // number.
        const auto count = [&](const char* key, std::size_t fallback) -> std::optional<std::size_t> {
            const auto found = args.find(key);
            if (found == args.end()) {
                return fallback;
            }
            if (!found->is_number_integer() || found->get<std::int64_t>() < 0) {
                return std::nullopt;
            }
            return found->get<std::size_t>();
        };
        const auto offset = count("offset", 0);
        const auto limit = count("limit", model::RowWindow{}.limit);
        if (!offset || !limit) {
            return fail("offset and limit must be whole numbers");
        }
        model::DatabaseViewRequest request{{store_->clock().today(), calendarSettings_->weekStart()},
                                           stringArg(args, "search"),
                                           std::nullopt};
        // A null view counts as none, and the note's own view is then used. A given one is checked
        // for problems first, so fromJson sees only a definition that passed. Nothing is stored
        // here.
        if (const auto view = args.find("view"); view != args.end() && !view->is_null()) {
            if (const auto problem = model::viewPatchProblem(*view)) {
                return fail(*problem);
            }
            request.view = model::ViewDefinition::fromJson(*view);
        }
        auto view = databaseViews_->view(stringArg(args, "noteId"), request);
        if (!view) {
            return fail(view.error());
        }
        base::Json answer = model::databaseViewJson(*store_, *view.value(), {*offset, *limit});
        // This device may turn the database layouts off; the page then shows the plain note.
        answer["tablesOff"] = storage_->get(std::string(kPageSettingPrefix) + "tamble:tables") == "0";
        return ok(std::move(answer));
    }
    // Every column a view can show, with the operators and calculations of its type.
    if (method == "databaseColumns") {
        std::vector<model::ViewColumn> columns = model::builtinColumns();
        for (const model::PropertyDefPtr& def : store_->data().propertyDefs) {
            // A property whose id gives no column is left out of the list without an error, so one
            // such definition does not cost the page all the others.
            if (auto column = model::columnById(*store_, def->id)) {
                columns.push_back(std::move(*column));
            }
        }
        base::Json list = base::Json::array();
        for (const model::ViewColumn& column : columns) {
            base::Json operators = base::Json::array();
            for (const model::FilterOp op : model::filterOperators(column.type)) {
                operators.push_back(model::enumName(model::kFilterOpNames, op));
            }
            base::Json calculations = base::Json::array();
            for (const model::CalcKind calc : model::calculationsFor(column.type)) {
                calculations.push_back(model::enumName(model::kCalcKindNames, calc));
            }
            list.push_back({{"id", column.id},
                            {"name", column.name},
                            {"type", model::enumName(model::kColumnTypeNames, column.type)},
                            {"native", column.native()},
                            {"operators", std::move(operators)},
                            {"calculations", std::move(calculations)}});
        }
        return ok({{"columns", std::move(list)}});
    }
    return std::nullopt;
}

// Takes the time from the store's clock and not from the system, so typed dates agree with the
// "today" used elsewhere in this service.
calendar::LocalMoment EngineService::localNow() const {
    return calendar::LocalMoment::fromEpochMs(store_->clock().nowMs());
}

// The first day is read from storage once and then held in firstRunDate_; the colours are built
// afresh on each call, so a change of the preferences shows at the next request.
model::DateColors EngineService::dateColors() {
    if (!firstRunDate_) {
        const auto kept = storage_->get(kFirstRunDateKey);
        // Missing and unreadable text lead to the same place: today is taken and written over what
        // was there.
        firstRunDate_ = kept ? base::CalendarDate::parse(*kept) : std::nullopt;
        if (!firstRunDate_) {
            // A device that has not said yet counts from today, and keeps that.
            firstRunDate_ = store_->clock().today();
            // If the write fails, today still serves for the rest of this run. The next start
            // finds nothing stored and counts from its own day.
            if (const auto error = storage_->set(kFirstRunDateKey, firstRunDate_->toString())) {
                log_("[calendar] couldn’t keep the first day: " + *error);
            }
        }
    }
    return model::DateColors(*store_->data().userPrefs, *firstRunDate_);
}

// Built again for each request from the settings in force, so a note hidden a moment ago is
// already gone from the next month, week or year that is asked for.
std::function<bool(std::string_view)> EngineService::calendarShows() {
    return model::calNoteFilter(*store_, calendarSettings_->filter());
}

// Called after each recorded change, but only the first call since the last batch posts a send;
// later ones find the flag set and join that batch. A callback that fills one of the shared sets
// must call this, or its change waits until something else causes a send.
void EngineService::noteChange() {
    if (sendQueued_) {
        return;
    }
    sendQueued_ = true;
    // Everything one piece of work changes goes out as one batch once it is done.
    loop_.post([this] { sendChanges(); });
}

// Empties everything gathered so far into one batch. It does not ask whether there is anything to
// send, so when an export has sent directly while a send was already queued, the queued one goes
// out with empty lists.
void EngineService::sendChanges() {
    // Cleared first, so a change noted while this batch is being built or handed over queues a new
    // one and is not taken for part of it.
    sendQueued_ = false;
    base::Json batch{
        {"collections", base::Json(std::vector<std::string>(collections_.begin(), collections_.end()))},
        {"noteIds", base::Json(std::vector<std::string>(notes_.begin(), notes_.end()))},
        {"notifications", std::move(notifications_)}};
    // The lists above are in each batch, but outsideChanges, vaults and guardNotice appear only
    // when there is something to say. The page must read a missing key as "unchanged", not as an
    // empty list.
    if (!outside_.empty()) {
        batch["outsideChanges"] = std::vector<std::string>(outside_.begin(), outside_.end());
    }
    if (statusChanged_) {
        batch["vaults"] = vaultStatuses();
    }
    // The store goes on holding its last notice, so the time of the one already sent is
    // remembered. Each notice therefore goes out in one batch, however many follow.
    if (const auto& notice = store_->guardNotice(); notice && notice->atMs != guardSeen_) {
        guardSeen_ = notice->atMs;
        batch["guardNotice"] = notice->message;
    }
    collections_.clear();
    notes_.clear();
    outside_.clear();
    // Moving the notifications into the batch left a null value behind. Without this reset, a
    // batch with no notifications would carry null where the page expects a list.
    notifications_ = base::Json::array();
    statusChanged_ = false;
    // The batch is handed over last, when the shared sets are already clean, so nothing in it can
    // be sent a second time.
    if (changes_) {
        changes_(std::move(batch));
    }
}

} // namespace tamble::host
