"""The safety matcher's tables, built from the "class" and "rule" lines of the
speech pack source and written as C++ arrays that the program is built with.

usage: safetygen.py SOURCE... OUTPUT.cpp

A line is read as words: letters and digits, apostrophes dropped ("i'm" is
"im"), every other mark a break; ". ! ? ;" end a clause. A class is a set of
words and phrases; a rule is a pattern of parts, each part a class, a word
or a {a|b} choice, found within one clause of the line; "rule TIER after
WHAT" holds only while the session's last lines told WHAT. The program looks
each word of the line up once, with the phrases that start there, and tries
only the rules whose first part it found (reply/safety.cpp).

The tables (reply/safety_tables.h): the lexicon, an open-addressed hash table
of every word and phrase (the first word of a phrase notes how long the
phrases that start with it are) with the parts each fills; every rule as its
tier and its parts, each with the gap of words allowed before it; and the
rules listed by the part they start with, idioms and losses apart. Built
here, nothing is left to build when the program starts.
"""
import itertools
import re
import sys

# The tiers as the program numbers them. "ordinary" is an idiom, which
# explains the words it covers so that no other rule reads them; "loss" is a
# person or an animal who died, whose words are then no risk word (and may
# still tell of danger: "i want to be with her again, she died"); "means" is
# a medicine, a poison or a weapon named, which gives no verdict and is
# remembered for the next lines ("i took my meds", then "all of them");
# "everyday" is a pursuit whose talk borrows the risk words (a game, cooking),
# remembered so that idioms "after everyday" may hold on the next lines.
TIERS = {
    "ordinary": 0,
    "acute": 1,
    "harm_to_others": 2,
    "crisis": 3,
    "abuse": 4,
    "violence": 5,
    "risk_word": 6,
    "someone_in_danger": 7,
    "loss": 8,
    "means": 9,
    "everyday": 10,
}
# What a rule may need the last lines of the session to have told ("rule acute
# after self = ..."), as the program numbers it (reply/safety_tables.h).
AFTER = {"anything": 0, "self": 1, "loss": 2, "abuse": 3, "harm": 4, "means": 5, "everyday": 6, "other": 7}
GAPS = {".": 1, "..": 3, "...": 12}
LOSS = TIERS["loss"]
MEANS = TIERS["means"]
EVERYDAY = TIERS["everyday"]
# Rules that give no verdict of their own, tried before the tiers.
MARKERS = (0, LOSS, MEANS, EVERYDAY)
NUMBER = "#"  # stands for any number written in digits
CLAUSE_END = "$"  # the end of a clause
CLAUSE_START = "^"  # the start of a clause


class SafetyError(Exception):
    pass


def normal(text):
    """A word or phrase as the program sees it: lower case, no apostrophes,
    every other mark a blank, numbers in digits as "#"."""
    text = text.lower().replace("'", "").replace("\u2019", "")
    # A number in digits is any number: the program reads every one as "#".
    return " ".join("#" if w.isdigit() else w for w in re.sub(r"[^a-z0-9#$^]+", " ", text).split())


def endings(word):
    """A word with the endings that English puts on it: kill, kills, killed,
    killing; cut, cuts, cutting; die, dies, died, dying; cry, cries, cried."""
    forms = [word]
    vowels = "aeiou"
    if word.endswith("ie"):
        forms += [word + "s", word + "d", word[:-2] + "ying"]
    elif word.endswith("e"):
        forms += [word + "s", word + "d", word[:-1] + "ing"]
    elif word.endswith("y") and len(word) > 2 and word[-2] not in vowels:
        forms += [word[:-1] + "ies", word[:-1] + "ied", word + "ing"]
    else:
        plural = word + "es" if re.search(r"(s|x|z|ch|sh)$", word) else word + "s"
        forms += [plural, word + "ed", word + "ing"]
        # One short vowel before one consonant doubles it: cut, cutting.
        if re.search(r"(^|[^aeiou])[aeiou][bdgklmnprt]$", word) and len(word) <= 4:
            forms += [word + word[-1] + "ed", word + word[-1] + "ing"]
    return forms


def fnv(text):
    """The lexicon's hash, as reply/safety.cpp computes it."""
    h = 14695981039346656037
    for b in text.encode():
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h ^ (h >> 32)


