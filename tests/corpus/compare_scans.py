"""Compares two `tamble-cli vault scan --json` reports of one vault's content in two folders.

The notes, entries, media, placements and links must be the same once what names the folder
itself is set aside: its path, its vault id, and the ids worked out from it or minted afresh at
each open (ids no file of the first folder holds). Those are replaced, in both reports, by names
given in the order the records come in once sorted without them. Prints what differs and exits 1
when anything does.

    compare_scans.py BEFORE.json AFTER.json FOLDER
"""
import json
import os
import re
import sys

KINDS = ("notes", "entries", "media", "placements", "links")
MINTED = re.compile(r"\b(?:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|l[a-z]-[0-9a-f]{16})\b")


def kept_text(folder):
    """Every id a file of the folder holds is kept as it is."""
    parts = []
    for base, _, names in os.walk(folder):
        for name in names:
            if name.endswith((".md", ".json")):
                with open(os.path.join(base, name), encoding="utf-8", errors="replace") as stream:
                    parts.append(stream.read())
    return "\n".join(parts)


def normalised(path, kept):
    with open(path, encoding="utf-8") as stream:
        report = json.load(stream)
    vault = report["vault"]
    text = json.dumps({kind: report[kind] for kind in KINDS}, sort_keys=True)
    text = text.replace(vault["path"], "<folder>").replace(vault["id"], "<vault>")
    minted = sorted({match for match in MINTED.findall(text) if match not in kept})
    records = json.loads(text)
    blank = lambda item: MINTED.sub(lambda m: "?" if m.group(0) in minted else m.group(0), json.dumps(item, sort_keys=True))
    for kind in KINDS:
        records[kind].sort(key=blank)
    text = json.dumps(records, sort_keys=True)
    names = {}
    text = MINTED.sub(lambda m: names.setdefault(m.group(0), f"<minted {len(names)}>") if m.group(0) in minted else m.group(0), text)
    return json.loads(text)


def main():
    kept = kept_text(sys.argv[3])
    before, after = normalised(sys.argv[1], kept), normalised(sys.argv[2], kept)
    if not before["notes"] or not before["notes"][0].get("children"):
        print("the scan found no notes")
        sys.exit(1)
    status = 0
    for kind in KINDS:
        if before[kind] != after[kind]:
            status = 1
            print(f"scan differs in {kind}: {len(before[kind])} before, {len(after[kind])} after")
            left = [json.dumps(item, sort_keys=True) for item in before[kind]]
            right = [json.dumps(item, sort_keys=True) for item in after[kind]]
            for item in [item for item in left if item not in right][:5]:
                print("  only before:", item[:600])
            for item in [item for item in right if item not in left][:5]:
                print("  only after: ", item[:600])
    sys.exit(status)


main()
