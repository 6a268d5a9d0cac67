/*
 * Appends records to one file and moves it aside when the next record would make it too large. The
 * file is opened anew for each record, so no handle has to follow a rotation. One mutex covers the
 * size check, the rotation and the append, which keeps threads from rotating twice or writing
 * between these steps. Qt's messages enter through a plain function that finds the log by a global
 * pointer.
 */
#include "host/log_file.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tamble::host {

namespace {

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Trace:
        return "TRACE";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    return "INFO";
}

// Not owned: the log must outlive the routing, and while this is null Qt's messages are dropped.
LogFile* routedLog = nullptr;

void routeQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (routedLog == nullptr) {
        return;
    }
    switch (type) {
    case QtDebugMsg:
        routedLog->write(QStringLiteral("qt"), LogLevel::Debug, message);
        break;
    case QtInfoMsg:
        routedLog->write(QStringLiteral("qt"), LogLevel::Info, message);
        break;
    case QtWarningMsg:
        routedLog->write(QStringLiteral("qt"), LogLevel::Warn, message);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        routedLog->write(QStringLiteral("qt"), LogLevel::Error, message);
        break;
    }
}

} // namespace

LogFile::LogFile(QString folder, std::function<QDateTime()> clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

QString LogFile::currentPath() const {
    return folder_ + QStringLiteral("/tamble.log");
}

QByteArray LogFile::formatRecord(const QString& source, LogLevel level, const QString& message) const {
    QDateTime now = clock_().toUTC();
    // All five places are filled in a single call, so a "%1" inside a message stays as text.
    QString line =
        QStringLiteral("[%1][%2][%3][%4] %5\n")
            .arg(now.toString(QStringLiteral("yyyy-MM-dd")), now.toString(QStringLiteral("HH:mm:ss")), source,
                 QString::fromLatin1(levelName(level)), message);
    return line.toUtf8();
}

void LogFile::write(const QString& source, LogLevel level, const QString& message) {
    // Relies on the severities being declared in rising order.
    if (level < LogLevel::Info) {
        return;
    }
    QByteArray record = formatRecord(source, level, message);
    std::lock_guard lock(mutex_);
    QFileInfo current(currentPath());
    // With 999,950 bytes present, a 60-byte record rotates first and a 50-byte one still fits. An
    // empty file is not rotated, so a record above the limit is written anyway.
    if (current.exists() && current.size() > 0 && current.size() + record.size() > kMaxBytes) {
        rotate();
    }
    QFile file(currentPath());
    // The folder is made only when the file cannot be opened, not on every record.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        (QDir().mkpath(folder_) && file.open(QIODevice::WriteOnly | QIODevice::Append))) {
        file.write(record);
    }
}

// Runs with the mutex already held by the caller; locking it again here would deadlock.
void LogFile::rotate() {
    QDir dir(folder_);
    QStringList rotated =
        dir.entryList({QStringLiteral("tamble_*.log")}, QDir::Files, QDir::Name); // oldest first by name
    // Trims to two older files, because the rename below adds the third.
    while (rotated.size() >= kRotatedKept) {
        dir.remove(rotated.takeFirst());
    }
    // Millisecond names sort by age; bump the time when two rotations share a moment.
    QDateTime stamp = clock_().toUTC();
    QString name;
    do {
        name = QStringLiteral("tamble_%1.log").arg(stamp.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")));
        stamp = stamp.addMSecs(1);
    } while (dir.exists(name));
    // The next append then creates a new current file.
    dir.rename(QStringLiteral("tamble.log"), name);
}

void installQtMessageRouting(LogFile* log) {
    routedLog = log;
    qInstallMessageHandler(&routeQtMessage);
}

} // namespace tamble::host
