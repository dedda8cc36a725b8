#!/usr/bin/env python3
"""Each module of the host includes only what the layer table of
docs/architecture.md lets it use.

    check_includes.py ARCHITECTURE_MD SRC_DIR

The table's rows name a folder (`injector/`) and, in their last column,
what it may use: folders (`common/`), single headers (`shell/app.h`), a
header name any module may offer (`command_table.h`), or "everything".
A module always uses itself. The table is ordered outer to inner: a row
may name only layers of the rows below it, so that no two layers use each
other. Prints each include that breaks the table and exits 1; exits 2 when
the table cannot be read or names a layer above the row that uses it.
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`([a-z_]+)/`\s*\|.*\|([^|]*)\|\s*$")
TICKED = re.compile(r"`([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def read_table(text):
    """The rows of the table in the section "## Native host", in order."""
    rules = {}
    section = text.split("\n## Native host", 1)[-1].split("\n## ", 1)[0] if "\n## Native host" in text else ""
    for line in section.splitlines():
        match = ROW.match(line)
        if not match:
            continue
        folder, may_use = match.group(1), match.group(2)
        rule = {"everything": "everything" in may_use, "folders": set(), "files": set(), "names": set()}
        for item in TICKED.findall(may_use):
            if item.endswith("/"):
                rule["folders"].add(item.rstrip("/"))
            elif "/" in item:
                rule["files"].add(item)
            elif item.endswith(".h"):
                rule["names"].add(item)
        rules[folder] = rule
    return rules


def upward_uses(rules):
    """Each folder or file a row names that is not of a row below it."""
    order = list(rules)
    found = []
    for index, (folder, rule) in enumerate(rules.items()):
        below = set(order[index + 1 :])
        for used in sorted(rule["folders"] | {item.split("/", 1)[0] for item in rule["files"]}):
            if used in rules and used not in below:
                found.append(f"{folder}/ may use {used}/, which is not a layer below it in the table")
    return found


def allowed(rule, module, layer, header):
    if layer == module or rule["everything"] or layer in rule["folders"]:
        return True
    return f"{layer}/{header}" in rule["files"] or header in rule["names"]


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    rules = read_table(pathlib.Path(argv[1]).read_text(encoding="utf-8"))
    if not rules:
        print(f"{argv[1]}: no layer table", file=sys.stderr)
        return 2
    upward = upward_uses(rules)
    if upward:
        for line in upward:
            print(f"{argv[1]}: {line}")
        return 2
    src = pathlib.Path(argv[2])
    broken = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        module = path.relative_to(src).parts[0]
        rule = rules.get(module)
        if rule is None:
            broken.append(f"{path.relative_to(src)}: the module {module}/ is not in the layer table")
            continue
        for layer, header in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if not allowed(rule, module, layer, header):
                broken.append(f"{path.relative_to(src)}: includes {layer}/{header}, which {module}/ may not use")
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
