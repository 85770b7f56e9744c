#!/usr/bin/env python3
"""Expands the readable speech pack source into the JSON speech pack.

usage: packgen.py SOURCE... OUTPUT

The sources, read one after the other as one text, are written for people: one phrase per keyword line, in any case,
with contractions written once.  The brain looks for each keyword as a plain
substring of the typed line with one blank added at each end, so a phrase
meant as whole words must be followed by a blank or by whatever mark a person
types after a word.  This tool writes those variants so that nobody has to.

Source lines (a line starting with "#" is a comment):

  define NAME = PHRASE        $NAME in a later keyword stands for PHRASE
  topics                      then indented lines: one topic each
  opposites                   then indented lines: FIRST = SECOND
  action [RANK]               a script-tag group; indented "key" and "say" lines
                              (rank 0 unless given: the safety groups carry theirs)
  entry RANK                  a scanned group; indented lines:
    memory PHRASE             the phrase remembered when the entry answers
    key PHRASE                a keyword phrase (see below)
    say TEXT                  a reply text, used exactly as written

A keyword phrase:
  want to die                 whole words: a blank before, and after it each
                              closer (blank . , ! ?), so "die?", "die...",
                              "die!!" and "die :(" all match. An apostrophe
                              or a hyphen is no closer here: "you'd" is not
                              "you", "die-hard" is not "die"
  suicid-                     a trailing "-" leaves the end open: a stem
  die+                        a trailing "+" adds the rarer marks too
                              (: ) " ' -, never the echo mark "*"), for the
                              risk words that no mark may hide: "die:(",
                              "die-" and "die'" match as well
  see the point$              a trailing "$" asks for a mark after the words,
                              not a blank: "see the point." but not "see the
                              point of homework"
  i feel *                    a "*" takes the echoed rest of the line
  {want to|wanna|wana} die    alternatives, every combination is written
  don't                       a word with an apostrophe is also written
                              without it ("DONT"), as people type it
  <catch-all>                 a script tag is written exactly as it stands

The safety matcher reads meaning, not spellings; its tables are built into
the program by safetygen.py from these lines:

  class NAME = MEMBER, ...    a word class: words and phrases, "@OTHER" for
                              another class, "kill~" for a word with its
                              endings (kills, killed, killing), "#" for any
                              number written in digits
  rule TIER = PATTERN         a pattern of classes, words and {a|b} choices;
                              "." lets 1 word pass between two parts, ".."
                              up to 3, "..." any number within the clause;
                              "&" joins parts that may come in either order;
                              "^" and "$" are the start and end of a clause
"""
import itertools
import json
import re
import sys

import safetygen

CLOSERS = [" ", ".", ",", "!", "?"]
# Marks that also follow a word now and then; "+" asks for these as well.
RARE_CLOSERS = [":", ")", '"', "'", "-"]


class SourceError(Exception):
    pass


def alternatives(phrase):
    """Every spelling that the {a|b} groups of a phrase stand for."""
    parts = re.split(r"(\{[^{}]*\})", phrase)
    choices = []
    for part in parts:
        if part.startswith("{") and part.endswith("}"):
            choices.append(part[1:-1].split("|"))
        elif "{" in part or "}" in part:
            raise SourceError("unbalanced braces in %r" % phrase)
        else:
            choices.append([part])
    return ["".join(c) for c in itertools.product(*choices)]


def apostrophe_forms(phrase):
    """The phrase as written, then with each word's apostrophes dropped."""
    words = phrase.split(" ")
    options = [[w, w.replace("'", "")] if "'" in w else [w] for w in words]
    return [" ".join(c) for c in itertools.product(*options)]


def substitute(phrase, names):
    def named(m):
        if m.group(1) not in names:
            raise SourceError("$%s is not defined" % m.group(1))
        return names[m.group(1)]
    return re.sub(r"\$([A-Z_]+)", named, phrase)


