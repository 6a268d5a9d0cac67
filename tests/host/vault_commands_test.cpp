/*
 * Runs the vault, trash and log commands through HostCommands against real folders in a temporary
 * directory, and checks both the answers and what is left on disk. ChosenFolders holds what the
 * person picked, and allow_vault turns such a folder into grants in two scopes: one that file
 * commands consult and one for assets. A folder must therefore be chosen before it can be allowed,
 * and allowed before the trash commands accept paths in it. The later tests build their own setup
 * to check saved grants, the default vault and the log tail.
 */
#include "host/grant_store.hpp"
#include "host/vault_commands.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tamble::host;

namespace {

class VaultCommands : public ::testing::Test {
  protected:
    // Lays out the cases the tests need: v has a real .trash folder, a .Trash that differs in case
    // and a plain subfolder; in w the name .trash belongs to a file; outside has a .trash but is
    // never chosen. Both folders are chosen before allow_vault is called, which would refuse them
    // otherwise.
    void SetUp() override {
        root = dir.path();
        // The system trash is looked up under the data home; keep it inside the test folder.
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/share")).toUtf8());
        QDir().mkpath(root + QStringLiteral("/v/.trash/old"));
        QDir().mkpath(root + QStringLiteral("/v/.Trash"));
        QDir().mkpath(root + QStringLiteral("/v/sub"));
        touch(root + QStringLiteral("/v/file.md"));
        touch(root + QStringLiteral("/w/.trash"));
        QDir().mkpath(root + QStringLiteral("/outside/.trash"));
        chosen.choose(root + QStringLiteral("/v"));
        chosen.choose(root + QStringLiteral("/w"));
        registerVaultCommands(commands, folders, scope, assets, chosen);
        registerVaultItemCommands(commands, scope);
        ASSERT_FALSE(call("allow_vault", root + QStringLiteral("/v")).error);
        ASSERT_FALSE(call("allow_vault", root + QStringLiteral("/w")).error);
    }

    // Creates missing parent folders as well, which is how w comes to exist.
    static void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    Answer call(const char* command, const QString& path) {
        return commands.invoke(QString::fromLatin1(command), QStringLiteral("{\"path\":\"%1\"}").arg(path));
    }

    // Gives success a text of its own, so a table can list expected errors and successes in one
    // column.
    QString errorOf(const char* command, const QString& path) {
        Answer answer = call(command, path);
        return answer.error ? *answer.error : QStringLiteral("<ok>");
    }

    QTemporaryDir dir;
    QString root;
    AppFolders folders;
    FsScope scope;
    FsScope assets;
    ChosenFolders chosen{QString()};
    // Declared last and so destroyed first, before the folders and scopes its commands were
    // registered with.
    HostCommands commands;
};

} // namespace

TEST_F(VaultCommands, empty_trash_dir_checks_scope_then_kind_then_name) {
    // A hidden folder is inside the scope only where a grant names it; name this one so the
    // name check is reached. File names are case-sensitive here, so ".trash" does not cover it.
    scope.allowSubtree(root + QStringLiteral("/v/.Trash"));
    // The folder in outside is real, so nothing but the scope can refuse it. No .trash exists in
    // v/sub, and the answer is still about the scope, so that check comes before any look at the
    // disk. The successful row stands last because it takes the folder away.
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"/outside/.trash", "path is outside the vault"},
        {"/v/sub/.trash", "path is outside the vault"}, // hidden and never granted
        {"/w/.trash", "not a folder"},
        {"/v/.Trash", "not a .trash folder"},
        {"/v/.trash", "<ok>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf("empty_trash_dir", root + QString::fromUtf8(c.path)), QString::fromUtf8(c.error))
            << c.path;
    }
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/v/.trash")));
    // The folder is moved as a whole, with its contents, into the files folder of the system trash
    // instead of being deleted.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/share/Trash/files/.trash/old")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/w/.trash")).isFile());
}

