/*
 * Builds the Markdown guide that tells an agent how to write notes, out of fixed text compiled
 * into the program. Short sections and five longer topic texts are constants; a table ties each
 * topic text to its file name and its one-line summary. One function joins the sections and a
 * topic list into a page in one of two variants, a second appends the topic texts to the reading
 * variant, and a third hands out the table itself. Nothing here touches the disk or keeps state,
 * so calls can come in any order and give the same text each time.
 */
#include "core/format/agent_guide.hpp"

#include <array>

namespace tamble::format {

namespace {

// The texts restate the vault format in the words an agent needs. When the format changes, these
// change with it and `kAgentGuideDialect` gets a new tag; vaults that hold the guide take the new
// topics at their next open.

constexpr std::string_view kIntroduction =
    R"guide(tamble keeps notes as plain Markdown in a folder that any editor can open. A note is a `.md` file, and its file name is its title; folders nest, and a folder’s own text is a note too. Everything tamble needs beyond Markdown lives in YAML frontmatter, a bold entry header, a `key:: value` field line, or its dot-folder `.tamble/`. (Dialect 2, Nov 4 2026.)
)guide";

// Like the other raw literals here, the text ends in a line break because the closing delimiter
// stands on its own line; agentGuidePage counts on that when it adds just one more break for a
// blank line. Quotes and parentheses need no escaping, as only the full closing delimiter ends the
// literal. The ban on writing id: is repeated in kChecklist and kNotesTopic, so a change to that
// rule has to reach all three.
constexpr std::string_view kNever = R"guide(## Never

- Never write `id:` in frontmatter or an `^id` on an entry: tamble adds them and keeps them.
- Never replace or reformat a file in `.tamble/`; only add to `properties.json`. Never make a `.tamble/` of your own: only the one at the top is read.
- Never strip an `<!--i:N-->`.
- Never edit a drawing’s SVG or its sidecar.
)guide";

// The advice to make list items entries rather than headings comes back in kChecklist and, with
// examples, in kEntriesTopic. Keep the three in agreement, since an agent may read the page
// without opening the topic.
constexpr std::string_view kChoosing = R"guide(## Choosing the shape

- A thing with a title of its own is a note.
- Notes that belong together are a folder, whose own text is `Folder/Folder.md`.
- One of a list of like items, above all a dated one, is an entry, not a heading.
- A fact to sort or filter by is a property, declared once.
- Numbers to edit are a sheet (a CSV in `assets/`); a small table to read is a pipe table.
- A diagram is a `mermaid` code block.
)guide";

// Adjacent literals join with nothing between them, so the space at the end of each piece is what
// keeps the words apart. Unlike the raw texts this one has no final line break; agentGuidePage
// supplies it. The folder is spelled out here and in kTopicsForReading rather than taken from
// kAgentTopicFolder, so moving the folder means editing those texts too.
constexpr std::string_view kTopicsForVault = "Read the one your task needs, in `.tamble/agents/` beside this "
                                             "file. tamble keeps them current; this file "
                                             "is yours to edit.";
// Promises that the topics follow below, which agentGuideSinglePage makes true by appending them;
// agentGuidePage alone returns only the list.
constexpr std::string_view kTopicsForReading =
    "Each follows below under its own title. In a folder, they're files in `.tamble/agents/`.";

// Closes the page proper and repeats the rules of the sections and topics in brief. In the single
// page the topic texts come after it, so its final line break matters there as well.
constexpr std::string_view kChecklist = R"guide(## Checklist

- `.md`, the file name is the title, no `id:`.
- Tags as a YAML list or inline `#tag`, never a bare `#tag` inside YAML (that is a comment).
- Colours, times and dates quoted in YAML.
- A list of items is entries, not headings: `---`, a blank line, then a bold header line; position is order.
- A recurring note is the rule, not the occurrences.
- Properties declared in the top-level `.tamble/properties.json`, added to, never replaced.
)guide";

// The recurrence sample is a worked case: with 0 as Sunday, days [1, 3] means Monday and
// Wednesday, the same numbering RepeatRule uses. Its startDate and until both fall on a Monday, so
// the rule covers eight Mondays and seven Wednesdays. Choose new sample values that still agree
// with each other.
constexpr std::string_view kNotesTopic = R"guide(# tamble — Notes

