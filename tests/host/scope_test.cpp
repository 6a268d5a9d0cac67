/*
 * Checks the path rules that decide which files the host may touch, from the bare rule set up to
 * the commands that apply it. FsScope is tested on plain path strings, with no files behind them.
 * GrantStore is tested by making grants through one scope and restoring them into a second, fresh
 * one, which plays the next run of the program. The last test sends JSON commands through
 * HostCommands and then looks at the disk.
 */
#include "host/file_commands.hpp"
#include "host/fs_scope.hpp"
#include "host/grant_store.hpp"
#include "host/vault_commands.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tamble::host;

// A name that starts with a dot needs its own grant: Notes covers a/b.md but not .git/config, and
// .tamble is reached through the second grant. Parent steps are resolved before comparing, so
// a/../b.md becomes b.md and stays inside, while a/../../Other becomes /Users/x/Other and falls
// outside. Whole path parts are compared, hence NotesAndMore does not match Notes.
TEST(FsScope, granted_folder_covers_subtree_but_not_hidden_names) {
    FsScope scope;
    scope.allowSubtree(QStringLiteral("/Users/x/Notes"));
    scope.allowSubtree(QStringLiteral("/Users/x/Notes/.tamble"));
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"/Users/x/Notes", true},
        {"/Users/x/Notes/a/b.md", true},
        {"/Users/x/Notes/.tamble/index.json", true},
        {"/Users/x/Notes/a/.hidden.md", false},
        {"/Users/x/Notes/.git/config", false},
        {"/Users/x/Notes/../Other/a.md", false},
        {"/Users/x/Notes/a/../../Other", false},
        {"/Users/x/Notes/a/../b.md", true},
        {"/Users/x/NotesAndMore/a.md", false},
        {"relative/a.md", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scope.contains(QString::fromUtf8(c.path)), c.inside) << c.path;
    }
}

TEST(FsScope, forbidden_wins_and_covers_hidden_names_below_it) {
    FsScope scope;
    scope.allowSubtree(QStringLiteral("/data"));
    scope.allowSubtree(QStringLiteral("/data/.keep"));
    scope.forbidPath(QStringLiteral("/data/.persisted-scope"));
    scope.forbidSubtree(QStringLiteral("/data/secret"));
    // Allowed after its parent was forbidden, so the last check shows that a later and more
    // specific grant does not reopen a forbidden subtree.
    scope.allowSubtree(QStringLiteral("/data/secret/.inner"));
    EXPECT_TRUE(scope.contains(QStringLiteral("/data/a.txt")));
    EXPECT_FALSE(scope.contains(QStringLiteral("/data/.persisted-scope")));
    EXPECT_FALSE(scope.contains(QStringLiteral("/data/secret/a.txt")));
    EXPECT_FALSE(scope.contains(QStringLiteral("/data/secret/.inner/a.txt")));
}

// The first refused path would match if the whole name were read as a pattern, with [draft] taking
// the single letter d and ? taking X. The second would match if just the brackets were taken
// literally and the star still stood for any text.
TEST(FsScope, folder_names_with_glob_characters_are_literal) {
    FsScope scope;
    scope.allowSubtree(QStringLiteral("/v/[draft] *notes?"));
    EXPECT_TRUE(scope.contains(QStringLiteral("/v/[draft] *notes?/a.md")));
    EXPECT_FALSE(scope.contains(QStringLiteral("/v/d notesX/a.md")));
    EXPECT_FALSE(scope.contains(QStringLiteral("/v/[draft] anything notes!/a.md")));
}

