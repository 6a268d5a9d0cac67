/*
 * Turns YAML text into a JSON value plus the byte offsets of its top-level keys, by pulling events
 * from libfyaml. parseYaml owns the parser and hands it the text, then passes each event to a
 * Builder, which keeps a stack of open collections. A finished scalar, alias or collection goes
 * through add(), which puts it into the collection on top of the stack or, with none open, into
 * the document. Plain scalars get their type from resolvePlainScalar, which can also be called on
 * its own. The first error from the Builder ends the parse, while syntax errors are looked up once
 * the event loop has stopped.
 */
#include "core/format/yaml_reader.hpp"

#include <libfyaml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tamble::format {

using base::Json;

namespace {

// Aliases copy their anchor's value; a few nested aliases can otherwise multiply a small file
// into gigabytes. No frontmatter comes anywhere near this many nodes.
constexpr std::size_t kMaxNodes = 200000;

// Integers beyond this lose precision in the page's numbers, so they are read as floats there too.
constexpr long long kMaxSafeInteger = 9007199254740991LL;

// A plain range test: no locale is involved, and the negative char values that UTF-8 bytes can
// have simply give false.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text fails, so a lone "-" or "+", whose sign has been cut off, is not taken for an
// integer.
bool allOf(std::string_view text, bool (*accept)(char)) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!accept(c)) {
            return false;
        }
    }
    return true;
}

// The caller has checked that every digit fits the base. The sign is applied last, so the exact
// range is the same on both sides of zero. Decimal 9007199254740993 is over the limit, goes
// through the float loop and comes out as 9007199254740992.0.
Json integerJson(std::string_view digits, int base, bool negative) {
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error == std::errc() && end == digits.data() + digits.size() &&
        magnitude <= static_cast<unsigned long long>(kMaxSafeInteger)) {
        const long long value = static_cast<long long>(magnitude);
        return Json(negative ? -value : value);
    }
    // Too large for an exact integer: keep the magnitude as a float, as the page would.
    double value = 0;
    for (char c : digits) {
        // Setting bit 0x20 lowers a letter, so both "F" and "f" give 15.
        const int digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * base + digit;
    }
    return Json(negative ? -value : value);
}

// The YAML 1.2 core-schema float form: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isCoreFloat(std::string_view text) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        ++pos;
    }
    std::size_t intDigits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    bool dot = false;
    if (pos < text.size() && text[pos] == '.') {
        dot = true;
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
            ++fracDigits;
        }
    }
    // One digit on either side of the dot is enough: "5." and ".5" pass, "." and "-." do not.
    if (intDigits == 0 && !(dot && fracDigits > 0)) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
            ++pos;
        }
        std::size_t expDigits = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
            ++expDigits;
        }
        // An exponent mark needs digits after it, so "1e" and "1e+" stay text.
        if (expDigits == 0) {
            return false;
        }
    }
    // Anything left over makes it text: "1.2.3" stops at the second dot, at position 3 of 5.
    return pos == text.size();
}

// The view points into memory tied to the token, so it must be copied before the event is freed. A
// missing anchor or tag gives empty text, which callers read as "none".
std::string_view tokenText(fy_token* token) {
    if (token == nullptr) {
        return {};
    }
    std::size_t length = 0;
    const char* text = fy_token_get_text(token, &length);
    return text == nullptr ? std::string_view() : std::string_view(text, length);
}

std::size_t markPos(const fy_mark* mark) {
    return mark == nullptr ? 0 : mark->input_pos;
}

// A value being built: a collection still open, or the key of a mapping waiting for its value.
struct Frame {
    bool isMapping = false;
    Json value;
    // Counts the collection itself and everything put into it, copies made by aliases included:
    // [a, [b]] ends at 4.
    std::size_t nodes = 1;
    std::string anchor;
    // True between a key and its value. add() flips it, which is how it tells the two apart, as
    // both arrive as ordinary finished values.
    bool haveKey = false;
    std::string key;
    // Keys are compared by their text, so 1 and "1" in the same mapping count as a repeat.
    std::unordered_set<std::string> seenKeys;
};