TEST_F(VaultCommands, trash_vault_moves_only_folders_inside_the_scope) {
    // The file lies inside the scope, so it passes that check and is refused for its kind. Each
    // refusal is followed by a look at the disk to show that nothing was moved.
    EXPECT_EQ(errorOf("trash_vault", root + QStringLiteral("/v/file.md")), QStringLiteral("not a folder"));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/v/file.md")));
    EXPECT_EQ(errorOf("trash_vault", root + QStringLiteral("/outside")),
              QStringLiteral("path is outside the vault"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/outside")));
    touch(root + QStringLiteral("/v/sub/note.md"));
    EXPECT_EQ(errorOf("trash_vault", root + QStringLiteral("/v/sub")), QStringLiteral("<ok>"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/v/sub")));
    // Recoverable: the folder sits in the user's trash with its contents.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/share/Trash/files/sub/note.md")));
}

// None of these files exists, so the command decides by path alone. The name ".icloud" is refused
// because nothing stands between the leading dot and the ending.
TEST_F(VaultCommands, allow_vault_file_grants_only_placeholders_inside_open_folders) {
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"/v/.Trip.md.icloud", "<ok>"},
        {"/v/Trip.md", "only an iCloud placeholder (.Name.icloud) can be granted"},
        {"/v/.icloud", "only an iCloud placeholder (.Name.icloud) can be granted"},
        {"/elsewhere/.Trip.md.icloud", "outside every open folder"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf("allow_vault_file", root + QString::fromUtf8(c.path)), QString::fromUtf8(c.error))
            << c.path;
    }
    EXPECT_EQ(errorOf("allow_vault_file", QStringLiteral("/")), QStringLiteral("not a file path"));
    EXPECT_TRUE(scope.contains(root + QStringLiteral("/v/.Trip.md.icloud")));
    // The grant covers that one file and does not open other placeholders beside it.
    EXPECT_FALSE(scope.contains(root + QStringLiteral("/v/.Other.md.icloud")));
}

TEST_F(VaultCommands, allow_vault_grants_metadata_and_trash_but_not_other_hidden_files) {
    EXPECT_TRUE(scope.contains(root + QStringLiteral("/v/a/b.md")));
    EXPECT_TRUE(scope.contains(root + QStringLiteral("/v/.tamble/index.json")));
    EXPECT_TRUE(scope.contains(root + QStringLiteral("/v/.trash/old.md")));
    EXPECT_FALSE(scope.contains(root + QStringLiteral("/v/a/.hidden.md")));
    EXPECT_EQ(errorOf("reveal_path", root + QStringLiteral("/outside")),
              QStringLiteral("path is outside the vault"));
    // The folder is granted, so this error is about the platform and not about the path.
    EXPECT_EQ(errorOf("show_in_files", root + QStringLiteral("/v")),
              QStringLiteral("no Files app on this platform"));
}

TEST(AllowVault, grants_only_folders_the_person_chose_and_never_widens_the_saved_grants) {
    QTemporaryDir dir;
    // The temporary folder may itself be reached through a link. With the resolved path, the names
    // compared below are the same whether or not a command resolves links.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    for (const char* folder : {"/Documents/tamble", "/Picked/sub", "/PickedMore", "/outside"}) {
        QDir().mkpath(root + QString::fromUtf8(folder));
    }
    ASSERT_EQ(::symlink(QFile::encodeName(root + QStringLiteral("/outside")).constData(),
                        QFile::encodeName(root + QStringLiteral("/Picked/out")).constData()),
              0);
    const QString grantsFile = root + QStringLiteral("/data/.persisted-scope");
    FsScope scope;
    FsScope assets;
    GrantStore grants(grantsFile, scope);
    // No file exists yet, so the store starts empty. It is bound before any grant is made, so that
    // what is granted below reaches the file.
    grants.restore();
    ChosenFolders chosen(root + QStringLiteral("/Documents/tamble"));
    chosen.choose(root + QStringLiteral("/Picked"));
    HostCommands commands;
    AppFolders folders;
    registerVaultCommands(commands, folders, scope, assets, chosen);
    auto allow = [&](const QString& path) {
        Answer answer =
            commands.invoke(QStringLiteral("allow_vault"), QStringLiteral("{\"path\":\"%1\"}").arg(path));
        return answer.error ? *answer.error : QStringLiteral("<ok>");
    };
    struct Case {
        QString path;
        bool granted;
    } cases[] = {
        {QStringLiteral("/"), false},
        {QStringLiteral("/etc"), false},
        {root + QStringLiteral("/outside"), false},
        {root + QStringLiteral("/Picked/../outside"), false},
        {root + QStringLiteral("/Picked/out"), false}, // a link inside the chosen folder leads out
        {root + QStringLiteral("/PickedMore"), false}, // the chosen folder's name is only a prefix
        {root + QStringLiteral("/Picked"), true},
        {root + QStringLiteral("/Picked/sub"), true},
        {root + QStringLiteral("/Documents/tamble"), true},
    };
    for (const Case& c : cases) {
        const QString error = allow(c.path);
        if (c.granted) {
            EXPECT_EQ(error, QStringLiteral("<ok>")) << c.path.toStdString();
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("is not a folder you chose")))
                << c.path.toStdString() << ": " << error.toStdString();
            // An error message does not prove that nothing changed, so both scopes are asked as
            // well.
            EXPECT_FALSE(scope.contains(c.path + QStringLiteral("/x.md"))) << c.path.toStdString();
            EXPECT_FALSE(assets.contains(c.path + QStringLiteral("/x.png"))) << c.path.toStdString();
        }
    }
    QFile saved(grantsFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("outside")));
    // This is the pattern that a grant of the root folder would leave; it would cover the whole
    // disk.
    EXPECT_FALSE(text.contains(QStringLiteral("\"/**\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("/etc")));

    // The next run knows the granted folders as chosen, but not their metadata folders.
    FsScope next;
    GrantStore reread(grantsFile, next);
    reread.restore();
    // Works from the patterns read back from the file, so what was chosen in one run can be
    // recognised in the next.
    const QStringList remembered = foldersGrantedIn(reread.grantedPatterns());
    EXPECT_TRUE(remembered.contains(root + QStringLiteral("/Picked")));
    EXPECT_TRUE(remembered.contains(root + QStringLiteral("/Picked/sub")));
    EXPECT_FALSE(remembered.contains(root + QStringLiteral("/Picked/.tamble")));
    EXPECT_FALSE(remembered.contains(root + QStringLiteral("/outside")));
}

TEST(EnsureDefaultVault, creates_documents_tamble_once) {
    QTemporaryDir dir;
    AppFolders folders;
    folders.documents = dir.path() + QStringLiteral("/Documents");
    FsScope scope;
    FsScope assets;
    // The braces matter: with QString() inside the parentheses, the line would declare a function
    // instead of an object.
    ChosenFolders chosen(QString{});
    HostCommands commands;
    registerVaultCommands(commands, folders, scope, assets, chosen);
    Answer first = commands.invoke(QStringLiteral("ensure_default_vault"), {});
    // The second call finds the folder already there and must give the same path, not an error.
    // The first call also had to create the missing Documents folder above it.
    Answer second = commands.invoke(QStringLiteral("ensure_default_vault"), {});
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.value, (dir.path() + QStringLiteral("/Documents/tamble")).toStdString());
    EXPECT_EQ(second.value, first.value);
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Documents/tamble")).isDir());
    EXPECT_FALSE(scope.contains(dir.path() + QStringLiteral("/Documents/tamble/a.md")))
        << "it grants nothing";

    // Changed after registration and still has an effect, so the command has to read the folder
    // when it is called, not when it is registered.
    folders.documents.clear();
    EXPECT_EQ(*commands.invoke(QStringLiteral("ensure_default_vault"), {}).error,
              QStringLiteral("unknown path"));
}

TEST(ReadLogTail, answers_empty_without_a_log_and_the_last_200000_bytes_of_a_big_one) {
    QTemporaryDir dir;
    AppFolders folders;
    folders.log = dir.path();
    HostCommands commands;
    registerLogCommands(commands, folders);
    // The folder exists but holds no log, which counts as an empty text and not as a failure.
    Answer empty = commands.invoke(QStringLiteral("read_log_tail"), {});
    ASSERT_FALSE(empty.error);
    EXPECT_EQ(empty.value, "");

    QFile log(dir.path() + QStringLiteral("/tamble.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // 999,999 bytes of "é" (two bytes each) after one ASCII byte: the tail starts mid-character.
    log.write("a");
    // Makes the file exactly 1,000,000 bytes: 1 + 2 × 499,999 + 1. The tail starts at offset
    // 800,000; each two-byte character starts at an odd offset, so an even one falls on a second
    // byte.
    log.write(QByteArray("\xc3\xa9").repeated(499'999));
    log.write("\n");
    log.close();
    Answer tail = commands.invoke(QStringLiteral("read_log_tail"), {});
    ASSERT_FALSE(tail.error);
    QString text = QString::fromStdString(tail.value.get<std::string>());
    // The tail holds one cut byte, 99,999 whole characters and the newline: 1 + 199,998 + 1 =
    // 200,000. Replacing the cut byte, which is not valid UTF-8 alone, by three bytes adds two.
    EXPECT_EQ(text.toUtf8().size(), 200'000 + 2) << "one cut byte becomes a three-byte replacement character";
    EXPECT_EQ(text.front(), QChar(0xFFFD));
    EXPECT_TRUE(text.endsWith(QStringLiteral("é\n")));
}
