#pragma once

#include "core/base/json.hpp"
#include "core/calendar/english_dates.hpp"
#include "core/model/calendar_settings.hpp"
#include "core/model/database_view.hpp"
#include "core/model/local_storage.hpp"
#include "core/model/outbox.hpp"
#include "core/model/store.hpp"
#include "core/platform/disk_file_system.hpp"
#include "core/platform/engine_loop.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/search_index.hpp"
#include "core/vault/vault_list.hpp"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace tamble::host {

/// The notebook engine as the host runs it: the model, its outbox and the open vaults on their own
/// engine thread. Requests arrive by name with JSON arguments from any thread and are answered on
/// the engine thread through a callback; each batch of changes goes out the same way.
class EngineService {
  public:
    /// Answers `{"ok": …}` or `{"error": "…"}`.
    using Reply = std::function<void(base::Json answer)>;
    using ChangeSink = std::function<void(base::Json batch)>;
    /// Why a folder may not be opened as a vault, or nothing when it may.
    using FolderCheck = std::function<std::optional<std::string>(const std::string& folder)>;

    /// `dataFolder` holds `tamble.db`; `defaultVault` is where a first run puts the notes.
    EngineService(std::string dataFolder, std::string defaultVault, platform::HostSeam& host);
    ~EngineService();
    EngineService(const EngineService&) = delete;
    EngineService& operator=(const EngineService&) = delete;

    /// Opens the storage and the listed vaults on the engine thread. An error text when the
    /// storage cannot be opened.
    std::optional<std::string> start(ChangeSink changes, std::function<void(const std::string&)> log);

    /// Lets only the folders the check accepts become vaults; set before `start`. Without one
    /// every folder may.
    void setFolderCheck(FolderCheck check) { folderCheck_ = std::move(check); }

    /// Runs the request on the engine thread and replies there. While the vaults open at start,
    /// `state`, `tree`, `tags` and `properties` are answered at once from what the last session
    /// showed (the vaults marked as opening), so the window shows the notes while the files are
    /// read; everything else, every operation included, waits for the files.
    void request(std::string method, base::Json args, Reply reply);

    /// Writes every pending change, closes the vaults and ends the engine thread.
    void stop();

  private:
    base::Json dispatch(const std::string& method, const base::Json& args);
    base::Json state();
    base::Json vaultStatuses();
    base::Result<std::string> rootOf(const base::Json& args);
    base::Json addAgentGuide(const std::string& vaultId);
    /// The open vault that keeps a note's file, and the file's path in it.
    base::Result<std::pair<vault::VaultEngine*, std::string>> noteFile(const std::string& noteId);
    base::Json closeVault(const std::string& vaultId, const std::string& action);
    /// `exportVault {vaultId, folder}` and `exportNote {noteId, folder}`: the archive written
    /// into a folder the person chose, under a name the engine gives it.
    base::Json exportArchive(const std::string& method, const base::Json& args);
    void flushWrites(bool closing);
    /// Keeps what `state`, `tree`, `tags` and `properties` answer now, for the next start to show
    /// while it opens.
    void keepLaunchView();
    /// The kept answer to one of those while the vaults open at start, else nothing.
    std::optional<base::Json> launchAnswer(const std::string& method);
    void noteChange();
    void sendChanges();
    /// The test the calendar's queries put a note to: this device's hidden list and filter.
    std::function<bool(std::string_view)> calendarShows();
    /// The engine clock's present moment in local time, which typed dates count from.
    calendar::LocalMoment localNow() const;
    /// The date colours by the user's preference, counted from this device's first day.
    model::DateColors dateColors();
    /// The calendar's queries and this device's calendar settings; nothing for another method.
    std::optional<base::Json> dispatchCalendar(const std::string& method, const base::Json& args);
    /// The database views of notes; nothing for another method.
    std::optional<base::Json> dispatchDatabase(const std::string& method, const base::Json& args);

    std::string dataFolder_;
    std::string defaultVault_;
    platform::DiskFileSystem fs_;
    platform::HostSeam& host_;
    platform::EngineLoop loop_;
    std::unique_ptr<model::LocalStorage> storage_;
    /// Full-text search over the model, opened at the first search.
    std::unique_ptr<vault::SearchIndex> search_;
    std::unique_ptr<model::Outbox> outbox_;
    std::unique_ptr<model::Store> store_;
    /// The last database views asked for, until the model changes.
    std::unique_ptr<model::DatabaseViewCache> databaseViews_;
    std::unique_ptr<vault::Vaults> vaults_;
    ChangeSink changes_;
    FolderCheck folderCheck_;
    std::function<void(const std::string&)> log_;
    /// The calendar's preferences on this device, kept in storage_.
    std::unique_ptr<model::CalendarSettings> calendarSettings_;
    /// The day the date colours turn from, once read.
    std::optional<base::CalendarDate> firstRunDate_;
    bool stopped_ = false;
    // The last session's view, shown until the vaults have opened (empty from then on); guarded by
    // launchMutex_.
    std::mutex launchMutex_;
    std::shared_future<std::optional<base::Json>> launchView_;

    // The batch being gathered until the engine thread is free again.
    bool sendQueued_ = false;
    std::set<std::string> collections_;
    std::set<std::string> notes_;
    std::set<std::string> outside_;
    base::Json notifications_ = base::Json::array();
    bool statusChanged_ = false;
    std::optional<std::int64_t> guardSeen_;
};

} // namespace tamble::host
