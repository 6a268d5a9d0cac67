/*
 * Turns asset URLs into file paths against a scope that grants one folder, and compares each
 * answer with a table.
 */
#include "host/asset_scheme.hpp"

#include <gtest/gtest.h>

using namespace tamble::host;

TEST(AssetScheme, serves_only_paths_inside_the_asset_grant) {
    FsScope assets;
    assets.allowSubtree(QStringLiteral("/Users/x/My Notes"));
    // The absolute path follows the host as one percent-encoded piece:
    // %2FUsers%2Fx%2FMy%20Notes%2Fp.png comes back as /Users/x/My Notes/p.png. The .tamble case
    // lies inside the granted folder and is still refused, so the grant alone does not decide.
    struct Case {
        const char* url;
        const char* path; // nullptr: refused
    } cases[] = {
        {"asset://localhost/%2FUsers%2Fx%2FMy%20Notes%2Fp.png", "/Users/x/My Notes/p.png"},
        {"asset://localhost/%2FUsers%2Fx%2FMy%20Notes%2Fassets%2Fcaf%C3%A9.pdf",
         "/Users/x/My Notes/assets/café.pdf"},
        {"asset://localhost/%2FUsers%2Fx%2FMy%20Notes%2F..%2Fsecret.txt", nullptr},
        {"asset://localhost/%2FUsers%2Fx%2FMy%20Notes%2F.tamble%2Fmedia.json", nullptr},
        {"asset://localhost/%2Fetc%2Fpasswd", nullptr},
        {"asset://elsewhere/%2FUsers%2Fx%2FMy%20Notes%2Fp.png", nullptr},
        {"asset://localhost/relative.png", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<QString> path = assetPathFor(QUrl(QString::fromUtf8(c.url)), assets);
        if (c.path == nullptr) {
            EXPECT_FALSE(path) << c.url;
        } else {
            ASSERT_TRUE(path) << c.url;
            EXPECT_EQ(*path, QString::fromUtf8(c.path));
        }
    }
}
