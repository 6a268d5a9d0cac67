// Symbolic links inside a granted folder: what they lead to decides, not the path's text.
#include "host/asset_scheme.hpp"
#include "host/file_commands.hpp"
#include "host/fs_scope.hpp"
#include "host/vault_commands.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tamble::host;

namespace {

// Builds a vault, Notes, beside two folders that were never granted, NotesPrivate and outside, and
// fills it with links that stay inside or lead out. The vault is granted twice, by its own path
// and through the link NotesLink, in the scope for files and in the one for assets.
class ScopeLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary folder may itself lie behind a link. Starting from its real path lets the
        // expected asset path below be compared as text.
        root = QFileInfo(dir.path()).canonicalFilePath();
        vault = root + QStringLiteral("/Notes");
        write(vault + QStringLiteral("/real.md"), "# Real\n");
        QDir().mkpath(vault + QStringLiteral("/assets"));
        QDir().mkpath(vault + QStringLiteral("/.trash"));
        // The name begins with the vault's own name, so comparing paths as text without a
        // separator would take it for part of the vault.
        write(root + QStringLiteral("/NotesPrivate/secret.md"), "secret\n");
        write(root + QStringLiteral("/outside/secret.md"), "secret\n");
        QDir().mkpath(root + QStringLiteral("/outside/.trash"));
        link("/etc", vault + QStringLiteral("/assets/etc"));
        link("/etc/passwd", vault + QStringLiteral("/passwd.md"));
        // A relative target counts from the folder that holds the link: from Notes/assets, two
        // steps up is the root.
        link("../../NotesPrivate", vault + QStringLiteral("/assets/sibling"));
        link(root + QStringLiteral("/outside"), vault + QStringLiteral("/b"));
        link("b", vault + QStringLiteral("/a")); // a chain: a -> b -> outside
        // The target doesn't exist, so a write that followed this link would create a file outside
        // the vault.
        link(root + QStringLiteral("/outside/new.md"), vault + QStringLiteral("/dangling.md"));
        link(root + QStringLiteral("/outside/.trash"), vault + QStringLiteral("/.trash/linked"));
        link("real.md", vault + QStringLiteral("/inner.md"));
        link("Notes", root + QStringLiteral("/NotesLink"));
        // Points at itself, so following it never arrives at a file.
        link("loop", vault + QStringLiteral("/loop"));
        grantVault(scope, assets, vault);
        // The same vault by its other name: paths that begin with NotesLink have to work, and be
        // refused, just like those that begin with Notes.
        grantVault(scope, assets, root + QStringLiteral("/NotesLink"));
        registerFileCommands(commands, scope);
        registerVaultItemCommands(commands, scope);
    }

    // Creates missing parent folders too, which is how the vault folder itself comes to exist.
    static void write(const QString& path, const char* text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    static void link(const QString& target, const QString& at) {
        // symlink doesn't look at the target, so links to nothing and to themselves can be made.
        // The encoded names are temporaries that live until the call has returned.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
            << at.toStdString();
    }

    Answer call(const QString& command, const QJsonObject& args) {
        return commands.invoke(command,
                               QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
    }

    QTemporaryDir dir;
    QString root;
    QString vault;
    FsScope scope;
    FsScope assets;
    HostCommands commands;
};

} // namespace

