"""Test material of the intelligibility benchmark: our own word ensembles,
digit strings and sentences."""

# Six rhyming words each, differing only in the first consonant...
RHYME_INITIAL = [
    "bat cat fat hat mat pat",
    "bill fill hill kill mill pill",
    "bold cold fold gold hold told",
    "bean dean keen lean mean seen",
    "dig fig big pig rig wig",
    "dot got hot lot not pot",
    "bun fun gun nun run sun",
    "ban can fan man pan tan",
    "bake cake fake lake make take",
    "best jest lest nest rest test",
    "bore core four more pour tore",
    "bell cell fell sell tell well",
    "dime lime mime time chime rhyme",
    "deer fear gear hear near peer",
    "bang fang gang hang rang sang",
    "dip hip lip rip sip tip",
]

# ... or only in the last one.
RHYME_FINAL = [
    "bad back bag ban bat bath",
    "pick pig pill pin pit pip",
    "cab can cap cat cash calf",
    "sad sack sag sap sat sash",
    "pun pub pup puff puck pug",
    "kit kick kid kill kin kiss",
    "teen teeth team teak tease teal",
    "dun dub duck dud dug dull",
    "heat heap heal heave heed heath",
    "peace peach peak peas peal peat",
    "mad map mat man mass math",
    "bus but bud buff bug bum",
    "dip did dig dim din dill",
]

DIGIT_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def digit_strings(count=16, length=4):
    """Deterministic digit strings (a small linear congruential sequence)."""
    state = 12345
    out = []
    for _ in range(count):
        words = []
        for _ in range(length):
            state = (state * 1103515245 + 12345) % (1 << 31)
            words.append(DIGIT_WORDS[(state >> 16) % 10])
        out.append(" ".join(words))
    return out


SENTENCES = [
    "how are you feeling today",
    "tell me more about your family",
    "why do you say that",
    "please sit down and relax",
    "what brings you here",
    "do you often feel sad",
    "that is very interesting",
    "let us talk about your work",
    "the weather is nice this morning",
    "i think you need a long rest",
    "can you hear my voice clearly",
    "we will solve this problem together",
]