A note is one `.md` file, and its file name is its title: `Trip to Lisbon.md` is the note Trip to Lisbon. Write `title:` only for a title a file system cannot hold, such as one with a `/` or a `:` in it. Folders nest: the folder `Trips/` is a note whose own text is `Trips/Trips.md`, and the notes inside the folder are its sub-notes.

## Frontmatter

```markdown
---
tags:
  - trip
  - family
color: "#4a90d9"
Beat: travel
---

Ten days in Lisbon with the #family, planned from [[Packing list|the packing list]].
```

- `tags:` is a YAML list. A tag’s name holds letters, numbers, `_`, `-`, `/` and emoji, never spaces or other punctuation, and is not only numbers. An inline `#tag` in the body works too; inside YAML a bare `#tag` is a comment.
- Quote colours, times and dates: `color: "#4a90d9"`, `timeStart: "09:30"`, `startDate: "2026-11-02"`.
- A key is a property only when the vault declares it (see `properties.md`): `Beat` above is one when `Beat` is declared. Any other key is kept exactly as written and not read.
- `emoji:` gives the note an emoji: `emoji: 🧳`.
- `recurrence:` makes the note recur. `freq` (`daily`, `weekly` or `monthly`) and `startDate` are required; `days` are weekday numbers for a weekly rule (0 is Sunday), `monthDays` day numbers for a monthly one; `until` is the last day; `timeStart`, `timeEnd` and `isTask` carry to every occurrence. Write the rule, never the occurrences: tamble shows them.

```markdown
---
recurrence:
  freq: weekly
  days: [1, 3]
  startDate: "2026-11-02"
  until: "2026-12-21"
  timeStart: "18:00"
  timeEnd: "19:00"
  isTask: false
---

Choir practice.
```

- Never write `id:`; tamble adds it.

## The body

- CommonMark plus wikilinks (`[[Note]]`, `[[Note|shown text]]`), `==highlight==`, task lists (`- [ ] `), pipe tables, fenced code and pictures.
- One line break inside a paragraph is a line break.
- `&nbsp;` alone on a line is an empty paragraph: the only way to keep a blank line.
- A wikilink to a missing note is a dead link, so write that file too.
- Keep every `<!--i:N-->` where it is, directly above its list.
)guide";

// The slot table has two columns on purpose: one strict form to write and the wider set of forms
// accepted when reading. The last sample row shows the difference, where 9:30-10:15 with a plain
// hyphen is read as 09:30–10:15, the padding that normalizeHeaderTime describes. The sample labels
// for entries without one follow defaultEntryLabelFor, so a change to either function's results
// calls for new rows here.
constexpr std::string_view kEntriesTopic = R"guide(# tamble — Entries

An entry is an item inside a note: a meeting, a day of a trip, a release, a book read, a task. Entries follow the note’s own text. Dated entries go on the calendar, and every entry becomes a row when the note is shown as a table.

## When to use one

- A list of like things is one note with an entry per item, not a heading or a note per item.
- Headings are for sections of the note’s own text.
- An item without a date is an `undated` entry.
- Newest first is tamble’s own order; any other order you write is kept exactly.

A changelog, one entry per release:

```markdown
Releases of the app, newest first.

---

**2026-11-16 · 0.2.13 — the Tables release**

Notes can be shown as tables.

---

**2026-11-02 · 0.2.12**

Large folders open faster.
```

## Writing one

After the note’s body: a `---` divider, a blank line, the header line, an optional fields paragraph, and the entry’s body.

```markdown
Errands for the week.

---

**[ ] 2026-11-03 09:30–10:15 · Dentist** #health

location:: Rua Augusta 12
Beat:: errands

Bring the insurance card.
```

The header line is built from these slots, in this order:

| Slot | Written as | Read as |
|---|---|---|
| task | `[ ] ` (open) or `[x] ` (done) right after the opening `**` | `[` + one of space, `x`, `X` + `] `; anything but a space means done |
| date | `YYYY-MM-DD`, or the word `undated` | four, two and two digits with hyphens, or `undated`; required |
| end date | a space, an en dash (U+2013), a space, `YYYY-MM-DD` | a separator and a date; separators: an en or em dash with optional white space around it, a hyphen with white space on both sides, or the word `to` with white space on both sides |
| time | a space and `HH:MM`; for a range an en dash with no spaces and `HH:MM` directly after it | a space and `H:MM` or `HH:MM`, optionally `:SS`; the end after an en or em dash, or a hyphen, each with optional white space, or `to` with white space on both sides |
| label | a space, a middle dot (U+00B7), a space, then the label | everything after the first space-dot-space up to the closing `**` |
| tags | for each tag a space, `#` and the tag’s name | after the closing `**`: runs of spaces or tabs followed by `#` and one or more characters that are neither white space nor `#` |
| id | a space, `^` and the entry’s id | spaces or tabs, `^` and one or more non-space characters, last on the line |

