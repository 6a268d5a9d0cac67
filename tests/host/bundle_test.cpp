/*
 * Packs small texts with zlib into the table that a Bundle reads, then asks the Bundle for paths
 * and checks which file answers, its expanded bytes, its media type and the policy tag put into
 * HTML. Two further tests need no bundle: one looks for the expected directives in the policy
 * text, the other checks what becomes of a navigation, given its URL and whether it is in the main
 * frame.
 */
#include "host/bundle.hpp"
#include "host/content_policy.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace tamble::host;

namespace {

// A bundle built in the test from plain texts, packed the way the build packs the real one.
class TestBundle {
  public:
    // Works in two passes: the table stores raw pointers into the paths and packed bytes, so it is
    // filled only once both vectors have stopped growing.
    explicit TestBundle(std::initializer_list<std::pair<std::string, std::string>> files) : sources_(files) {
        for (const auto& [path, text] : sources_) {
            // The size starts as zlib's worst case for this input; compress2 overwrites it with
            // the length really used, and the buffer is then cut to that.
            uLongf size = compressBound(static_cast<uLong>(text.size()));
            std::vector<unsigned char> packed(size);
            compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 9);
            packed.resize(size);
            packed_.push_back(std::move(packed));
        }
        for (std::size_t idx = 0; idx < sources_.size(); ++idx) {
            // The last field is the length before packing, which a zlib stream does not carry
            // itself.
            table_.push_back({sources_[idx].first.c_str(), packed_[idx].data(), packed_[idx].size(),
                              sources_[idx].second.size()});
        }
    }
    // Lends pointers into this object, so it must outlive every use of the returned value.
    EmbeddedFiles files() const { return {table_.data(), table_.size()}; }

  private:
    // Owns the path text that the table points to. A copy of this object would carry a table still
    // pointing into the first one.
    std::vector<std::pair<std::string, std::string>> sources_;
    std::vector<std::vector<unsigned char>> packed_;
    std::vector<EmbeddedFile> table_;
};

QString servedPath(const Bundle& bundle, const char* request) {
    auto file = bundle.lookup(request);
    return file ? file->path : QStringLiteral("<none>");
}

} // namespace