def expand_keyword(phrase, names=None):
    phrase = " ".join(substitute(phrase, names or {}).split())
    if phrase.startswith("<") and phrase.endswith(">"):
        return [phrase]
    out = []
    for spelling in alternatives(phrase):
        spelling = " ".join(spelling.split())
        for form in apostrophe_forms(spelling):
            body = " " + form.upper()
            if body.endswith("*"):
                out.append(body)
            elif body.endswith("$"):
                out.extend(body[:-1] + c for c in CLOSERS if c != " ")
            elif body.endswith("+"):
                out.extend(body[:-1] + c for c in CLOSERS + RARE_CLOSERS)
            elif body.endswith("-") and not body.endswith(" -"):
                out.append(body[:-1])
            elif body.endswith(" -"):
                out.append(body[:-1])  # the blank stays: a word must follow
            else:
                out.extend(body + c for c in CLOSERS)
    return out


def unique(items):
    seen = set()
    return [i for i in items if not (i in seen or seen.add(i))]


def numbered(paths):
    """(place, line) for every line of the files, in order."""
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                yield "%s: line %d" % (path, number), line


def parse(lines):
    """The pack from (place, line) pairs; a plain list of lines also serves."""
    pack = {"topics": [], "opposites": [], "actions": [], "mappings": []}
    section = None
    entry = None
    names = {}
    safety = safetygen.SafetySource()
    for number, raw in enumerate(lines, 1):
        place = "line %d" % number
        if isinstance(raw, tuple):
            place, raw = raw
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        try:
            if not line.startswith(" "):
                words = line.split()
                entry = None
                if words[0] == "define" and len(words) >= 4 and words[2] == "=":
                    names[words[1]] = substitute(line.split("=", 1)[1].strip(), names)
                    section = None
                elif words == ["topics"] or words == ["opposites"]:
                    section = words[0]
                elif words[0] in ("class", "rule") and "=" in line:
                    safety.add(words[0], line, place)
                    section = None
                elif (words[0] == "action" and len(words) <= 2) or (words[0] == "entry" and len(words) == 2):
                    section = "actions" if words[0] == "action" else "mappings"
                    entry = {"rank": int(words[1]) if len(words) == 2 else 0,
                             "keywords": [], "reassemblies": []}
                    pack[section].append(entry)
                else:
                    raise SourceError("unknown section %r" % line)
                continue
            item = line.strip()
            if section == "topics":
                pack["topics"].append(item)
            elif section == "opposites":
                first, sep, second = item.partition(" = ")
                if not sep:
                    raise SourceError("an opposite needs FIRST = SECOND")
                pack["opposites"] += [first.strip(), second.strip()]
            elif entry is not None:
                verb, _, rest = item.partition(" ")
                if verb == "key":
                    entry["keywords"] += expand_keyword(rest, names)
                elif verb == "say":
                    entry["reassemblies"].append(rest)
                elif verb == "memory":
                    entry["memory"] = rest
                else:
                    raise SourceError("unknown line %r" % item)
            else:
                raise SourceError("line outside a section")
        except (SourceError, safetygen.SafetyError, ValueError) as e:
            raise SourceError("%s: %s" % (place, e))
    for group in pack["actions"] + pack["mappings"]:
        group["keywords"] = unique(group["keywords"])
        if not group["reassemblies"]:
            raise SourceError("an entry with keywords %r has no texts" % group["keywords"][:1])
        for k in group["keywords"]:
            if len(k) > 128:
                raise SourceError("keyword longer than 128 bytes: %r" % k)
    # The safety rules are built into the program (safetygen.py); a mistake
    # in them is named here too.
    try:
        safety.tables()
    except safetygen.SafetyError as e:
        raise SourceError(str(e))
    return pack


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: packgen.py SOURCE... OUTPUT\n")
        return 2
    try:
        pack = parse(numbered(argv[1:-1]))
    except (SourceError, OSError) as e:
        sys.stderr.write("packgen: %s\n" % e)
        return 1
    # Compact: the program reads it, people read the source.
    text = json.dumps(pack, separators=(",", ":"), ensure_ascii=False) + "\n"
    with open(argv[-1], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
