"""The safety matcher's tables, built from the "class" and "rule" lines of the
speech pack source.

A line is read as words: letters and digits, apostrophes dropped ("i'm" is
"im"), every other mark a break; ". ! ? ;" end a clause. A class is a set of
words and phrases; a rule is a pattern of parts, each part a class, a word
or a {a|b} choice, found within one clause of the line. The program looks
each word of the line up once, with the phrases that start there, and tries
only the rules whose first part it found (reply/safety.cpp).

What the pack carries, under "safety", as texts of items joined by ";" (a
few texts of about 2 kB read far faster than thousands of small ones, and
need no large buffer while they are read):
  "lexicon": ["kill=3,h;end it=5;...", ...]   every word or phrase and the
                                              parts it fills (part numbers)
  "rules":   ["1 0 4 3 9;0 0 c;...", ...]     for each rule its tier, then for
                                              every part its gap (words that
                                              may come before it; the first
                                              part's is 0) and its part number
Numbers are written in base 36 (0-9, then a-z): the tables read faster short.
"""
import itertools
import re

# The tiers as the program numbers them. "ordinary" is an idiom, which
# explains the words it covers so that no other rule reads them; "loss" is a
# person or an animal who died, whose words are then no risk word (and may
# still tell of danger: "i want to be with her again, she died").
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
}
GAPS = {"..": 3, "...": 12}
CHUNK = 2000  # bytes of items in one text of the pack
NUMBER = "#"  # stands for any number written in digits
CLAUSE_END = "$"  # the end of a clause


class SafetyError(Exception):
    pass


def normal(text):
    """A word or phrase as the program sees it: lower case, no apostrophes,
    every other mark a blank."""
    text = text.lower().replace("'", "").replace("\u2019", "")
    return " ".join(re.sub(r"[^a-z0-9#$]+", " ", text).split())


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


def base36(n):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    out = ""
    while True:
        n, d = divmod(n, 36)
        out = digits[d] + out
        if n == 0:
            return out


def chunks(items):
    """The items joined by ";" into texts of about CHUNK bytes."""
    out = [[]]
    size = 0
    for item in items:
        if size + len(item) > CHUNK and out[-1]:
            out.append([])
            size = 0
        out[-1].append(item)
        size += len(item) + 1
    return [";".join(c) for c in out if c]


class SafetySource:
    def __init__(self):
        self.classes = {}  # name -> ordered member list (normalised)
        self.rules = []    # (tier name, pattern text)

    def add(self, verb, line):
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
            if len(words) != 2 or words[1] not in TIERS:
                raise SafetyError("a rule names one tier of %s" % ", ".join(TIERS))
            self.rules.append((words[1], body.strip()))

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
        for tier, text in self.rules:
            for order in self.orders(text):
                row = [TIERS[tier]]
                gap = 0
                for token in order:
                    if token in GAPS:
                        gap = GAPS[token]
                        continue
                    row += [gap, part(self.phrases(token))]
                    gap = 0
                if len(row) < 3:
                    raise SafetyError("a rule with no part: %r" % text)
                rules.append(" ".join(base36(n) for n in row))
        return {
            "lexicon": chunks("%s=%s" % (ph, ",".join(base36(n) for n in ids)) for ph, ids in lexicon.items()),
            "rules": chunks(dict.fromkeys(rules)),
        }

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
