/*
 * Checks the format of log records and the rotation of the log file, in a new temporary folder
 * each time. The log takes its time from a function passed in, so stamps are predictable and a
 * test can move the clock. Helpers fill the file or size a message to the byte, which puts a write
 * exactly on or just past the limit.
 */
#include "host/log_file.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tamble::host;

namespace {

QDateTime fixedMoment() {
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
}

// Writes past the LogFile, so the file has a known size before the first record.
void fillLog(const QString& path, qsizetype bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(bytes, 'x'));
}

// A message that makes the whole record line exactly `bytes` long.
QString messageForRecordOf(const LogFile& log, qsizetype bytes) {
    // An empty message leaves only the stamps, target, level and line end. With the fixed clock
    // that is 38 bytes, so a record of 2,000 bytes needs 1,962 letters of one byte each.
    qsizetype overhead = log.formatRecord(QStringLiteral("tamble"), LogLevel::Info, QString()).size();
    return QString(bytes - overhead, u'm');
}

QStringList rotatedFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("tamble_*.log")}, QDir::Files, QDir::Name);
}

} // namespace

TEST(LogFile, writes_one_bracketed_line_per_record_and_drops_debug) {
    QTemporaryDir dir;
    LogFile log(dir.path(), fixedMoment);
    log.write(QStringLiteral("tamble"), LogLevel::Info, QStringLiteral("tamble 0.2.16 started"));
    log.write(QStringLiteral("tamble"), LogLevel::Debug, QStringLiteral("dropped"));
    log.write(QStringLiteral("tamble"), LogLevel::Trace, QStringLiteral("dropped too"));
    log.write(QStringLiteral("webview"), LogLevel::Error, QStringLiteral("[local] write failed"));
    QFile file(log.currentPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the whole file also shows that the debug and trace records left no line behind.
    EXPECT_EQ(file.readAll(), "[2026-03-04][05:06:07][tamble][INFO] tamble 0.2.16 started\n"
                              "[2026-03-04][05:06:07][webview][ERROR] [local] write failed\n");
}

TEST(LogFile, rotates_only_when_the_next_record_would_pass_the_limit) {
    // The limit is 1,000,000 bytes: 999,000 + 2,000 passes it and rotates, while 999,000 + 1,000
    // only reaches it.
    struct Case {
        qsizetype existing;
        qsizetype record;
        bool rotates;
    } cases[] = {
        {999'000, 2'000, true},
        {999'000, 1'000, false}, // lands exactly on the limit, which is not past it
        {0, 1'200'000, false},   // an empty file is never rotated, however large the record
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        LogFile log(dir.path(), fixedMoment);
        fillLog(log.currentPath(), c.existing);
        log.write(QStringLiteral("tamble"), LogLevel::Info, messageForRecordOf(log, c.record));
        EXPECT_EQ(rotatedFiles(dir.path()).size(), c.rotates ? 1 : 0) << c.existing << " + " << c.record;
        // After a rotation the current file holds the new record alone; otherwise the record is
        // added to what was there.
        EXPECT_EQ(QFileInfo(log.currentPath()).size(), c.rotates ? c.record : c.existing + c.record);
    }
}

TEST(LogFile, keeps_three_rotated_files_dropping_the_oldest) {
    QTemporaryDir dir;
    QDateTime now = fixedMoment();
    // The clock refers to the local variable, so advancing now below moves the log's time as well.
    LogFile log(dir.path(), [&now] { return now; });
    // One such record fits, but two make 1,200,000 bytes, so each write after the first has to
    // rotate.
    const QString big = messageForRecordOf(log, 600'000);
    QStringList firstRotations;
    for (int rotation = 0; rotation <= 5; ++rotation) {
        log.write(QStringLiteral("tamble"), LogLevel::Info, big);
        now = now.addSecs(1);
        // Four records have made three rotations by now: the set is full and nothing has been
        // dropped yet.
        if (rotation == 3) {
            firstRotations = rotatedFiles(dir.path());
        }
    }
    // Six big records: the first fills the file, each later one rotates first.
    const QStringList rotated = rotatedFiles(dir.path());
    EXPECT_EQ(rotated.size(), 3);
    EXPECT_TRUE(QFile::exists(log.currentPath()));
    ASSERT_EQ(firstRotations.size(), 3);
    EXPECT_FALSE(rotated.contains(firstRotations.first())) << "the oldest rotated file must go first";
    // Three rotated files and the current one, with nothing else left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}