// A finished value on its way into its parent.
struct Finished {
    Json value;
    std::size_t nodes = 1;
    // The text a scalar was written with, which is what a mapping key is called.
    std::optional<std::string> scalarText;
    // Byte offset where the value begins; it becomes keyStart when the value turns out to be a
    // top-level key.
    std::size_t start = 0;
};

struct Diagnostics {
    std::string firstError;
};

// Called by libfyaml for each message. Only the first is kept, since parseYaml reports a single
// error.
void collectDiagnostic(fy_diag*, void* user, const char* buffer, size_t length) {
    auto* diagnostics = static_cast<Diagnostics*>(user);
    if (diagnostics->firstError.empty()) {
        diagnostics->firstError.assign(buffer, length);
    }
}

struct ParserDeleter {
    void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagDeleter {
    void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};

// Builds the document from the event stream. After an error the document is left half filled, so
// the caller must drop both.
class Builder {
  public:
    explicit Builder(YamlDocument& document) : document_(document) {}

    // Copies whatever it needs out of the event, which the caller frees right afterwards. A result
    // without an error is always true; events that carry no content fall through to the default
    // case.
    base::Result<bool> handle(fy_event* event) {
        switch (event->type) {
        case FYET_DOCUMENT_START:
            if (++documents_ > 1) {
                return base::Error{"more than one YAML document"};
            }
            document_.explicitStart = !event->document_start.implicit;
            return true;
        case FYET_MAPPING_START:
        case FYET_SEQUENCE_START: {
            const bool mapping = event->type == FYET_MAPPING_START;
            Frame frame;
            frame.isMapping = mapping;
            frame.value = mapping ? Json::object() : Json::array();
            frame.anchor =
                std::string(tokenText(mapping ? event->mapping_start.anchor : event->sequence_start.anchor));
            // Only the root mapping's style matters to the document. Any start token other than
            // "{" counts as block style, and so does a missing one.
            if (stack_.empty() && mapping) {
                fy_token* start = event->mapping_start.mapping_start;
                document_.blockMapping =
                    start == nullptr || fy_token_get_type(start) != FYTT_FLOW_MAPPING_START;
            }
            startOf_.push_back(markPos(fy_event_start_mark(event)));
            stack_.push_back(std::move(frame));
            return true;
        }
        case FYET_MAPPING_END:
        case FYET_SEQUENCE_END: {
            fy_token* end = event->type == FYET_MAPPING_END ? event->mapping_end.mapping_end
                                                            : event->sequence_end.sequence_end;
            // Only a flow collection's closing bracket is content; a block collection "ends" wherever
            // the next thing starts, which may lie beyond trailing comments.
            if (end != nullptr && (fy_token_get_type(end) == FYTT_FLOW_MAPPING_END ||
                                   fy_token_get_type(end) == FYTT_FLOW_SEQUENCE_END)) {
                lastContentEnd_ = markPos(fy_event_end_mark(event));
            }
            // The frame leaves the stack before add() runs, so that the top of the stack is then
            // the parent.
            Frame frame = std::move(stack_.back());
            stack_.pop_back();
            Finished finished;
            finished.value = std::move(frame.value);
            finished.nodes = frame.nodes;
            finished.start = startOf_.back();
            startOf_.pop_back();
            // An anchor is registered when its collection closes, so an alias inside that
            // collection cannot copy the unfinished value. The copy is made before the value is
            // moved away, and reusing a name replaces the earlier entry for later aliases.
            if (!frame.anchor.empty()) {
                anchors_[frame.anchor] = {finished.value, finished.nodes};
            }
            return add(std::move(finished));
        }
        case FYET_SCALAR: {
            // Must come before add(), which reads this position as the end of a top-level value.
            lastContentEnd_ = markPos(fy_event_end_mark(event));
            Finished finished;
            const std::string_view text = tokenText(event->scalar.value);
            // A key keeps its text even when the value has a type: the key 0x10 is called "0x10",
            // not "16".
            finished.scalarText = std::string(text);
            finished.value = scalarValue(event, text);
            finished.start = markPos(fy_event_start_mark(event));
            const std::string_view anchor = tokenText(event->scalar.anchor);
            if (!anchor.empty()) {
                anchors_[std::string(anchor)] = {finished.value, 1};
            }
            return add(std::move(finished));
        }
        case FYET_ALIAS: {
            lastContentEnd_ = markPos(fy_event_end_mark(event));
            const auto found = anchors_.find(std::string(tokenText(event->alias.anchor)));
            if (found == anchors_.end()) {
                return base::Error{"alias to an unknown anchor"};
            }
            Finished finished;
            finished.value = found->second.first;
            // An alias costs as many nodes as the value it copies, so a 1,000-node anchor can be
            // aliased fewer than 200 times before the limit ends the parse.
            finished.nodes = found->second.second;
            finished.start = markPos(fy_event_start_mark(event));
            // Lets an alias serve as a scalar key. Strings are taken as they are because dump()
            // would add quotes; an alias to the number 0x10 is called "16".
            if (finished.value.is_primitive() && !finished.value.is_null()) {
                finished.scalarText =
                    finished.value.is_string() ? finished.value.get<std::string>() : finished.value.dump();
            }
            return add(std::move(finished));
        }
        default:
            return true;
        }
    }

