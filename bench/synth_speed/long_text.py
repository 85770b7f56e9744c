"""The long text of the speed comparisons: our own sentences, repeated in a
fixed order to about 25,000 bytes (or another size).

    python3 long_text.py OUT.txt
"""
import sys

SENTENCES = [
    "Hello, my name is Doctor Zorvath, and I am here to help you with your problems.",
    "How do you feel about your mother and your father?",
    "That is very interesting. Please tell me more about it.",
    "Why do you think that you are feeling so sad today?",
    "I understand. Many people have felt the same way before, and they got better.",
    "On December 25, 1987 at 10:30 the price was $5.50 for 3 items.",
    "Do you really believe that the computer can think like a person does?",
    "Let us talk about something else for a while, shall we?",
]


def write_long_text(path, size=25000):
    text = []
    i = 0
    length = 0
    while length < size:
        text.append(SENTENCES[(i * 5) % len(SENTENCES)])
        length += len(text[-1]) + 1
        i += 1
    with open(path, "w") as f:
        f.write(" ".join(text) + "\n")


if __name__ == "__main__":
    write_long_text(sys.argv[1])
