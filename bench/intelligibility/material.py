"""Test material of the intelligibility benchmark, written for it: rhyme
ensembles, everyday sentences and digit strings. Every word is in the
dictionary that pocketsphinx ships (run.py checks it)."""

# Six words each, alike but for the first consonant...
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
    "bell dell fell sell tell well",
    "dime lime mime time chime rhyme",
    "beer deer fear gear near peer",
    "bang fang gang hang rang sang",
    "dip hip lip rip sip tip",
    "bore core four more pour tore",
    "coat boat goat moat note vote",
    "bed fed led red wed shed",
    "cook book hook look took nook",
    "date gate hate late mate rate",
    "bent dent lent rent sent went",
    "pin bin din fin kin tin",
    "bite kite light might night site",
    "cop hop mop pop shop top",
    "sail tail mail nail pail rail",
    "seat beat feat heat meat neat",
]

# ... or for the last one.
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
    "same safe sale sane save sake",
    "lame lane late lake lace laid",
    "rope robe rove road rose rote",
    "beam bean beat beach beef bead",
    "hum hung hut hub hug hull",
    "ram ran rang rat rap rack",
    "sin sing sit sip sick sill",
    "rice ride right ripe rhyme rife",
    "cone code coat comb cove coal",
    "pass pack pad pal pan path",
    "den dead debt deaf dell deck",
    "seam seen seat seed seek seal",
    "bib bid big bin bit bill",
]

DIGIT_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def digit_strings(count=40, seed=2027):
    """Deterministic digit strings, alternately of four and five digits, in
    which every digit comes equally often: the digits, each as often, in an
    order shuffled by a small linear congruential sequence (whose seed puts
    no digit three times in a row)."""
    lengths = [4 + i % 2 for i in range(count)]
    total = sum(lengths)
    pool = [DIGIT_WORDS[i % 10] for i in range(total)]  # 180 digits: each 18 times
    state = seed
    for i in range(len(pool) - 1, 0, -1):
        state = (state * 1103515245 + 12345) % (1 << 31)
        j = (state >> 16) % (i + 1)
        pool[i], pool[j] = pool[j], pool[i]
    out, at = [], 0
    for n in lengths:
        out.append(" ".join(pool[at:at + n]))
        at += n
    return out


# Short everyday sentences; the listener knows the words of all of them but
# not their order.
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
    "the bus was late again",
    "she bought a loaf of bread",
    "my brother lives in the city",
    "turn off the light please",
    "the cat sleeps on the chair",
    "we had soup for dinner",
    "open the window a little",
    "he forgot his keys at home",
    "the children played in the park",
    "it is cold outside tonight",
    "put the cup on the table",
    "i will call you tomorrow",
    "the shop closes at six",
    "she reads a book every night",
    "the dog ran across the road",
    "my phone needs a new battery",
    "we walked along the river",
    "the coffee is too hot",
    "they moved to a bigger house",
    "wash your hands before you eat",
    "the train leaves in ten minutes",
    "he painted the fence green",
    "i lost my umbrella yesterday",
    "the baby is sleeping now",
    "she writes letters to her mother",
    "the garden needs more water",
    "we can meet after lunch",
    "the door was left open",
    "my sister plays the piano",
    "the milk smells a bit sour",
    "do you want some tea",
    "the car would not start",
    "he runs every morning",
    "the movie was very long",
    "bring a coat in case it rains",
    "the birds sing in the spring",
    "i need to buy new shoes",
    "the kitchen floor is wet",
    "our neighbours are very friendly",
    "the clock on the wall stopped",
]


def rhyme_items():
    """(kind, ensemble) for every rhyme ensemble."""
    return [("rhyme-initial", e.split()) for e in RHYME_INITIAL] + \
        [("rhyme-final", e.split()) for e in RHYME_FINAL]


def sentence_vocabulary():
    return sorted({w for s in SENTENCES for w in s.split()})


def all_words():
    words = {w for e in RHYME_INITIAL + RHYME_FINAL for w in e.split()}
    return words | set(DIGIT_WORDS) | set(sentence_vocabulary())
