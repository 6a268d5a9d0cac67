#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

namespace tamble::host {

/// Severity of a log record; records below `Info` are dropped.
enum class LogLevel { Trace, Debug, Info, Warn, Error };

/// The host's one log sink: `tamble.log` in the log folder, one line per record, rotated
/// before a record would take it past the size limit, keeping three older files.
class LogFile {
  public:
    static constexpr std::int64_t kMaxBytes = 1'000'000;
    static constexpr int kRotatedKept = 3;

    /// A log in that folder; the clock is replaceable so tests can pin the time.
    explicit LogFile(QString folder, std::function<QDateTime()> clock = &QDateTime::currentDateTimeUtc);

    /// Writes one record. A failing write is swallowed: logging never fails its caller.
    void write(const QString& source, LogLevel level, const QString& message);

    /// The line a record becomes, with its final line break.
    QByteArray formatRecord(const QString& source, LogLevel level, const QString& message) const;

    QString folder() const { return folder_; }
    QString currentPath() const;

  private:
    void rotate();

    QString folder_;
    std::function<QDateTime()> clock_;
    std::mutex mutex_;
};

/// Routes Qt's own messages (warnings and worse) into the log instead of the console.
void installQtMessageRouting(LogFile* log);

} // namespace tamble::host