A label needs the space-dot-space: `**2026-11-03 Dentist**` is not a header at all. Without a label, the date is the label (`2026-11-03` shows as Nov 3, 2026).

The fields:

- One `key:: value` per line, directly under the header after a blank line. The keys are `location`, `color` and declared properties.
- All or nothing: one line that is not a field, or one key that is neither `location`, `color` nor a declared property, and the whole paragraph is the first paragraph of the entry’s body.

The header:

- It starts at column 0, outside code fences.
- It counts only under a `---` divider, or when it ends in `^id`. A bold date inside a body is text.
- File order is entry order.

More header lines, and how each is read:

| Header line | Date | End date | Time | Label | Task | Tags |
|---|---|---|---|---|---|---|
| `**2026-11-03**` | 2026-11-03 | | | Nov 3, 2026 | no | |
| `**undated · Packing list**` | undated | | | Packing list | no | |
| `**[x] 2026-11-01 – 2026-11-02 · Offsite** #work` | 2026-11-01 | 2026-11-02 | | Offsite | done | work |
| `**[ ] 2026-11-03 9:30-10:15 · Dentist** #health #town` | 2026-11-03 | | 09:30–10:15 | Dentist | open | health, town |
)guide";

// The property types appear as a count, as a list and as one row each in the values table, so
// adding a type changes all three. The rule that a choice name holds no comma follows from the
// entry form of multi_select: Garden,Kitchen is two choices split at the comma.
constexpr std::string_view kPropertiesTopic = R"guide(# tamble — Properties and tables

A property is a named value that notes and entries carry, such as a status, a rating or a due date; tables show it as a column and sort, filter and group by it.

## Declaring a property

Properties are declared in `properties.json` in the `.tamble/` at the top of the opened folder: the nearest folder above that holds `.tamble/index.json`. When a higher folder holds one too, ask which is meant. Add an object to its `properties` list, keeping what is there:

```json
{ "id": "<any unique id>", "name": "Beat", "type": "text", "sortOrder": 0 }
```

- The seven types: `text`, `number`, `select`, `multi_select`, `date`, `checkbox`, `url`.
- Select choices need no declaring: a new name becomes a choice.
- The names tamble uses itself cannot be properties: `tags`, `color`, `emoji`, `title`, `view`, `links`, `date`, `time`, `task`, `location`.

## Values

| Type | In frontmatter | In an entry’s fields |
|---|---|---|
| `text` | `Beat: travel` | `Beat:: travel` |
| `number` | `Rating: 4` | `Rating:: 4` |
| `select` | `Status: Doing` | `Status:: Doing` |
| `multi_select` | a YAML list: `Topics: [Garden, Kitchen]` | comma-separated: `Topics:: Garden,Kitchen` |
| `date` | `Due: "2026-11-10"`, a range `Due: "2026-11-10/2026-11-14"` | `Due:: 2026-11-10` |
| `checkbox` | `Packed: true` | `Packed:: true` |
| `url` | `Site: https://example.org` | `Site:: https://example.org` |

- A choice name cannot hold a comma.
- A file’s values are set in the app.

## Tables

- Any note can be shown as a Table, Board, Gallery or Timeline whose rows are its entries, sub-notes and files.
- Layouts, sorting, grouping and columns live in `.tamble/views.json`, which agents do not write. A connected agent can set a view by name with the `set_view` tool.
- A table pulls in notes and entries from elsewhere through `links:` in its frontmatter: a note by its path, an entry by its note’s path and `^id`.

```markdown
---
links:
  - "[[Projects/Garden]]"
  - "[[Trips/Lisbon#^e-1234]]"
---

Everything due this month.
```
)guide";

// The diagram sample is wrapped in a fence of four backticks because it shows a fence of three;
// with equal lengths the inner closing fence would end the outer block early.
constexpr std::string_view kFilesTopic = R"guide(# tamble — Files, sheets and diagrams

## Cards

