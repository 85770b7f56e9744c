"""Test material of the intelligibility benchmark, written for it: rhyme
ensembles, two sets of sentences of different styles and digit strings. Every word is in the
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

# Longer sentences of running narrative, with the short function words that
# connected speech is full of and that a voice most easily swallows; a
# listener of their own knows all their words, again in no order.
STORY_SENTENCES = [
    "the old man walked to the end of the road and sat down on a bench",
    "she said that the letter was in a drawer of the desk",
    "he was sure that the train to the city had left an hour ago",
    "a boy and his dog ran down to the edge of the lake",
    "the doctor told her that she needed to rest for a week",
    "it was the first time that he had seen the sea",
    "she put the keys in her bag and went out of the house",
    "the rain fell all night and the river rose over the bank",
    "he asked the woman at the desk for a glass of water",
    "they found a small box of old coins under the floor",
    "the teacher wrote the answer on the board and the class was quiet",
    "she thought that the man in the dark coat was a friend of her father",
    "he opened the door and saw that the room was full of smoke",
    "the price of bread went up again in the spring",
    "a cold wind came in from the north and the boats stayed in the harbor",
    "she was afraid that the bridge would not hold the weight of the truck",
    "he read the paper while his wife made a pot of tea",
    "the children were told to wait in the hall until the bell rang",
    "it is hard to say what the weather will do in the mountains",
    "she gave the baby a bath and put him to bed",
    "the farmer sold most of his sheep at the market in town",
    "he could hear the sound of a car coming up the hill",
    "the book was about a girl who sailed around the world",
    "she wanted to know why the shop had closed so early",
    "the men worked on the roof of the church for a month",
    "he took a photograph of the castle from the top of the tower",
    "a letter from the bank said that the loan was late",
    "the cat jumped onto the table and knocked over a cup of milk",
    "she lived in a small flat on the third floor of an old building",
    "he was tired after the long drive and went to sleep at once",
    "the captain said that the ship would sail at the end of the week",
    "they walked along the beach and talked about the past",
    "the light in the window meant that she was still awake",
    "he had a cup of coffee and a piece of cake in the garden",
    "the nurse came in to check that the patient was comfortable",
    "she found the answer at the back of the book",
    "a small crowd had gathered at the corner of the street",
    "the judge asked the witness to tell the court what he had seen",
    "he left the car in the garage and took the bus to work",
    "the smell of fresh bread came from the kitchen of the hotel",
    "she had never been to the south of the country before",
    "the fire was put out before it reached the rest of the forest",
    "he wrote his name at the top of the page and began to read",
    "the girl held the hand of her little brother as they crossed the road",
    "it was a long way from the farm to the nearest village",
    "the police said that the thief had climbed in through a window",
    "she kept a diary of the trip and read it to her friends",
    "he sat at the back of the room and said nothing at all",
    "the sun was low in the sky and the air was getting cold",
    "a woman with a red hat was waiting at the gate",
    "the soldiers marched through the town to the sound of the drums",
    "she asked him if he wanted a slice of the pie",
    "the price of the tickets was more than he had thought",
    "he pulled the boat up onto the sand and tied it to a post",
    "the manager said that the office would be closed on friday",
    "she heard a knock at the door in the middle of the night",
    "the horse stopped at the edge of the river and would not cross",
    "he gave his sister a ring that had belonged to their mother",
    "the leaves turned yellow and fell from the trees in the park",
    "she was the only one in the family who could play the violin",
    "the plane landed in the fog and the passengers cheered",
    "he spent the summer working on a farm in the west",
    "the old clock in the hall struck twelve and the guests went home",
    "she poured the soup into a bowl and cut a slice of bread",
    "the letter said that his uncle had died in the war",
    "a fox ran across the field and into the woods",
]

# The function words whose misses the bench counts one by one.
FUNCTION_WORDS = ["the", "a", "of", "to", "in", "and", "was", "that", "she", "he"]


def rhyme_items():
    """(kind, ensemble) for every rhyme ensemble."""
    return [("rhyme-initial", e.split()) for e in RHYME_INITIAL] + \
        [("rhyme-final", e.split()) for e in RHYME_FINAL]


def sentence_vocabulary(sentences=None):
    return sorted({w for s in (SENTENCES if sentences is None else sentences) for w in s.split()})


def all_words():
    words = {w for e in RHYME_INITIAL + RHYME_FINAL for w in e.split()}
    return words | set(DIGIT_WORDS) | set(sentence_vocabulary()) | set(sentence_vocabulary(STORY_SENTENCES))