// Each way out, tried through every command that takes a path.
TEST_F(ScopeLinks, a_link_out_of_the_vault_is_outside_for_every_command) {
    // Nearly all of these begin with a granted path as text, but following the links leads
    // elsewhere. With "..", assets/etc/../real.md shortens as text to assets/real.md inside the
    // vault, while the system enters /etc first and then goes to the parent of that folder.
    const QStringList waysOut = {
        vault + QStringLiteral("/assets/etc/passwd"),         // a linked folder
        vault + QStringLiteral("/assets/etc"),                // the linked folder itself
        vault + QStringLiteral("/passwd.md"),                 // a linked file
        vault + QStringLiteral("/a/secret.md"),               // a chain of links
        vault + QStringLiteral("/assets/sibling/secret.md"),  // a sibling whose name begins like the vault's
        vault + QStringLiteral("/assets/etc/../real.md"),     // ".." taken after the link, as the system does
        vault + QStringLiteral("/dangling.md"),               // a link to a file not made yet
        root + QStringLiteral("/NotesLink/assets/etc/hosts"), // through the vault reached by a link
        vault + QStringLiteral("/loop"),                      // a link to itself leads nowhere
    };
    // These need only a path. fs_exists is among them because it has to refuse as well: a plain
    // yes or no would tell about files outside.
    const QStringList fileCommands = {QStringLiteral("fs_read_text_file"), QStringLiteral("fs_read_file"),
                                      QStringLiteral("fs_stat"),           QStringLiteral("fs_exists"),
                                      QStringLiteral("fs_read_dir"),       QStringLiteral("fs_mkdir")};
    for (const QString& path : waysOut) {
        for (const QString& command : fileCommands) {
            Answer answer = call(command, {{"path", path}});
            ASSERT_TRUE(answer.error) << command.toStdString() << " " << path.toStdString();
            EXPECT_TRUE(answer.error->startsWith(QStringLiteral("forbidden path"))) << command.toStdString();
        }
        for (const QString& command :
             {QStringLiteral("fs_write_text_file"), QStringLiteral("fs_write_file")}) {
            // Writing to the path itself covers linked files, and writing below it covers new
            // files in linked folders.
            for (const QString& target : {path, path + QStringLiteral("/new.md")}) {
                // Carries both forms of content, so one set of arguments serves both write
                // commands.
                Answer answer = call(command, {{"path", target}, {"contents", "x"}, {"base64", "eA=="}});
                ASSERT_TRUE(answer.error) << command.toStdString() << " " << target.toStdString();
                EXPECT_TRUE(answer.error->startsWith(QStringLiteral("forbidden path")))
                    << command.toStdString();
            }
        }
        // These commands word their refusal differently from the file commands, and here the whole
        // text is fixed.
        for (const QString& command : {QStringLiteral("reveal_path"), QStringLiteral("trash_vault")}) {
            Answer answer = call(command, {{"path", path}});
            ASSERT_TRUE(answer.error) << command.toStdString();
            EXPECT_EQ(*answer.error, QStringLiteral("path is outside the vault")) << command.toStdString();
        }
        // The slashes are encoded as well, so the path travels as one piece and its ".." isn't
        // taken for a step within the URL.
        const QString url =
            QStringLiteral("asset://localhost/") + QString::fromUtf8(QUrl::toPercentEncoding(path));
        // Assets have their own scope object, so a refusal by the file commands says nothing about
        // this route.
        EXPECT_FALSE(assetPathFor(QUrl(url), assets)) << path.toStdString();
    }
    // Both ends of a rename have to be inside. Here the source is, but the target's folder is a
    // link to outside; the next rename turns that round.
    Answer moveOut = call(QStringLiteral("fs_rename"), {{"from", vault + QStringLiteral("/real.md")},
                                                        {"to", vault + QStringLiteral("/b/moved.md")}});
    EXPECT_TRUE(moveOut.error);
    Answer moveIn = call(QStringLiteral("fs_rename"), {{"from", vault + QStringLiteral("/a/secret.md")},
                                                       {"to", vault + QStringLiteral("/stolen.md")}});
    EXPECT_TRUE(moveIn.error);
    // The path lies in the vault's own trash but leads to a trash folder outside, whose contents
    // would be deleted.
    Answer emptyTrash =
        call(QStringLiteral("empty_trash_dir"), {{"path", vault + QStringLiteral("/.trash/linked")}});
    ASSERT_TRUE(emptyTrash.error);
    EXPECT_EQ(*emptyTrash.error, QStringLiteral("path is outside the vault"));

    // Nothing outside was touched.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/outside/new.md")));
    // An error alone could still come after the damage, so the files themselves are checked: the
    // rename into the vault left its source in place.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/outside/secret.md")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/outside/.trash")).isDir());
    // The refused move out of the vault must not have taken its source away either.
    EXPECT_TRUE(QFileInfo::exists(vault + QStringLiteral("/real.md")));
}

TEST_F(ScopeLinks, links_that_stay_inside_work_and_listings_show_links_out_as_neither_file_nor_folder) {
    // inner.md is a link to real.md beside it, so following it ends inside the vault and reading
    // is allowed.
    Answer inner = call(QStringLiteral("fs_read_text_file"), {{"path", vault + QStringLiteral("/inner.md")}});
    ASSERT_FALSE(inner.error) << inner.error->toStdString();
    EXPECT_EQ(inner.value, "# Real\n");
    Answer throughLinkedVault =
        call(QStringLiteral("fs_read_text_file"), {{"path", root + QStringLiteral("/NotesLink/real.md")}});
    ASSERT_FALSE(throughLinkedVault.error);
    EXPECT_EQ(throughLinkedVault.value, "# Real\n");
    const QString picture = vault + QStringLiteral("/assets/p.png");
    write(picture, "png");
    // Asked for through NotesLink, the picture comes back under Notes: the result is the resolved
    // path, not the one requested.
    EXPECT_EQ(assetPathFor(QUrl(QStringLiteral("asset://localhost/") +
                                QString::fromUtf8(QUrl::toPercentEncoding(
                                    root + QStringLiteral("/NotesLink/assets/p.png")))),
                           assets),
              picture);

    // Renaming a link moves the link, not what it points at.
    Answer rename = call(QStringLiteral("fs_rename"), {{"from", vault + QStringLiteral("/passwd.md")},
                                                       {"to", vault + QStringLiteral("/moved.md")}});
    // Reading passwd.md is refused because its target is outside, yet renaming it is allowed: a
    // rename acts on the link itself, and the folder that holds it is inside the vault.
    ASSERT_FALSE(rename.error) << rename.error->toStdString();
    // Had the rename followed the link, moved.md would not be a link now.
    EXPECT_TRUE(QFileInfo(vault + QStringLiteral("/moved.md")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/passwd")));

    Answer listing = call(QStringLiteral("fs_read_dir"), {{"path", vault + QStringLiteral("/assets")}});
    ASSERT_FALSE(listing.error);
    // The folder holds etc, sibling and p.png. The first two lead to real folders but must not be
    // shown as folders, or the caller would try to go into them; the picture is neither a folder
    // nor a link.
    for (const auto& item : listing.value) {
        const std::string name = item["name"].get<std::string>();
        const bool linkOut = name == "etc" || name == "sibling";
        EXPECT_EQ(item["isDirectory"].get<bool>(), !linkOut && name != "p.png") << name;
        EXPECT_EQ(item["isSymlink"].get<bool>(), linkOut) << name;
    }
}