TEST(Bundle, looks_up_path_then_html_then_index_then_root_index) {
    TestBundle all({{"index.html", "<html><head></head>root</html>"},
                    {"login.html", "<html><head></head>login</html>"},
                    {"login/index.html", "<html><head></head>login folder</html>"},
                    {"assets/app.js", "console.log(1)"},
                    {"caf\xc3\xa9.txt", "accented"}});
    TestBundle noLoginFile({{"index.html", "<html><head></head>root</html>"},
                            {"login/index.html", "<html><head></head>login folder</html>"}});
    TestBundle onlyIndex({{"index.html", "<html><head></head>root</html>"}});
    Bundle withAll(all.files(), QStringLiteral("default-src 'self'"));
    Bundle withFolder(noLoginFile.files(), QStringLiteral("default-src 'self'"));
    Bundle bare(onlyIndex.files(), QStringLiteral("default-src 'self'"));

    struct Case {
        const Bundle* bundle;
        const char* request;
        const char* expected;
    } cases[] = {
        {&withAll, "/login", "login.html"},
        {&withFolder, "/login", "login/index.html"},
        {&bare, "/login", "index.html"},
        {&withAll, "/", "index.html"},
        {&withAll, "", "index.html"},
        {&withAll, "/assets/app.js", "assets/app.js"},
        {&withAll, "/caf%C3%A9.txt", "café.txt"},
        // Invalid UTF-8 decodes to replacement characters and falls back to the index.
        {&withAll, "/caf%E9.txt", "index.html"},
        {&withAll, "/missing/deep/path", "index.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(servedPath(*c.bundle, c.request), QString::fromUtf8(c.expected)) << c.request;
    }
}

TEST(Bundle, serves_expanded_bytes_with_media_type) {
    TestBundle files({{"index.html", "<!doctype html><html><head><title>t</title></head></html>"},
                      {"assets/app.js", std::string(5000, 'x')},
                      {"assets/app.css", "body{}"}});
    Bundle bundle(files.files(), QStringLiteral("default-src 'self'"));
    auto script = bundle.lookup("/assets/app.js");
    ASSERT_TRUE(script);
    // Five thousand equal bytes pack to far fewer, so this only holds if the body was expanded to
    // its full length.
    EXPECT_EQ(script->body, QByteArray(5000, 'x'));
    EXPECT_EQ(script->mediaType, "text/javascript; charset=utf-8");
    EXPECT_EQ(bundle.lookup("/assets/app.css")->mediaType, "text/css; charset=utf-8");
    EXPECT_EQ(bundle.lookup("/index.html")->mediaType, "text/html; charset=utf-8");
    // The upper-case suffix shows that case is ignored; an unknown suffix gets the general binary
    // type.
    EXPECT_EQ(Bundle::mediaTypeFor(QStringLiteral("font.WOFF2")), "font/woff2");
    EXPECT_EQ(Bundle::mediaTypeFor(QStringLiteral("blob.bin")), "application/octet-stream");
}

TEST(Bundle, every_html_document_carries_the_policy_first_in_head) {
    // Covers a head with a script, a head followed by a line break, a page with no head, and a
    // script that merely contains the text of a head tag.
    TestBundle files(
        {{"index.html", "<!doctype html><html lang=\"en\"><head><script src=x></script></head></html>"},
         {"login/index.html", "<html><head>\n<title>x</title></head></html>"},
         {"bare.html", "<p>no head</p>"},
         {"assets/app.js", "const html = '<head>';"}});
    const QString policy = contentSecurityPolicy();
    Bundle bundle(files.files(), policy);
    // Escaping keeps a double quote in the policy from ending the content attribute; the single
    // quotes around words like 'self' stay as they are.
    const QByteArray tag =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy.toHtmlEscaped().toUtf8() + "\">";
    // The last path matches no file and falls back to the root index, which must carry the tag as
    // well.
    for (const char* request : {"/", "/login", "/bare", "/nothing-here"}) {
        auto file = bundle.lookup(request);
        ASSERT_TRUE(file) << request;
        // Exactly one: a missing tag and a doubled one both fail.
        EXPECT_EQ(file->body.count(tag), 1) << request;
        // A policy in a meta tag does not govern what comes before it, so it must precede the
        // first script. A page without a script gives -1 and passes.
        qsizetype script = file->body.indexOf("<script");
        EXPECT_TRUE(script < 0 || file->body.indexOf(tag) < script) << request;
    }
    EXPECT_FALSE(bundle.lookup("/assets/app.js")->body.contains("Content-Security-Policy"));
}

TEST(ContentPolicy, names_every_directive_with_its_sources) {
    const QString policy = contentSecurityPolicy();
    // Each entry is searched for as a whole piece of text: the order of sources within a directive
    // matters, the order of directives does not.
    for (const char* directive :
         {"default-src 'self'", "base-uri 'self'", "script-src 'self' 'wasm-unsafe-eval'",
          "style-src 'self' 'unsafe-inline'",
          "font-src 'self' data:", "frame-src 'self' blob:", "worker-src 'self' blob:", "object-src 'none'",
          "img-src 'self' data: blob: asset: http://asset.localhost",
          "media-src 'self' blob: asset: http://asset.localhost",
          "connect-src 'self' blob: asset: http://asset.localhost ipc: http://ipc.localhost"}) {
        EXPECT_TRUE(policy.contains(QLatin1String(directive))) << directive;
    }
    EXPECT_FALSE(policy.contains(u'@')) << "an origin was left unfilled";
}

#include "host/main_window.hpp"

TEST(Navigation, shows_only_the_bundle_and_hands_web_links_to_the_system) {
    // The same blob URL appears twice because the frame decides: it may show in a subframe but is
    // refused as the main page. A web link goes to the system even from a subframe.
    struct Case {
        const char* url;
        bool mainFrame;
        NavigationVerdict verdict;
    } cases[] = {
        {"tamble-app://localhost/index.html", true, NavigationVerdict::Show},
        {"tamble-app://elsewhere/index.html", true, NavigationVerdict::Refuse},
        {"https://example.com/page", true, NavigationVerdict::OpenExternally},
        {"http://example.com/", false, NavigationVerdict::OpenExternally},
        {"mailto:someone@example.com", true, NavigationVerdict::OpenExternally},
        {"tel:+441234", true, NavigationVerdict::OpenExternally},
        {"file:///etc/passwd", true, NavigationVerdict::Refuse},
        {"javascript:alert(1)", true, NavigationVerdict::Refuse},
        {"blob:tamble-app://localhost/123", false, NavigationVerdict::Show},
        {"blob:tamble-app://localhost/123", true, NavigationVerdict::Refuse},
        {"data:text/html,<p>x</p>", true, NavigationVerdict::Refuse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(navigationVerdict(QUrl(QString::fromUtf8(c.url)), c.mainFrame), c.verdict) << c.url;
    }
}