  private:
    // Quoted and block scalars are text whatever they contain. For plain ones, a string tag or a
    // bare "!" keeps 12 as "12"; other tags are not consulted and the plain rules decide.
    static Json scalarValue(fy_event* event, std::string_view text) {
        const bool plain = fy_token_scalar_style(event->scalar.value) == FYSS_PLAIN;
        if (!plain) {
            return Json(std::string(text));
        }
        const std::string_view tag = tokenText(event->scalar.tag);
        if (tag == "tag:yaml.org,2002:str" || tag == "!") {
            return Json(std::string(text));
        }
        return resolvePlainScalar(text);
    }

    // Puts a finished value where it belongs: the document, the end of a sequence, or a mapping,
    // where keys and values take turns.
    base::Result<bool> add(Finished finished) {
        // A nested value is counted again as part of each collection that closes around it, so [a,
        // [b]] adds 1 + 1 + 2 + 4 = 8 to the total.
        totalNodes_ += finished.nodes;
        if (totalNodes_ > kMaxNodes) {
            return base::Error{"YAML document too large"};
        }
        if (stack_.empty()) {
            document_.value = std::move(finished.value);
            return true;
        }
        Frame& parent = stack_.back();
        parent.nodes += finished.nodes;
        if (!parent.isMapping) {
            parent.value.push_back(std::move(finished.value));
            return true;
        }
        // One open frame means that the parent is the root collection.
        const bool topLevel = stack_.size() == 1;
        if (!parent.haveKey) {
            parent.haveKey = true;
            if (finished.scalarText) {
                parent.key = std::move(*finished.scalarText);
            } else {
                // A collection used as a key is named by its compact JSON, such as ["a","b"].
                parent.key = finished.value.dump();
                if (topLevel) {
                    document_.scalarKeys = false;
                }
            }
            if (!parent.seenKeys.insert(parent.key).second) {
                return base::Error{"repeated key \"" + parent.key + "\""};
            }
            if (topLevel) {
                // The end offset is filled in when the value arrives, and startsLine by parseYaml
                // after the whole text is read.
                document_.keys.push_back({parent.key, finished.start, 0, false});
            }
            return true;
        }
        parent.haveKey = false;
        // The keys are known to be unique, so the value goes straight to the end of the ordered
        // object instead of through a lookup that would make large mappings quadratic.
        using Container = std::vector<std::pair<const std::string, Json>>;
        static_cast<Container&>(parent.value.get_ref<Json::object_t&>())
            .emplace_back(std::move(parent.key), std::move(finished.value));
        if (topLevel) {
            // Keys of nested mappings are never listed, so the last entry is the key of this
            // value. For "a:\n  - x # note" the end is 8, just past the x, leaving the comment
            // outside.
            document_.keys.back().valueEnd = lastContentEnd_;
        }
        return true;
    }

    YamlDocument& document_;
    std::vector<Frame> stack_;
    // Runs parallel to stack_: both are pushed and popped together.
    std::vector<std::size_t> startOf_;
    // The value and its node count, by anchor name.
    std::unordered_map<std::string, std::pair<Json, std::size_t>> anchors_;
    std::size_t totalNodes_ = 0;
    // End of the last scalar, alias or closing flow bracket seen.
    std::size_t lastContentEnd_ = 0;
    int documents_ = 0;
};

} // namespace

