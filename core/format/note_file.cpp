/*
 * Reads the text of a note file into its parts, and builds such text again from a note and its
 * entries. Reading normalises line breaks, takes off the frontmatter and then cuts the rest into
 * body and entries, each stage working on what the one before left. Writing joins the frontmatter,
 * the note's body and a block for each kept entry, and settles the line breaks where those pieces
 * meet. Lookups and the body serialiser come in through the options, and the writer manages
 * without them.
 */
#include "core/format/note_file.hpp"

#include "core/base/unicode.hpp"
#include "core/format/markdown/fenced_code.hpp"
#include "core/model/enum_names.hpp"

namespace tamble::format {

using base::Json;

namespace {

// Walks depth first, so text comes out in reading order. Text, hard breaks and hashtags give
// output; other node types count through their children, and a value that is no object gives
// nothing.
void appendTreeText(const Json& node, std::string& out) {
    if (!node.is_object()) {
        return;
    }
    const auto type = node.value("type", std::string());
    if (type == "text") {
        out += node.value("text", std::string());
    } else if (type == "hardBreak") {
        out += '\n';
    } else if (type == "hashtag") {
        const auto attrs = node.value("attrs", Json::object());
        out += "#" + attrs.value("tagName", std::string());
    }
    if (const auto found = node.find("content"); found != node.end() && found->is_array()) {
        for (const Json& child : *found) {
            appendTreeText(child, out);
        }
    }
}

} // namespace

std::string collapseBlankLines(const std::string& text) {
    // The ranges are offsets into `text`, so the checks below use positions there and not in
    // `out`, which may be shorter.
    const std::vector<markdown::FencedRange> fences = markdown::fencedRanges(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text[pos] != '\n') {
            out += text[pos++];
            continue;
        }
        std::size_t runEnd = pos;
        while (runEnd < text.size() && text[runEnd] == '\n') {
            ++runEnd;
        }
        // A run is kept whole when its first or last break lies in a fence. Elsewhere four breaks
        // become two, and a single break stays single. A run that ends the text is judged by its
        // first break alone.
        const bool touchesCode =
            markdown::inFence(fences, pos) || (runEnd < text.size() && markdown::inFence(fences, runEnd - 1));
        out.append(touchesCode ? runEnd - pos : std::min<std::size_t>(runEnd - pos, 2), '\n');
        pos = runEnd;
    }
    return out;
}

namespace {

std::string trimEnd(std::string_view text) {
    const std::string_view trimmed = base::trimJs(text);
    if (trimmed.empty()) {
        return {};
    }
    // trimJs gives a view into `text`, so the pointer difference is the number of bytes trimmed in
    // front. For "  ab " that is 2, plus 2 kept bytes, which leaves "  ab" with its leading
    // spaces.
    return std::string(
        text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size()));
}

std::vector<std::string> tagNames(const std::optional<std::vector<std::string>>& tagIds,
                                  const NoteWriteOptions& options) {
    std::vector<std::string> names;
    if (!tagIds) {
        return names;
    }
    // An id without a known name is dropped, and so are all ids when no lookup was given, so the
    // result can be shorter than the list.
    for (const auto& tagId : *tagIds) {
        if (auto name = options.tagName ? options.tagName(tagId) : std::optional<std::string>()) {
            names.push_back(std::move(*name));
        }
    }
    return names;
}

std::string serialize(const model::Body& body, const model::Entry* entry, const NoteWriteOptions& options) {
    std::string text = options.serializeBody ? options.serializeBody(body, entry) : plainBodyText(body);
    // A body kept as plain text has its runs of blank lines evened out; a document's text keeps
    // the blank lines its file had.
    return body.isText() ? collapseBlankLines(text) : text;
}

} // namespace

ParsedNote readNoteFile(std::string_view rawText, const NoteReadOptions& options) {
    const std::string text = toLf(rawText);
    FrontmatterRead frontmatter = readFrontmatter(text, options.propertyNames);
    NoteBodyParts parts = splitNoteBody(frontmatter.body, options.propertyNames);
    ParsedNote note;
    // The id and title are copied before the frontmatter is moved out below; the other order would
    // read moved-from data.
    if (frontmatter.data) {
        note.id = frontmatter.data->id;
    }
    note.title =
        frontmatter.data && frontmatter.data->title ? *frontmatter.data->title : options.filenameStem;
    note.frontmatter = std::move(frontmatter.data);
    note.body = std::move(parts.body);
    note.entries = std::move(parts.entries);
    return note;
}

std::string plainBodyText(const model::Body& body) {
    if (body.isText()) {
        return body.text();
    }
    std::string out;
    body.withTree([&](const Json& tree) {
        if (const auto found = tree.find("content"); found != tree.end() && found->is_array()) {
            for (const Json& block : *found) {
                std::string text;
                appendTreeText(block, text);
                // A block without text is skipped so that it leaves no extra gap: blocks "a", ""
                // and "b" give two paragraphs with one blank line between them.
                if (!text.empty()) {
                    out += (out.empty() ? "" : "\n\n") + text;
                }
            }
        }
    });
    return out;
}