- A file shows as a card when its link stands as a paragraph of its own and points into the top-level `assets/`: `[Budget](assets/budget.csv)` alone on its line.
- A link inside a sentence stays a link, and `![alt](assets/x.png)` is a picture.
- A PDF or any other file goes in `assets/` and is linked.
- A sheet is a CSV in `assets/` linked as a card. Values edited in the CSV are taken in; cell colours live in `.tamble/media/`.
- A drawing’s SVG is only a rendering of strokes kept elsewhere: leave the SVG and its sidecar alone.

```markdown
The month’s spending:

[Budget](assets/budget.csv)

![The garden in May](assets/garden.png)
```

## Diagrams

- A fenced `mermaid` block shows as a diagram.
- A `.mmd` file in `assets/` linked as a card opens as a diagram too.

````markdown
```mermaid
flowchart LR
  Seed --> Sprout --> Harvest
```
````
)guide";

// The names in the sample tree depend on one another: the day shown lies in the month file's month
// and in ISO week 45. Changing the sample day may therefore mean changing the week and month names
// too.
constexpr std::string_view kCalendarTopic = R"guide(# tamble — The calendar

Only in the home folder, whose `.tamble/vault.json` says `"home": true`, is the top-level `Calendar/` folder the calendar. It holds one file per year, month, ISO week and day, and a day’s folder holds the notes filed under that day:

```text
Calendar/
  2026.md
  2026/
    2026-11.md
    2026-W45.md
    11/
      2026-11-03.md
      2026-11-03/
        Lunch with Ana.md
```

- Period files have no frontmatter: no `id:`, no `title:`. The file’s name is what it is.
- A note in a day’s folder is an ordinary note and should carry an entry dated that day.
- One file per period; anything else under `Calendar/` is an ordinary note.
- Outside a home folder, `Calendar/` is an ordinary folder.
)guide";

// The order here is the order of the page's topic list and of the texts in the single page. The
// size is written out: a sixth row without raising it fails to compile, while raising it without
// adding a row leaves an empty topic that would be listed with a blank name.
constexpr std::array<AgentTopic, 5> kTopics{{
    {"notes.md", "a note’s frontmatter (tags, colour, recurrence) and its body", kNotesTopic},
    {"entries.md", "entries, when to use one, and how to write its header line", kEntriesTopic},
    {"properties.md", "properties, and laying notes out as tables", kPropertiesTopic},
    {"files.md", "files, sheets, pictures, drawings and Mermaid diagrams", kFilesTopic},
    {"calendar.md", "the Calendar folder of a home folder", kCalendarTopic},
}};

} // namespace

// The span views the constant table and its strings view literals, so callers may keep either for
// the life of the program and need not copy or free them.
std::span<const AgentTopic> agentTopics() {
    return kTopics;
}

// Uses each topic's file and about but not its text. The two variants differ only in the sentence
// under the Topics heading and in how the topic files are named.
std::string agentGuidePage(GuideVariant variant) {
    const bool forVault = variant == GuideVariant::ForVault;
    std::string page;
    // The heading comes first, straight from the shared constant, so the page begins with exactly
    // the text that identifies a guide.
    page.append(kAgentGuideHeading).append("\n\n");
    // The dialect tag inside the introduction is typed by hand, not inserted from
    // kAgentGuideDialect, so a new tag has to be written in both places.
    page.append(kIntroduction).append("\n");
    page.append(kNever).append("\n");
    page.append(kChoosing).append("\n");
    page.append("## Topics\n\n");
    // Two breaks are needed, one to end the sentence and one for the blank line before the list,
    // as neither sentence carries its own.
    page.append(forVault ? kTopicsForVault : kTopicsForReading).append("\n\n");
    for (const AgentTopic& topic : kTopics) {
        page.append("- `");
        // In a vault the path runs from the top folder, giving .tamble/agents/notes.md for the
        // first topic; the reading page shows just notes.md.
        if (forVault) {
            page.append(kAgentTopicFolder).append("/");
        }
        page.append(topic.file).append("` — ").append(topic.about).append("\n");
    }
    // The last list item already ended its line, so this single break makes the blank line before
    // the checklist heading.
    page.append("\n").append(kChecklist);
    return page;
}

// Starts from the reading variant because its wording says that the topics follow on the same
// page.
std::string agentGuideSinglePage() {
    std::string page = agentGuidePage(GuideVariant::ForReading);
    for (const AgentTopic& topic : kTopics) {
        // The text before always ends in a line break, whether it is the checklist or the previous
        // topic, so one more sets each topic's title off with a blank line.
        page.append("\n").append(topic.text);
    }
    return page;
}

} // namespace tamble::format
