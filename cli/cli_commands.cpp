/*
 * Answers the small commands itself and sends the others to their handlers through one table,
 * which is also the source of the help and usage text. A row is found by its name; help prints its
 * usage lines, details and example on standard output. Wrong arguments print only usage lines, on
 * standard error, and give status 2, which the handlers here pass on as their own result.
 */
#include "cli/cli_commands.hpp"

#include "cli/cal_command.hpp"
#include "cli/db_command.hpp"
#include "cli/event_command.hpp"
#include "cli/export_command.hpp"
#include "cli/md_command.hpp"
#include "cli/note_command.hpp"
#include "cli/sheet_command.hpp"
#include "cli/vault_command.hpp"
#include "core/base/content_hash.hpp"
#include "core/base/version.hpp"
#include "core/format/agent_guide.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace tamble::cli {

namespace {

constexpr int kUsageError = 2;

// The command's own name is argv[0], so a count of 1 means that nothing follows it.
int runVersion(int argc, char**) {
    if (argc != 1) {
        return printCommandUsage("--version");
    }
    std::printf("%s %s\n", base::kProductName, base::kVersion);
    return 0;
}

// Takes exactly one argument, so a text with spaces has to be quoted in the shell: unquoted, `hash
// Trip to Lisbon` arrives as four arguments and prints the usage. The bytes are hashed as given,
// with no newline added.
int runHash(int argc, char** argv) {
    if (argc != 2) {
        return printCommandUsage("hash");
    }
    std::printf("%s\n", base::contentHash(std::string_view(argv[1])).c_str());
    return 0;
}

// Declared ahead because the table and this handler need each other: the table's first row points
// to it, and its body reads the table.
int runHelp(int argc, char** argv);

int runGuide(int argc, char**) {
    if (argc != 1) {
        return printCommandUsage("guide");
    }
    // Written with fputs because the guide is plain content: a percent sign in it must not be
    // taken as a format, and no extra newline is added.
    std::fputs(format::agentGuideSinglePage().c_str(), stdout);
    return 0;
}

// Paths in the examples are relative, so they work from the folder that holds the vault `Notes`.
constexpr std::array<CliCommand, 12> kCommands{{
    {"help", "help [COMMAND]", "this list, or one command's usage, details and example",
     "Without a command, lists every command with its example; with one, prints its usage lines, what it "
     "does and an example.",
     "tamble-cli help note", runHelp},
    {"guide", "guide", "the guide to writing a vault's Markdown, for agents and people",
     "Prints the agent guide as one page: what a note, an entry, a property, a file card and the calendar "
     "folder look like on disk, and what never to write. `vault add-guide` puts it into a vault.",
     "tamble-cli guide", runGuide},
    {"--version", "--version", "the program's name and version", "Prints the product name and its version.",
     "tamble-cli --version", runVersion},
    {"hash", "hash TEXT", "the content hash of a text",
     "Prints the content hash the vault engine keeps in its ledger for a file holding exactly TEXT.",
     "tamble-cli hash \"Trip to Lisbon\"", runHash},
    {"md", "md parse FILE\nmd write FILE.json\nmd tokens FILE", "Markdown to the document tree and back",
     "`md parse` prints a Markdown file's document tree as JSON; `md write` prints the Markdown for a tree "
     "given as JSON (the tree alone, or an object holding it as `doc`); `md tokens` prints the tokenizer's "
     "tokens with their line maps.",
     "tamble-cli md parse \"Notes/Trip to Lisbon.md\"", runMdCommand},
    {"note", "note read FILE [--properties a,b | --any-property]\nnote write < NOTE.json",
     "a note file's frontmatter, body and entries as JSON, and back",
     "`note read` prints the note file as the vault reads it: frontmatter fields, properties, the body and "
     "each entry's header, fields and body. Only the names given with `--properties` are read as "
     "properties (`--any-property` takes every key); other keys are kept, not read. `note write` reads that "
     "JSON on standard input and prints the file text tamble would write for it.",
     "tamble-cli note read \"Notes/Trip to Lisbon.md\" --properties Beat", runNoteCommand},
    {"vault",
     "vault scan DIR [--json]\nvault check DIR [--edit WORD]\nvault trash DIR\nvault sweep DIR\nvault "
     "empty-trash "
     "DIR\nvault add-guide DIR\nvault watch DIR [--data FOLDER]",
     "read, check, tidy and keep open a vault folder",
     "`vault scan` opens DIR as a vault and prints what it read (notes, entries, media, warnings), giving "
     "files without an id their id as the app does; `--json` prints it all. `vault check` reports, per note "
     "file, what saving it unedited (or with WORD typed into it) would change, writing nothing. `vault "
     "trash` prints the size of the vault's `.trash/`; `vault sweep` moves assets and sidecars no note uses "
     "into it; `vault empty-trash` empties it. `vault "
     "add-guide` writes the agent guide into the vault: `AGENTS.md` at the top (appended to one of your own) "
     "and its topics in `.tamble/agents/`, which every open keeps current. `vault watch` keeps the vault "
     "open as the app would, reading "
     "outside edits and taking operations as JSON lines on standard input.",
     "tamble-cli vault check Notes", runVaultCommand},
    {"cal",
     "cal month DIR YYYY-MM [--json]\ncal week DIR YYYY-MM-DD [--week-start N] [--json]\ncal day DIR "
     "YYYY-MM-DD [--json]",
     "the days of a month, week or day with their entries",
     "Prints the days the calendar shows for the period, with every entry and repeat on them and their "
     "notes' titles; `--week-start` is 0 for Sunday (the default), 1 for Monday, anything else Saturday.",
     "tamble-cli cal month Notes 2026-11", runCalCommand},
    {"db", "db DIR \"Note title\" [--json]", "a note shown as its table",
     "Prints the note's view in force as the app would show it: its rows in order with their columns, under "
     "their groups when grouped; `--json` prints it as the page receives it.",
     "tamble-cli db Notes \"Trip to Lisbon\"", runDbCommand},
    {"export", "export DIR [NOTE] OUT.zip", "a vault, or a note with everything under it, as a zip",
     "Writes the vault at DIR, or the note NOTE (its file's path in the vault, or its id) with everything "
     "under it, as a zip archive laid out as a vault.",
     "tamble-cli export Notes Trip.zip", runExportCommand},
    {"parse-event", "parse-event LINE [--now YYYY-MM-DDTHH:MM] [--day-first]",
     "a line of text read as an event",
     "Prints the line read as a new event (date, times, repeat, place, the recognised spans and the title "
     "left) as JSON, relative to now or to `--now`; `--day-first` reads 3/11 as the 3rd of November.",
     "tamble-cli parse-event \"Lunch with Ana tomorrow 12:30\" --now 2026-11-02T09:00", runParseEventCommand},
    {"sheet", "sheet eval FILE.csv", "a sheet's CSV with its formulas computed",
     "Prints the sheet as CSV with every formula cell replaced by what it shows: its value rounded to two "
     "decimals, or #ERR where the formula yields nothing.",
     "tamble-cli sheet eval Notes/assets/Budget.csv", runSheetCommand},
}};

// Prints each line of a row's usage text as a command form of its own. Only the very first line
// gets "usage:"; later ones get six spaces, the same width, so the forms line up. `first` belongs
// to the caller and is cleared here, which lets several calls in a row share one heading.
void printUsageLines(const CliCommand& command, std::FILE* out, bool& first) {
    std::string_view lines = command.usage;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        // The copy gives %s the terminating zero it needs; the view itself runs on past the
        // newline.
        const std::string line(lines.substr(0, end));
        std::fprintf(out, "%s tamble-cli %s\n", first ? "usage:" : "      ", line.c_str());
        first = false;
        // The last line has no newline, so `end` is npos and the view must be emptied explicitly.
        // Without that test `end + 1` would wrap to 0 and the loop would print the same line
        // forever.
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
}

int runHelp(int argc, char** argv) {
    if (argc == 1) {
        std::printf(
            "tamble-cli: the notebook engine without a window. A vault is a folder of Markdown notes; "
            "these commands read and check it while the app is closed.\n\n");
        // Lists the rows in table order, so moving a row in the table moves it in the help as
        // well.
        for (const CliCommand& command : kCommands) {
            const std::string name(command.name);
            const std::string summary(command.summary);
            const std::string example(command.example);
            // The empty second name is padded to the same 12 columns, which puts the example under
            // the summary. The longest name now, "parse-event", has 11 characters; one of more
            // than 12 would push its summary out of line.
            std::printf("  %-12s %s\n  %-12s e.g. %s\n", name.c_str(), summary.c_str(), "", example.c_str());
        }
        std::printf("\n`tamble-cli help COMMAND` gives a command's usage, details and example.\n");
        return 0;
    }
    // An unknown name and too many arguments both end as null and get the same answer, the usage
    // of `help` itself with status 2. `help cal week` is such a case, since only a single name is
    // looked up.
    const CliCommand* command = argc == 2 ? findCliCommand(argv[1]) : nullptr;
    if (command == nullptr) {
        return printCommandUsage("help");
    }
    bool first = true;
    printUsageLines(*command, stdout, first);
    const std::string details(command->details);
    const std::string example(command->example);
    std::printf("\n%s\n\nExample:\n  %s\n", details.c_str(), example.c_str());
    return 0;
}

} // namespace

// The view refers to the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const CliCommand> cliCommands() {
    return kCommands;
}

// Matches the whole name exactly, including case and leading dashes: "--version" is found,
// "version" is not. The result points into the constant table, so it stays valid and must not be
// freed; null means no such command.
const CliCommand* findCliCommand(std::string_view name) {
    for (const CliCommand& command : kCommands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// Returns the usage status whether or not the name is found, so a handler can end with `return
// printCommandUsage("hash")`. The name must be spelled as in the table: any other prints nothing
// and still gives 2.
int printCommandUsage(std::string_view name) {
    if (const CliCommand* command = findCliCommand(name)) {
        bool first = true;
        printUsageLines(*command, stderr, first);
    }
    return kUsageError;
}

int printAllUsage() {
    // Shared by all the rows, so "usage:" appears once, before the `help` line, and every later
    // form is indented beneath it.
    bool first = true;
    for (const CliCommand& command : kCommands) {
        printUsageLines(command, stderr, first);
    }
    return kUsageError;
}

} // namespace tamble::cli
