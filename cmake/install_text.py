#!/usr/bin/env python3
"""Writes the install text (INSTALL.txt) of one platform's archive from its
template, lumetra/win/INSTALL.txt.in or lumetra/mac/INSTALL.txt.in, and the
parts both share, lumetra/INSTALL-shared.txt.in. Prints the files it read,
one a line, for the build's dependencies.

A template is a series of parts, each headed by a line "== NAME ==", or
"== NAME: CHOICE ==" for one of a part's variants. A platform's text is its
part "text". In a part, a line that is only "@name@" (lower case) stands
for the part of that name, or for its variant that the caller chose;
"@NAME@" (upper case) anywhere stands for a value: the caller's, or the
event types that the bus catalogue declares (PING_REQUEST, PING_RESPONSE).
The result is plain ASCII text in lines of fewer than 80 columns."""

import argparse
import re
import sys
from pathlib import Path
from typing import Dict, List, Tuple

SOURCE = Path(__file__).resolve().parent.parent
TEMPLATES = {"windows": SOURCE / "lumetra" / "win" / "INSTALL.txt.in",
             "macos": SOURCE / "lumetra" / "mac" / "INSTALL.txt.in"}
SHARED = SOURCE / "lumetra" / "INSTALL-shared.txt.in"
CATALOGUE = SOURCE / "interfaces" / "bus" / "LMEventCatalogue.h"
# The values taken from the catalogue, by the name of their constant there.
CATALOGUE_VALUES = {"PING_REQUEST": "kPingRequest", "PING_RESPONSE": "kPingResponse"}
TEXT_PART = "text"
MAX_COLUMNS = 79

PART_HEADING = re.compile(r"== ([a-z-]+)(?:: ([a-z-]+))? ==")
PART_LINE = re.compile(r"@([a-z-]+)@")
VALUE = re.compile(r"@([A-Z_]+)@")
NOT_PLAIN = re.compile(r"[^\x20-\x7e]")

# A part's name and, for a variant, its choice ("" for a plain part).
Parts = Dict[Tuple[str, str], List[str]]


class TemplateError(Exception):
    """A template, or what a caller gives it, cannot make a sound text."""


def read_parts(path: Path) -> Parts:
    parts: Parts = {}
    current = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        heading = PART_HEADING.fullmatch(line)
        if heading:
            current = (heading.group(1), heading.group(2) or "")
            if current in parts:
                raise TemplateError(f"{path}:{number}: a second part {line}")
            parts[current] = []
        elif current is None:
            raise TemplateError(f"{path}:{number}: text before the first part heading")
        else:
            parts[current].append(line)
    return parts


def catalogue_values(header: Path) -> Dict[str, str]:
    """The event types, as the catalogue spells them out of its prefix and names."""
    text = header.read_text(encoding="utf-8")
    prefix = re.search(r'#define LM_EVENT_TYPE\(name\) "([^"]*)" name', text)
    values = {}
    for value, constant in CATALOGUE_VALUES.items():
        name = re.search(rf'\b{constant}\[\] = LM_EVENT_TYPE\("([^"]*)"\);', text)
        if not prefix or not name:
            raise TemplateError(f"{header} declares no {constant} in the form this script reads")
        values[value] = prefix.group(1) + name.group(1)
    return values


def _part(parts: Parts, name: str, choices: Dict[str, str]) -> List[str]:
    if (name, "") in parts:
        return parts[(name, "")]
    variants = sorted(choice for part, choice in parts if part == name)
    if not variants:
        raise TemplateError(f'no part "{name}"')
    if name not in choices:
        raise TemplateError(f'the part "{name}" needs a choice: {", ".join(variants)}')
    if (name, choices[name]) not in parts:
        raise TemplateError(f'the part "{name}" has no variant "{choices[name]}"')
    return parts[(name, choices[name])]


def _expand(parts: Parts, name: str, choices: Dict[str, str], within: Tuple[str, ...]) -> List[str]:
    if name in within:
        raise TemplateError(f'the part "{name}" contains itself')
    lines = []
    for line in _part(parts, name, choices):
        inner = PART_LINE.fullmatch(line)
        lines += _expand(parts, inner.group(1), choices, within + (name,)) if inner else [line]
    return lines


def _value(values: Dict[str, str], name: str) -> str:
    if not values.get(name):
        raise TemplateError(f"no value for @{name}@")
    return values[name]


def _check_plain(lines: List[str]) -> None:
    for number, line in enumerate(lines, 1):
        if len(line) > MAX_COLUMNS or NOT_PLAIN.search(line) or line != line.rstrip():
            raise TemplateError(f"line {number} is not printable ASCII of at most {MAX_COLUMNS} "
                                f"columns without trailing blanks: {line!r}")


def install_text(platform: str, values: Dict[str, str], choices: Dict[str, str]) -> str:
    """The platform's install text with the values filled in and the chosen variants."""
    parts = read_parts(SHARED)
    for key, lines in read_parts(TEMPLATES[platform]).items():
        if key in parts:
            raise TemplateError(f"{TEMPLATES[platform]} repeats the shared part {key[0]}")
        parts[key] = lines
    known = dict(catalogue_values(CATALOGUE), **values)
    text = "\n".join(_expand(parts, TEXT_PART, choices, ()))
    text = VALUE.sub(lambda match: _value(known, match.group(1)), text)
    # A part that is empty in the chosen variant leaves no gap behind.
    lines = re.sub(r"\n{3,}", "\n\n", text).strip("\n").splitlines()
    _check_plain(lines)
    return "\n".join(lines) + "\n"


def _assignments(pairs: List[str], option: str) -> Dict[str, str]:
    assigned = {}
    for pair in pairs:
        name, equals, value = pair.partition("=")
        if not equals:
            raise TemplateError(f"{option} takes NAME=VALUE, not {pair!r}")
        assigned[name] = value
    return assigned


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("platform", choices=sorted(TEMPLATES))
    parser.add_argument("output", help="the file to write")
    parser.add_argument("--value", action="append", default=[], metavar="NAME=VALUE",
                        help="fills in @NAME@, e.g. VERSION=1.0.0")
    parser.add_argument("--choice", action="append", default=[], metavar="PART=VARIANT",
                        help="the variant of a part, e.g. signing=unsigned")
    args = parser.parse_args()
    try:
        text = install_text(args.platform, _assignments(args.value, "--value"),
                            _assignments(args.choice, "--choice"))
    except (TemplateError, OSError) as error:
        print(f"install_text.py: {error}", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8", newline="\n") as output:
        output.write(text)
    print("\n".join(str(path) for path in (SHARED, TEMPLATES[args.platform], CATALOGUE)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