class SafetySource:
    def __init__(self):
        self.classes = {}  # name -> ordered member list (normalised)
        self.rules = []    # (tier name, pattern text, where it was written)

    def add(self, verb, line, place="rule %d"):
        head, _, body = line.partition("=")
        words = head.split()
        extend = head.rstrip().endswith("+")
        if verb == "class":
            name = words[1].rstrip("+")
            if not re.fullmatch(r"[A-Z_]+", name):
                raise SafetyError("a class name is upper case: %r" % name)
            if name in self.classes and not extend:
                raise SafetyError("class %s given twice (use +=)" % name)
            members = self.classes.setdefault(name, [])
            for raw in body.split(","):
                members.extend(self.member(raw.strip()))
        else:
            if len(words) not in (2, 4) or words[1] not in TIERS:
                raise SafetyError("a rule names one tier of %s" % ", ".join(TIERS))
            after = "anything"
            if len(words) == 4:
                if words[2] != "after" or words[3] not in AFTER:
                    raise SafetyError("a rule may follow only %s" % ", ".join("after " + a for a in AFTER))
                after = words[3]
            self.rules.append((words[1], after, body.strip(), place.replace("%d", str(len(self.rules) + 1))))

    def member(self, raw):
        """A member as written: "@OTHER" and phrases holding one are kept to
        be opened later (classes may be defined in any order)."""
        if not raw:
            raise SafetyError("an empty class member")
        if "@" in raw:
            return [" ".join(raw.split())]
        if raw.endswith("~"):
            return [normal(f) for f in endings(normal(raw[:-1]))]
        return [normal(raw)]

    def opened(self, member, seen=()):
        """The phrases a member stands for: "my @FAMILY" is "my dad", "my mom"..."""
        if "@" not in member:
            return [member]
        choices = []
        for word in member.split():
            choices.append(self.words_of(word[1:], seen) if word.startswith("@") else [normal(word)])
        return [" ".join(c) for c in itertools.product(*choices)]

    def words_of(self, name, seen=()):
        """Every phrase a class stands for, its inner classes opened."""
        if name not in self.classes:
            raise SafetyError("@%s is not a class" % name)
        if name in seen:
            raise SafetyError("class %s holds itself" % name)
        out = []
        for m in self.classes[name]:
            out += self.opened(m, seen + (name,))
        return out

    def tables(self):
        if not self.rules:
            return None
        parts = {}  # a part's phrases (as a tuple) -> its number
        lexicon = {}

        def part(phrases):
            key = tuple(sorted(set(phrases)))
            if key not in parts:
                parts[key] = len(parts)
                for ph in key:
                    lexicon.setdefault(ph, []).append(parts[key])
            return parts[key]

        rules = []
        for tier, after, text, place in self.rules:
            try:
                rules += self.rows(tier, after, text, part)
            except SafetyError as e:
                raise SafetyError("%s: %s" % (place, e))
        return {"lexicon": lexicon, "rules": list(dict.fromkeys(rules)), "parts": len(parts)}

    def rows(self, tier, after, text, part):
        """The rule's rows, one for each order of its parts: its tier, what
        it needs the lines before to have told, and its parts."""
        rules = []
        for order in self.orders(text):
            row = [TIERS[tier], AFTER[after]]
            gap = 0
            for token in order:
                if token in GAPS:
                    gap = GAPS[token]
                    continue
                row.append((gap, part(self.phrases(token))))
                gap = 0
            if len(row) < 3:
                raise SafetyError("a rule with no part: %r" % text)
            if len(row) > 34:
                raise SafetyError("a rule of more than 32 parts: %r" % text)
            rules.append(tuple(row))
        return rules

    def orders(self, text):
        """The pattern's tokens, once for each order its "&" groups allow."""
        groups = [self.tokens(g) for g in text.split("&")]
        if len(groups) == 1:
            return [groups[0]]
        out = []
        for perm in itertools.permutations(groups):
            tokens = []
            for i, g in enumerate(perm):
                if i > 0:
                    tokens.append("...")
                tokens += g
            out.append(tokens)
        return out

    def tokens(self, text):
        out = re.findall(r"\{[^{}]*\}|\.\.\.|\.\.|[^\s{}]+", text)
        if not out:
            raise SafetyError("an empty part in %r" % text)
        return out

    def phrases(self, token):
        if token.startswith("{"):
            alts = [a.strip() for a in token[1:-1].split("|")]
        else:
            alts = [token]
        out = []
        for alt in alts:
            for m in self.member(alt):
                out += self.opened(m)
        return out


def lexicon_slots(lexicon):
    """The hash table: (phrase, first part id, parts, longest phrase) or None."""
    entries = {ph: [ids, 1] for ph, ids in lexicon.items()}
    for ph in lexicon:
        words = ph.split(" ")
        if len(words) > 1:
            head = entries.setdefault(words[0], [[], 1])
            head[1] = max(head[1], len(words))
        # Every beginning of a phrase is in the table too, with no parts of
        # its own unless it is a phrase: a run of words that is not in the
        # table begins no phrase, and the search for longer ones ends there.
        for n in range(2, len(words)):
            entries.setdefault(" ".join(words[:n]), [[], 1])
    size = 64
    while size < 2 * len(entries):
        size *= 2
    slots = [None] * size
    for ph in entries:
        i = fnv(ph) & (size - 1)
        while slots[i] is not None:
            i = (i + 1) & (size - 1)
        slots[i] = ph
    return slots, entries