FrontmatterData noteFrontmatter(const model::Note& note, const NoteWriteOptions& options) {
    FrontmatterData data;
    if (options.writeIdentity) {
        if (!note.id.empty()) {
            data.id = note.id;
        }
        // A title equal to the file stem can be left out because readNoteFile falls back to the
        // stem.
        if (note.title != options.fileStem) {
            data.title = note.title;
        }
    }
    data.emoji = note.emoji;
    data.color = note.color;
    data.showOnCal = note.showOnCal;
    // The outer optional says whether the field is set, the inner one whether it holds a value. A
    // field set to nothing is not written.
    if (note.bookmarkedAt && *note.bookmarkedAt) {
        data.bookmarkedAt = note.bookmarkedAt;
    }
    data.tags = base::nonEmpty(tagNames(note.tags, options));
    data.recurrence = note.recurrence;
    data.links = base::nonEmpty(options.links);
    if (note.source) {
        data.source = std::string(model::enumName(model::kRecordSourceNames, *note.source));
    }
    data.calendarId = note.calendarId;
    if (note.properties && options.properties) {
        for (auto& [name, value] : options.properties(*note.properties)) {
            data.properties[name] = std::move(value);
        }
    }
    return data;
}

std::string writeEntryBlock(const model::Entry& entry, std::string_view noteId,
                            const NoteWriteOptions& options) {
    EntryHeader header;
    header.isTask = entry.isTask.value_or(false);
    // Completion counts for a task alone. In the same way an end time is passed on below just when
    // there is a start time.
    header.isCompleted = header.isTask && entry.isCompleted.value_or(false);
    header.date = entry.date;
    header.dateEnd = entry.dateEnd;
    header.timeStart = entry.timeStart;
    header.timeEnd = entry.timeStart ? entry.timeEnd : std::nullopt;
    header.label = entry.label.value_or(defaultEntryLabelFor(entry.date));
    header.tags = tagNames(entry.tags, options);
    const std::string fileId = entryFileId(noteId, entry.id);
    if (!fileId.empty()) {
        header.id = fileId;
    }

    EntryFields fields;
    fields.location = entry.location;
    fields.color = entry.color;
    if (entry.source) {
        fields.source = std::string(model::enumName(model::kRecordSourceNames, *entry.source));
    }
    // An occurrence id already says the entry is generated.
    fields.generated = entry.generated.value_or(false) && !isRecurrenceFileId(fileId);
    auto pairs = reservedFieldPairs(fields);
    if (entry.properties && options.properties) {
        for (const auto& [name, value] : options.properties(*entry.properties)) {
            pairs.emplace_back(name, propertyFieldText(value));
        }
    }

    // The block brings its own leading blank line, so writeNoteFile strips the line breaks before
    // it; otherwise the gaps would add up.
    std::string block = "\n\n---\n\n" + writeEntryHeader(header) + "\n\n";
    if (!pairs.empty()) {
        block += writeFields(pairs) + "\n\n";
    }
    return block + serialize(entry.content, &entry, options);
}

std::string writeNoteFile(const model::Note& note, const std::vector<model::Entry>& entries,
                          const NoteWriteOptions& options) {
    const std::string frontmatter = writeFrontmatter(noteFrontmatter(note, options));
    std::string joined = note.content ? serialize(*note.content, nullptr, options) : std::string();

    std::vector<EntryOrderKey> keys;
    for (const auto& entry : entries) {
        // Keys stand in the order of `entries`, so the indexes from entryOrder address that
        // vector. Leaving an entry out here would shift them; unwanted ones are skipped in the
        // loop below.
        keys.push_back({entry.date, entry.sortOrder});
    }
    for (const std::size_t entryIdx : entryOrder(keys)) {
        const model::Entry& entry = entries[entryIdx];
        // Occurrences nobody wrote in are made again from the rule; only written ones are kept.
        if (entry.generated.value_or(false) && !model::hasContent(entry.content)) {
            continue;
        }
        // Blank lines are evened out only where the pieces meet: inside a body they are the
        // person's own.
        while (joined.ends_with('\n')) {
            joined.pop_back();
        }
        joined += writeEntryBlock(entry, note.id, options);
    }
    std::string text = std::move(joined);
    if (!frontmatter.empty()) {
        // With an empty body the first entry block starts with two line breaks, which are dropped
        // after frontmatter. Without frontmatter they stay and keep the block's `---` off the
        // first line.
        text.erase(0, text.find_first_not_of('\n') == std::string::npos ? text.size()
                                                                        : text.find_first_not_of('\n'));
    }
    text = trimEnd(text);
    // Without frontmatter, a body that opens with a `---` line would be read back as one.
    if (frontmatter.empty() && text.starts_with("---") && (text.size() == 3 || text[3] == '\n')) {
        text.insert(0, "\n");
    }
    if (text.empty() && !frontmatter.empty()) {
        // A note holding nothing but its keys ends right after the closing fence.
        return trimEnd(frontmatter) + "\n";
    }
    // trimEnd has removed the closing whitespace, so the text ends in one break. A note with
    // neither frontmatter nor text gives a single line break.
    return frontmatter + text + "\n";
}

} // namespace tamble::format