// The order of the tests matters: the empty check protects text[0], and integers come before
// floats because isCoreFloat accepts "12" too. A leading zero does not mean octal, so "012" is 12.
Json resolvePlainScalar(std::string_view text) {
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
        return Json(nullptr);
    }
    if (text == "true" || text == "True" || text == "TRUE") {
        return Json(true);
    }
    if (text == "false" || text == "False" || text == "FALSE") {
        return Json(false);
    }
    // A sign is allowed for decimals and infinity only; "-0x10" matches none of the forms and
    // stays text.
    const bool signedText = text[0] == '-' || text[0] == '+';
    const std::string_view unsignedText = signedText ? text.substr(1) : text;
    if (allOf(unsignedText, isDigit)) {
        return integerJson(unsignedText, 10, text[0] == '-');
    }
    // "0o17" gives 1 * 8 + 7 = 15.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'o' &&
        allOf(text.substr(2), [](char c) { return c >= '0' && c <= '7'; })) {
        return integerJson(text.substr(2), 8, false);
    }
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x' && allOf(text.substr(2), [](char c) {
            return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
        })) {
        return integerJson(text.substr(2), 16, false);
    }
    if (unsignedText == ".inf" || unsignedText == ".Inf" || unsignedText == ".INF") {
        const double infinity = std::numeric_limits<double>::infinity();
        return Json(text[0] == '-' ? -infinity : infinity);
    }
    if (text == ".nan" || text == ".NaN" || text == ".NAN") {
        return Json(std::numeric_limits<double>::quiet_NaN());
    }
    // The form is checked first because from_chars has its own grammar, which takes words such as
    // "inf" and refuses a leading "+"; hence the plus is stepped over.
    if (isCoreFloat(text)) {
        double value = 0;
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        if (end == text.data() + text.size() &&
            (error == std::errc() || error == std::errc::result_out_of_range)) {
            return Json(value);
        }
    }
    return Json(std::string(text));
}

base::Result<YamlDocument> parseYaml(std::string_view text) {
    // Declared before the diag and the parser, so it is destroyed after them and the callback
    // never writes to a dead object.
    Diagnostics diagnostics;
    fy_diag_cfg diagConfig;
    fy_diag_cfg_default(&diagConfig);
    diagConfig.fp = nullptr;
    diagConfig.output_fn = collectDiagnostic;
    diagConfig.user = &diagnostics;
    // Colour codes and source excerpts stay out, as the message ends up in the returned error.
    diagConfig.colorize = false;
    diagConfig.show_source = false;
    std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&diagConfig));

    fy_parse_cfg config{};
    config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
    config.diag = diag.get();
    std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&config));
    if (!parser) {
        return base::Error{"could not start the YAML parser"};
    }
    // The parser reads the buffer in place for as long as it lives; `text` outlives it here.
    if (fy_parser_set_string(parser.get(), text.data(), text.size()) != 0) {
        return base::Error{"could not read the YAML text"};
    }

    YamlDocument document;
    Builder builder(document);
    // A null event means either the end of the stream or a failure, so the error state is asked
    // for after the loop.
    while (fy_event* event = fy_parser_parse(parser.get())) {
        auto handled = builder.handle(event);
        // Freed before the result is checked, so that the early return does not leak the event.
        fy_parser_event_free(parser.get(), event);
        if (!handled) {
            return base::Error{handled.error()};
        }
    }
    if (fy_parser_get_stream_error(parser.get())) {
        std::string message = diagnostics.firstError.empty() ? "invalid YAML" : diagnostics.firstError;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        return base::Error{message};
    }
    for (YamlTopLevelKey& key : document.keys) {
        // Steps back over spaces only. In "{a: 1, b: 2}" the walk from b stops at the comma,
        // giving false; an indented key on its own line reaches the newline, giving true.
        std::size_t lineStart = key.keyStart;
        while (lineStart > 0 && text[lineStart - 1] == ' ') {
            --lineStart;
        }
        key.startsLine = lineStart == 0 || text[lineStart - 1] == '\n';
    }
    return document;
}

} // namespace tamble::format