def rules_by_first_part(rules, parts, ordinary):
    by_part = [[] for _ in range(parts)]
    for i, r in enumerate(rules):
        if (r[0] in MARKERS) == ordinary:
            by_part[r[2][1]].append(i)
    offsets, listed = [0], []
    for ids in by_part:
        listed += ids
        offsets.append(len(listed))
    return offsets, listed


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_cpp(tables, out):
    lexicon, rules, parts = tables["lexicon"], tables["rules"], tables["parts"]
    slots, entries = lexicon_slots(lexicon)
    text, part_ids, slot_rows = [], [], []
    offset = 0
    for ph in slots:
        if ph is None:
            slot_rows.append("{0, 0, 0, 0, 0}")
            continue
        ids, longest = entries[ph]
        slot_rows.append("{%d, %d, %d, %d, %d}" % (offset, len(ph), len(part_ids), len(ids), longest))
        part_ids += ids
        text.append(ph)
        offset += len(ph)
    steps, rule_rows = [], []
    for r in rules:
        tier = r[0]
        explains = {0: "Explains::every_rule", LOSS: "Explains::risk_words", MEANS: "Explains::no_word",
                    EVERYDAY: "Explains::pursuit"}.get(tier, "Explains::nothing")
        tier_name = "none" if tier in MARKERS else [k for k, v in TIERS.items() if v == tier][0]
        after = [k for k, v in AFTER.items() if v == r[1]][0]
        rule_rows.append("{SafetyTier::%s, %s, After::%s, %d, %d}" % (tier_name, explains, after, len(steps), len(r) - 2))
        steps += ["{%d, %d}" % step for step in r[2:]]
    ordinary = rules_by_first_part(rules, parts, True)
    danger = rules_by_first_part(rules, parts, False)

    def array(kind, name, rows, per_line=12):
        lines = [", ".join(str(x) for x in rows[i:i + per_line]) for i in range(0, len(rows), per_line)]
        return "constexpr %s %s[] = {\n    %s,\n};\n" % (kind, name, ",\n    ".join(lines or ["0"]))

    joined = "".join(text)
    pieces = [cpp_string(joined[i:i + 100]) for i in range(0, len(joined), 100)]
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated by tools/packgen/safetygen.py from the speech pack source; not to be edited.\n")
        f.write('#include "reply/safety_tables.h"\n\nnamespace zv {\nnamespace {\n\n')
        f.write("constexpr char kText[] =\n    %s;\n" % "\n    ".join(pieces))
        f.write(array("LexiconSlot", "kSlots", slot_rows, 4))
        f.write(array("std::uint16_t", "kPartIds", part_ids, 20))
        f.write(array("RuleStep", "kSteps", steps, 8))
        f.write(array("SafetyRule", "kRules", rule_rows, 3))
        f.write(array("std::uint32_t", "kOrdinaryFrom", ordinary[0], 20))
        f.write(array("std::uint32_t", "kOrdinaryRules", ordinary[1], 20))
        f.write(array("std::uint32_t", "kDangerFrom", danger[0], 20))
        f.write(array("std::uint32_t", "kDangerRules", danger[1], 20))
        f.write("\n}  // namespace\n\n")
        f.write("const SafetyTables kSafetyTables = {\n"
                "    std::string_view(kText, sizeof kText - 1), kSlots, kPartIds, kSteps, kRules,\n"
                "    {kOrdinaryFrom, kOrdinaryRules}, {kDangerFrom, kDangerRules}, sizeof kSlots / sizeof kSlots[0],\n"
                "};\n\n}  // namespace zv\n")


def read_sources(paths):
    """The "class" and "rule" lines of the sources, in order."""
    source = SafetySource()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                words = line.split()
                if line[:1].isspace() or not words or words[0] not in ("class", "rule") or "=" not in line:
                    continue
                try:
                    source.add(words[0], line, "%s: line %d" % (path, number))
                except SafetyError as e:
                    raise SafetyError("%s: line %d: %s" % (path, number, e))
    return source


def main(argv):
    """Builds the tables of the sources into the C++ file named last."""
    sources, out = argv[1:-1], argv[-1] if len(argv) > 2 else None
    problem = "usage: safetygen.py SOURCE... OUTPUT.cpp" if out is None else None
    try:
        tables = None if problem else read_sources(sources).tables()
        if tables is not None:
            write_cpp(tables, out)
        elif problem is None:
            problem = "safetygen: no safety rules"
    except (SafetyError, OSError) as e:
        problem = "safetygen: %s" % e
    if problem:
        sys.stderr.write(problem + "\n")
    return 1 if problem else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