TEST(GrantStore, grants_survive_a_restart_and_base_folders_are_not_written) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/data/.persisted-scope");
    const QString vault = dir.path() + QStringLiteral("/Notes");
    {
        FsScope scope;
        // Allowed before the store is bound to the scope, so it counts as a base folder and not as
        // a grant to save.
        scope.allowSubtree(dir.path() + QStringLiteral("/data"));
        GrantStore store(file, scope);
        store.restore();
        FsScope assets;
        HostCommands commands;
        AppFolders folders;
        ChosenFolders chosen(vault);
        registerVaultCommands(commands, folders, scope, assets, chosen);
        ASSERT_FALSE(
            commands.invoke(QStringLiteral("allow_vault"), QStringLiteral("{\"path\":\"%1\"}").arg(vault))
                .error);
        EXPECT_TRUE(assets.contains(vault + QStringLiteral("/pic.png")));
    }
    // The store and its scope ended with the block above, so the file is all that carries the
    // grant over.
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("allowed_paths"));
    EXPECT_TRUE(text.contains("forbidden_patterns"));
    EXPECT_FALSE(text.contains("/data\"")) << "the application's own folders are not grants";

    FsScope next;
    // Has to be refused before restoring, or the checks below would pass without the file being
    // read.
    EXPECT_FALSE(next.contains(vault + QStringLiteral("/a/b.md")));
    GrantStore store(file, next);
    store.restore();
    EXPECT_TRUE(next.contains(vault + QStringLiteral("/a/b.md")));
    EXPECT_TRUE(next.contains(vault + QStringLiteral("/.tamble/index.json")));
    EXPECT_TRUE(next.contains(vault + QStringLiteral("/.trash/old.md")));
    EXPECT_FALSE(next.contains(vault + QStringLiteral("/a/.hidden.md")));
}

TEST(GrantStore, unreadable_file_counts_as_empty_and_is_written_anew) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/.persisted-scope");
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{not json");
    }
    FsScope scope;
    GrantStore store(file, scope);
    store.restore();
    EXPECT_TRUE(scope.allowedPatterns().isEmpty());
    scope.allowSubtree(QStringLiteral("/v"));
    FsScope next;
    // The first store is still alive here, so the grant must be on disk once allowSubtree has
    // returned; saving at destruction would be too late.
    GrantStore reread(file, next);
    reread.restore();
    EXPECT_TRUE(next.contains(QStringLiteral("/v/a.md")));
}

TEST(FileCommands, refuse_removal_and_paths_outside_the_scope) {
    QTemporaryDir dir;
    const QString inside = dir.path() + QStringLiteral("/vault");
    QDir().mkpath(inside);
    {
        QFile note(inside + QStringLiteral("/a.md"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("# A\n");
        QFile secret(dir.path() + QStringLiteral("/secret.txt"));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("no");
    }
    FsScope scope;
    scope.allowSubtree(inside);
    HostCommands commands;
    registerFileCommands(commands, scope);
    // Puts the path into the JSON text as it is, so it must hold no quote or backslash.
    auto call = [&](const char* name, const QString& path) {
        return commands.invoke(QString::fromLatin1(name), QStringLiteral("{\"path\":\"%1\"}").arg(path));
    };

    Answer read = call("fs_read_text_file", inside + QStringLiteral("/a.md"));
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.value, "# A\n");

    // The second path starts with the granted folder and leaves it through a parent step, which a
    // plain prefix comparison would let in.
    for (const QString& outside :
         {dir.path() + QStringLiteral("/secret.txt"), inside + QStringLiteral("/../secret.txt")}) {
        Answer refused = call("fs_read_text_file", outside);
        ASSERT_TRUE(refused.error) << outside.toStdString();
        EXPECT_TRUE(refused.error->startsWith(QStringLiteral("forbidden path")));
    }
    // The note lies inside the scope, so this refusal comes from the command and not from the
    // path.
    Answer removal = call("fs_remove", inside + QStringLiteral("/a.md"));
    ASSERT_TRUE(removal.error);
    EXPECT_EQ(*removal.error, QStringLiteral("remove is not permitted"));
    EXPECT_TRUE(QFile::exists(inside + QStringLiteral("/a.md")));

    Answer unknown = call("fs_shred", inside);
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(*unknown.error, QStringLiteral("command fs_shred not found"));

    Answer write = commands.invoke(
        QStringLiteral("fs_write_text_file"),
        QStringLiteral("{\"path\":\"%1\",\"contents\":\"x\"}").arg(dir.path() + QStringLiteral("/new.txt")));
    ASSERT_TRUE(write.error);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/new.txt")));
}
