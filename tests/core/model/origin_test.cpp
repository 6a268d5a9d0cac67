/*
 * Checks both halves of an origin's life: Origin::fromJson turns a stored record into an origin or
 * an empty optional, and originCaption turns an accepted origin into one sentence. The caption
 * table runs the two in sequence, so a record must first pass the reading rules. The other tests
 * take one half at a time, building an Origin directly or inspecting only what was read.
 */
#include "core/model/origin.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;

TEST(Origin, captions) {
    struct Case {
        Json stored;
        std::string caption;
    };
    // The host is 70 + 12 = 82 characters long. The caption keeps its last 59 (47 letters and
    // ".example.com") behind an ellipsis, 60 in all, so the end naming the site survives.
    const std::string longHost = "https://" + std::string(70, 'a') + ".example.com/x";
    const Case cases[] = {
        {{{"via", "share"}, {"url", "https://www.Example.com/page"}}, "Shared from example.com"},
        {{{"via", "clipper"}, {"url", "  http://news.example.org:8080/a?b#c "}},
         "Clipped from news.example.org:8080"},
        {{{"via", "clipper:firefox"}, {"url", "https://user:pw@docs.example.com:443/"}},
         "Clipped from docs.example.com"},
        {{{"via", "share"}, {"url", "http://[::1]:3000/"}}, "Shared from [::1]:3000"},
        {{{"via", "share"}, {"url", "https://b\u00fccher.example/"}}, "Shared from xn--bcher-kva.example"},
        {{{"via", "share"}, {"url", "not a url"}}, "Shared from the web"},
        {{{"via", "share"}, {"url", "https://www./"}}, "Shared from the web"},
        {{{"via", "share"}, {"url", longHost}}, "Shared from \u2026" + std::string(47, 'a') + ".example.com"},
        {{{"via", "clipper"}}, "Clipped from the browser"},
        {{{"via", "mcp"}, {"app", "Claude Desktop"}}, "Created via Claude Desktop"},
        {{{"via", "mcp:abc"}}, "Created via a connected app"},
        {{{"via", "mcp"}, {"app", "\u200b\u200b"}}, "Created via a connected app"},
    };
    for (const Case& c : cases) {
        const auto origin = Origin::fromJson(c.stored);
        ASSERT_TRUE(origin) << c.stored.dump();
        EXPECT_EQ(originCaption(*origin), c.caption) << c.stored.dump();
    }
}

TEST(Origin, an_app_named_like_a_person_is_not_named) {
    // The double space and the different case must not stop the match with "ANN LEE".
    const std::vector<std::string> people{"Ann  Lee"};
    const Origin claims{"mcp", std::nullopt, "ANN LEE"};
    EXPECT_EQ(originCaption(claims, people), "Created via a connected app");
    // Compatibility forms are compared as their plain letters.
    const Origin fullWidth{"mcp", std::nullopt, "\uff21nn Lee"};
    EXPECT_EQ(originCaption(fullWidth, people), "Created via a connected app");
    const Origin other{"mcp", std::nullopt, "Notes Bot"};
    EXPECT_EQ(originCaption(other, people), "Created via Notes Bot");
}

TEST(Origin, drops_origins_that_break_the_rules) {
    const Json invalid[] = {
        {{"via", "email"}},
        {{"via", "share"}},
        {{"via", "share"}, {"url", "   "}},
        {{"via", "share:"}, {"url", "https://a.b"}},
        {{"via", "share:has space"}, {"url", "https://a.b"}},
        {{"via", "mcp:" + std::string(77, 'x')}},
        {{"via", "clipper"}, {"url", "https://a.b/" + std::string(2000, 'x')}},
        {{"url", "https://a.b"}},
    };
    for (const Json& stored : invalid) {
        EXPECT_FALSE(Origin::fromJson(stored)) << stored.dump();
    }
    // "mcp:" plus 76 characters makes 80 and is accepted, while the 77 in the table above makes 81
    // and is refused.
    EXPECT_TRUE(Origin::fromJson({{"via", "mcp:" + std::string(76, 'x')}}));
}

TEST(Origin, cleans_app_names_and_keeps_only_the_fields_of_its_kind) {
    const auto mcp =
        Origin::fromJson({{"via", "mcp"}, {"app", " My\u0007App\u200b "}, {"url", "https://a.b"}});
    // The control character has become a space, the zero-width one is gone, and the url is dropped
    // because this kind does not carry one.
    ASSERT_TRUE(mcp);
    EXPECT_EQ(mcp->app, "My App");
    EXPECT_EQ(mcp->url, std::nullopt);

    // The emoji takes two UTF-16 units, so 59 + 2 = 61 overruns a limit of 60 and the whole
    // character goes.
    const auto longName = Origin::fromJson({{"via", "mcp"}, {"app", std::string(59, 'a') + "\U0001F600"}});
    EXPECT_EQ(longName->app, std::string(59, 'a')) << "a surrogate pair is never split";

    const auto clip = Origin::fromJson({{"via", "clipper"}, {"url", " https://a.b "}, {"app", "x"}});
    EXPECT_EQ(clip->toJson(), (Json{{"via", "clipper"}, {"url", "https://a.b"}}));
}

} // namespace
} // namespace tamble::model
