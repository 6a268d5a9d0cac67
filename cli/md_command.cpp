/*
 * Converts between Markdown and the JSON forms of its document tree and token stream. The whole
 * file is read into memory before the verb is looked at, and each verb then runs its own
 * conversion and prints to standard output. The tree that parse prints can be given back to write,
 * either bare or in its wrapping object.
 */
#include "cli/md_command.hpp"

#include "cli/cli_commands.hpp"

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"
#include "core/format/markdown/tokenizer.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::cli {

namespace {

using namespace tamble::format::markdown;

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// Binary mode hands the parser the line endings as they are in the file. An empty file gives an
// empty string, and nothing is returned only when the file cannot be opened.
std::optional<std::string> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The type and level are always present; other fields appear only when they differ from their
// empty, zero or false value, which keeps the stream short. Inline children are converted by the
// same function, to any depth.
Json tokenJson(const Token& token) {
    Json json = Json::object();
    json["type"] = tokenTypeName(token.type);
    // A negative first line marks a token without a line map.
    if (token.map[0] >= 0)
        json["map"] = Json::array({token.map[0], token.map[1]});
    json["level"] = token.level;
    if (!token.markup.empty())
        json["markup"] = token.markup.text();
    if (!token.info().empty())
        json["info"] = token.info();
    if (!token.content.empty())
        json["content"] = token.content;
    if (!token.href().empty())
        json["href"] = token.href();
    if (!token.title().empty())
        json["title"] = token.title();
    if (token.number != 0)
        json["number"] = token.number;
    if (token.indent != 0)
        json["indent"] = token.indent;
    if (token.hidden)
        json["hidden"] = true;
    if (token.flag)
        json["flag"] = true;
    if (!token.children.empty()) {
        Json children = Json::array();
        for (const Token& child : token.children)
            children.push_back(tokenJson(child));
        json["children"] = std::move(children);
    }
    return json;
}

} // namespace

int runMdCommand(int argc, char** argv) {
    if (argc != 3) {
        return printCommandUsage("md");
    }
    const std::string_view verb = argv[1];
    // Reading comes before the verb check, so an unknown verb with an unreadable file exits with
    // 1, not 2.
    const auto text = readFile(argv[2]);
    if (!text) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return kFailure;
    }
    if (verb == "parse") {
        const ParsedMarkdown parsed = parseMarkdown(*text);
        Json out = Json::object();
        out["doc"] = toJson(parsed.doc);
        // Missing front matter and a missing id are written as null, so a reader of the output
        // finds the same three keys for every file.
        out["frontmatter"] = parsed.frontmatter ? Json(*parsed.frontmatter) : Json(nullptr);
        out["id"] = parsed.id ? Json(*parsed.id) : Json(nullptr);
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    if (verb == "tokens") {
        Json out = Json::array();
        for (const Token& token : tokenize(*text))
            out.push_back(tokenJson(token));
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    if (verb == "write") {
        // The last argument turns exceptions off: malformed input comes back as a discarded value,
        // which the next test reports together with arrays and bare values.
        const Json json = Json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            std::fprintf(stderr, "%s is not a JSON object\n", argv[2]);
            return kFailure;
        }
        // Either a bare document or the {doc, frontmatter} object `md parse` prints.
        const bool wrapped = json.contains("doc");
        std::optional<std::string> frontmatter;
        if (wrapped && json["frontmatter"].is_string())
            frontmatter = json["frontmatter"].get<std::string>();
        // No line break is added here, unlike after the JSON outputs, so the text can be
        // redirected into a file as it is.
        std::fputs(serializeMarkdown(nodeFromJson(wrapped ? json["doc"] : json), frontmatter).c_str(),
                   stdout);
        return 0;
    }
    std::fprintf(stderr, "unknown md command: %s\n", argv[1]);
    return kUsageError;
}

} // namespace tamble::cli
