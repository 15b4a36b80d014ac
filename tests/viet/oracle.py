#!/usr/bin/env python3
"""A second, independent model of the Vietnamese text library, checked
against the real one call by call.

The model is written in another style from the C++ library and from other
tables: the letters come from the decomposition of every VISCII code (base
letter plus mark bits), not from the letter grid that the library derives
its tables from, and the case pairs from the list of the 67 VISCII pairs.
Every algorithm is the plain step-by-step form.  The script generates a few
hundred thousand calls from a fixed seed, sends them to oracle_driver (one
per line), and compares each answer with its own.

Usage: oracle.py PATH_TO_ORACLE_DRIVER [chars|compare|keys|styles]
(chars: the character model and the marks; compare: syllables, vowel codes
and comparisons; keys: keystrokes and replaced mark keys; styles: the tone
moved between the two tone styles and keystrokes in the new style; all when
not given)
"""

import random
import subprocess
import sys

# ---------------------------------------------------------------------------
# Character model.

# Decomposition of 0x80 + n: base letter and mark bits in hex; "--" for Đ/đ,
# which decompose by rule.
DECOMPOSITION = """
A10 A21 A22 A30 A41 A42 A44 A50
E08 E10 E41 E42 E44 E48 E50 O41
O42 O44 O48 O50 O90 O81 O82 O84
I10 O04 O10 I04 U04 U08 U10 Y02
O08 a21 a22 a30 a41 a42 a44 a50
e08 e10 e41 e42 e44 e48 e50 o41
o42 o44 o48 O88 O80 o50 o82 o84
i10 U90 U81 U82 U84 o80 o81 U80
A02 A01 A40 A08 A04 A20 a24 a28
E02 E01 E40 E04 I02 I01 I08 y02
--- u81 O02 O01 O40 a10 y04 u82
u84 U02 U01 y08 y10 Y01 o88 u80
a02 a01 a40 a08 a04 a20 u88 a48
e02 e01 e40 e04 i02 i01 i08 i04
--- u90 o02 o01 o40 o08 o04 o10
u10 u02 u01 u08 u04 y01 o90 U88
""".split()
assert len(DECOMPOSITION) == 128

C0_CAPITALS = [0x02, 0x05, 0x06, 0x14, 0x19, 0x1E]
C0_WORDS = {0x02: 0x2441, 0x05: 0x2841, 0x06: 0x4841,
            0x14: 0x0459, 0x19: 0x0859, 0x1E: 0x1059}


def decomposition_word(code):
    if code == 0xD0 or code == 0xF0:
        return 0
    if code >= 0x80:
        cell = DECOMPOSITION[code - 0x80]
        return ord(cell[0]) | int(cell[1:], 16) << 8
    if code in C0_WORDS:
        return C0_WORDS[code]
    return code


CASE_PAIRS = """
02/C6 05/C7 06/E7 14/D6 19/DB 1E/DC 80/D5 81/A1 82/A2 83/A3 84/A4 85/A5 86/A6
87/A7 88/A8 89/A9 8A/AA 8B/AB 8C/AC 8D/AD 8E/AE 8F/AF 90/B0 91/B1 92/B2 93/B5
94/FE 95/BE 96/B6 97/B7 98/B8 99/F6 9A/F7 9B/EF 9C/FC 9D/FB 9E/F8 9F/CF A0/F5
B3/DE B4/BD B9/F1 BA/D1 BB/D7 BC/D8 BF/DF C0/E0 C1/E1 C2/E2 C3/E3 C4/E4 C5/E5
C8/E8 C9/E9 CA/EA CB/EB CC/EC CD/ED CE/EE D0/F0 D2/F2 D3/F3 D4/F4 D9/F9 DA/FA
DD/FD FF/E6
""".split()
assert len(CASE_PAIRS) == 67

CASE_TABLE = [None] * 128
for pair in CASE_PAIRS:
    cap, small = (int(x, 16) for x in pair.split("/"))
    if cap >= 0x80:
        CASE_TABLE[cap - 0x80] = small - 0x80
    CASE_TABLE[small - 0x80] = 0x80 - cap if cap >= 0x80 else -cap
assert None not in CASE_TABLE

CLASS_END, CLASS_SEPARATOR, CLASS_CONTROL, CLASS_VOWEL, CLASS_CONSONANT = 0, 1, 2, 4, 8
VOWEL_LIST = [ord(c) for c in "aeiouyAEIOUY"] + C0_CAPITALS
C0_SMALL = {0x02: 0xC6, 0x05: 0xC7, 0x06: 0xE7, 0x14: 0xD6, 0x19: 0xDB, 0x1E: 0xDC}
C0_SMALL_LIST = [0xC6, 0xC7, 0xD6, 0xDB, 0xDC, 0xE7]

# Modifier group of a modifier bit within its base letter, for the weights.
GROUPS = {"A": {0x20: 1, 0x40: 2}, "E": {0x40: 1}, "O": {0x40: 1, 0x80: 2}, "U": {0x80: 1}}
TONE_INDEX = {0: 0, 0x01: 1, 0x02: 2, 0x04: 3, 0x08: 4, 0x10: 5}


def weight_of_letter(code):
    """B * 256 + 6g + t, from the decomposition."""
    if code in (0xD0, 0xF0):
        return (code - 0x8C) * 256 + 1
    word = decomposition_word(code)
    base, bits = word & 0xFF, word >> 8
    group = GROUPS.get(chr(base).upper(), {}).get(bits & 0xE0, 0)
    assert (bits & 0xE0) == 0 or group != 0
    return base * 256 + 6 * group + TONE_INDEX[bits & 0x1F]


def u8(x):
    return x & 0xFF


def s8(x):
    x &= 0xFF
    return x - 256 if x >= 128 else x


def char_class(ch):
    ch = u8(ch)
    if ch >= 0x80:
        return CLASS_CONSONANT if ch in (0xD0, 0xF0) else CLASS_VOWEL
    if ch in VOWEL_LIST:
        return CLASS_VOWEL
    if ch < 0x20:
        return CLASS_END if ch == 0 else CLASS_CONTROL
    if 0x41 <= ch <= 0x5A or 0x61 <= ch <= 0x7A:
        return CLASS_CONSONANT
    return CLASS_SEPARATOR


def to_lower(ch):
    ch = u8(ch)
    if ch >= 0x80:
        v = CASE_TABLE[ch - 0x80]
        return 0x80 + v if v > 0 else ch
    if 0x41 <= ch <= 0x5A:
        return ch + 0x20
    if ch in C0_SMALL:
        return C0_SMALL[ch]
    return ch


def to_upper(ch):
    ch = u8(ch)
    if ch < 0x80:
        return ch - 0x20 if 0x61 <= ch <= 0x7A else ch
    v = CASE_TABLE[ch - 0x80]
    if ch in C0_SMALL_LIST:
        return -v
    return ch if v > 0 else 0x80 - v


def weight(ch):
    ch = u8(ch)
    if ch >= 0x80 or ch in C0_CAPITALS:
        return weight_of_letter(ch)
    return ch * 256


WEIGHTS = [weight(c) for c in range(256)]
assert len(set(WEIGHTS)) == 256 and max(WEIGHTS) == 0x7F00
# The telling weights, as a check on the model itself.
for code, w in [(0x80, 0x4105), (0xC5, 0x4106), (0x02, 0x4109), (0xC2, 0x410C), (0x87, 0x4111),
                (0xD0, 0x4401), (0xB4, 0x4F0C), (0xF0, 0x6401), (0xFE, 0x6F11), (0xF1, 0x750B),
                (0xDC, 0x7905), (0x05, 0x410A), (0x06, 0x4110), (0x14, 0x5903), (0x19, 0x5904),
                (0x1E, 0x5905)]:
    assert WEIGHTS[code] == w, hex(code)


# The comparison runs these for every character it reads: kept as tables of
# the step-by-step answers above.
CLASSES = [char_class(c) for c in range(256)]
LOWER = [to_lower(c) for c in range(256)]


def compare_char(a, b):
    a, b = u8(a), u8(b)
    if a == b:
        return 0
    return -1 if WEIGHTS[a] < WEIGHTS[b] else 1


# ---------------------------------------------------------------------------
# Marks.

INITIAL_KEYS = [ord(c) for c in "'`?~.(^+d\\"]
mark_keys = list(INITIAL_KEYS)

BASE_LETTERS = [int(x, 16) for x in """
61 E5 E2 65 EA 69 6F F4 BD 75 DF 79 E1 E0 E4 E3 D5 E9 E8 EB A8 A9 F3 F2 F6 F5 F7
FA F9 FC FB F8 64
41 C5 C2 45 CA 49 4F D4 B4 55 BF 59 C1 C0 C4 C3 80 C9 C8 CB 88 89 D3 D2 99 A0 9A
DA D9 9C 9D 9E 44
""".split()]
assert len(BASE_LETTERS) == 66

TONE_TABLE = [[int(x, 16) for x in row.split()] for row in [
    "E1 A1 A4 E9 AA ED F3 AF BE FA D1 FD C1 81 84 C9 8A CD D3 8F 95 DA BA DD",
    "E0 A2 A5 E8 AB EC F2 B0 B6 F9 D7 CF C0 82 85 C8 8B CC D2 90 96 D9 BB 9F",
    "E4 C6 A6 EB AC EF F6 B1 B7 FC D8 D6 C4 02 86 CB 8C 9B 99 91 97 9C BC 14",
    "E3 C7 E7 A8 AD EE F5 B2 DE FB E6 DB C3 05 06 88 8D CE A0 92 B3 9D FF 19",
    "D5 A3 A7 A9 AE B8 F7 B5 FE F8 F1 DC 80 83 87 89 8E 98 9A 93 94 9E B9 1E",
]]

# j: breve circumflex horn, for the columns with any entry.
MODIFIER_ENTRIES = """
0 E5 E2 0 | 3 0 EA 0 | 6 0 F4 BD | 9 0 0 DF | 12 A1 A4 0 | 13 A2 A5 0 | 14 C6 A6 0
15 C7 E7 0 | 16 A3 A7 0 | 17 0 AA 0 | 18 0 AB 0 | 19 0 AC 0 | 20 0 AD 0 | 21 0 AE 0
22 0 AF BE | 23 0 B0 B6 | 24 0 B1 B7 | 25 0 B2 DE | 26 0 B5 FE | 27 0 0 D1 | 28 0 0 D7
29 0 0 D8 | 30 0 0 E6 | 31 0 0 F1
33 C5 C2 0 | 36 0 CA 0 | 39 0 D4 B4 | 42 0 0 BF | 45 81 84 0 | 46 82 85 0 | 47 02 86 0
48 05 06 0 | 49 83 87 0 | 50 0 8A 0 | 51 0 8B 0 | 52 0 8C 0 | 53 0 8D 0 | 54 0 8E 0
55 0 8F 95 | 56 0 90 96 | 57 0 91 97 | 58 0 92 B3 | 59 0 93 94 | 60 0 0 BA | 61 0 0 BB
62 0 0 BC | 63 0 0 FF | 64 0 0 B9
"""
MODIFIER_TABLE = [[0] * 66 for _ in range(3)]
for entry in MODIFIER_ENTRIES.replace("\n", " | ").split("|"):
    fields = entry.split()
    if fields:
        for m in range(3):
            MODIFIER_TABLE[m][int(fields[0])] = int(fields[1 + m], 16)


def decompose(ch):
    """(count, base, mark1, mark2) as byte values."""
    ch = u8(ch)
    mark1 = mark2 = 0
    count = 1
    if ch in (0xD0, 0xF0):
        w = ch - 0x8C
        mark1 = mark_keys[8]
        count = 2
    else:
        w = decomposition_word(ch)
    base = w & 0xFF
    for i in range(7, -1, -1):
        if (w >> 8) & (1 << i):
            count += 1
            if count == 2:
                mark1 = mark_keys[i]
            else:
                mark2 = mark_keys[i]
    return count, base, mark1, mark2


def apply_mark(ch, key):
    """(result, new ch) with ch a byte value."""
    ch, key = u8(ch), u8(key)
    try:
        i = mark_keys[:9].index(key)
    except ValueError:
        return 0, ch
    if ch == mark_keys[9]:
        return 1, key
    if ch not in BASE_LETTERS:
        return 0, ch
    j = BASE_LETTERS.index(ch)
    if i <= 4:
        new = TONE_TABLE[i][(j // 33) * 12 + j % 33] if j % 33 < 12 else 0
    elif i <= 7:
        new = MODIFIER_TABLE[i - 5][j]
    else:
        new = ch + 0x8C if j % 33 == 32 else 0
    if new == 0:
        return 0, ch
    return 1, new


def base_letter(ch, keep):
    _, base, mark1, _ = decompose(ch)
    if u8(keep) == 0 or mark1 == 0:
        return s8(base)
    for i in (5, 6, 7):
        if mark1 == mark_keys[i]:
            _, base = apply_mark(base, mark1)
            break
    return s8(base)


def get_mark_key(index):
    index = u8(index)
    return s8(mark_keys[index]) if index < 10 else -1


def set_mark_key(index, key):
    index = u8(index)
    if index < 10:
        mark_keys[index] = u8(key)


# ---------------------------------------------------------------------------
# Syllables.

SPLIT_LOWER, SPLIT_DECOMPOSE, SPLIT_QU_GI = 1, 2, 4


def split_syllable(text, flags):
    """text: bytes.  Returns (length, initial, vowel, final, marks) or (0,)."""
    text = bytes(text) + b"\0"
    parts = {"initial": [], "vowel": [], "final": []}
    marks = []
    state = "initial"
    pos = 0
    while True:
        c = text[pos]
        pos += 1
        if flags & SPLIT_LOWER:
            c = to_lower(c)
        if flags & SPLIT_DECOMPOSE:
            count, c, m1, m2 = decompose(c)
            marks.extend([m1, m2][:count - 1])
        cls = char_class(c)
        if state == "initial":
            if cls == CLASS_CONSONANT:
                if len(parts["initial"]) == 4:
                    return (0,)
                parts["initial"].append(c)
                continue
            if cls != CLASS_VOWEL:
                return (0,)
            if flags & SPLIT_QU_GI and len(parts["initial"]) == 1:
                x = char_class(text[pos])
                first = parts["initial"][0]
                if first in b"qQ" and c in b"uU":
                    if x != CLASS_VOWEL:
                        return (0,)
                    parts["initial"].append(c)
                    continue
                if first in b"gG" and c in b"iI" and x == CLASS_VOWEL:
                    parts["initial"].append(c)
                    continue
            state = "vowel"
            parts["vowel"].append(c)
        elif state == "vowel":
            if cls == CLASS_CONSONANT:
                parts["final"].append(c)
                state = "final"
            elif cls == CLASS_VOWEL:
                if len(parts["vowel"]) == 4:
                    return (0,)
                parts["vowel"].append(c)
            else:
                break
        else:
            if cls == CLASS_CONSONANT:
                if len(parts["final"]) == 3:
                    return (0,)
                parts["final"].append(c)
            elif cls == CLASS_VOWEL:
                return (0,)
            else:
                break
    return (pos - 1, bytes(parts["initial"]), bytes(parts["vowel"]), bytes(parts["final"]),
            bytes(marks))


# ---------------------------------------------------------------------------
# Comparison.

CASE_FOLD, CASE_TIEBREAK = 1, 2
depth = 0


def compare(a, b, mode, compound):
    """a, b: bytes (read up to their first NUL)."""
    global depth
    a = bytes(a) + b"\0"
    b = bytes(b) + b"\0"
    i = 0
    last_non_letter = -1
    class_a = None
    stopped_at_difference = False
    while True:
        ca, cb = a[i], b[i]
        if ca == 0 or cb == 0:
            break
        if mode != 0:
            ca, cb = LOWER[ca], LOWER[cb]
        class_a = CLASSES[ca]
        if class_a < CLASS_VOWEL:
            last_non_letter = i
        i += 1
        if ca != cb:
            stopped_at_difference = True
            break
    syllables = None
    if stopped_at_difference and class_a >= CLASS_VOWEL:
        class_b = char_class(cb)
        if class_b >= CLASS_VOWEL and (compound != 0 or (
                depth == 0 and class_a == CLASS_VOWEL and class_b == CLASS_VOWEL)):
            s = last_non_letter + 1
            flags = SPLIT_LOWER if mode != 0 else 0
            split_a = split_syllable(a[s:].split(b"\0")[0], flags)
            if split_a[0] != 0:
                split_b = split_syllable(b[s:].split(b"\0")[0], flags)
                if split_b[0] != 0:
                    syllables = (split_a, split_b)
    depth += 1
    if syllables is None:
        result = compare_char(ca, cb)
    else:
        result = compare_syllables(*syllables)
    if result == 0 and mode & CASE_TIEBREAK:
        result = compare(a, b, 0, 0)
    depth -= 1
    return result


def compare_syllables(split_a, split_b):
    _, ini_a, vow_a, fin_a, _ = split_a
    _, ini_b, vow_b, fin_b, _ = split_b

    def part(x, y):
        return compare(x, y, 0, 0)

    if (len(ini_a) == 0) != (len(ini_b) == 0):
        return part(vow_a, ini_b) if len(ini_a) == 0 else part(ini_a, vow_b)
    r = part(ini_a, ini_b)
    if r != 0:
        return r
    k = 1 if vow_a[0] == vow_b[0] and len(vow_a) >= 2 and len(vow_b) >= 2 else 0
    if base_letter(vow_a[k], 1) != base_letter(vow_b[k], 1):
        return part(vow_a, vow_b)
    tail_a = vow_a[k + 1:] + fin_a
    tail_b = vow_b[k + 1:] + fin_b
    r = part(tail_a, tail_b)
    if r != 0:
        return r
    return part(vow_a, vow_b)


# ---------------------------------------------------------------------------
# Keystrokes.

def vowel_code(text, flag):
    text = bytes(text) + b"\0"
    result = -1
    i = 0
    while True:
        ch = to_lower(text[i])
        if ch == 0 or compare_char(ch, ord("a")) < 0 or compare_char(ch, ord("z")) > 0 or i == 3:
            break
        if i == 0:
            result = 0
        if u8(flag) != 0:
            ch = base_letter(ch, 0)
        result = (result | ((ch - 96) << (5 * i))) & 0xFFFF
        i += 1
    result &= 0xFFFF
    return result - 0x10000 if result >= 0x8000 else result


def place_tone(initial, vowel, final, key, code, style=0):
    """Returns (pos, initial, vowel, key) with the strings as lists of bytes."""
    initial, vowel = list(initial), list(vowel)
    k = u8(key)
    if style not in (TONE_STYLE_OLD, TONE_STYLE_NEW) or not vowel:
        return -1, initial, vowel, key
    if k == mark_keys[8]:
        if not initial:
            return -1, initial, vowel, key
        ok, new = apply_mark(initial[0], k)
        if not ok:
            return -1, initial, vowel, key
        initial[0] = new
        return 0, initial, vowel, new
    if code == 0:
        code = vowel_code(vowel, 1)
    n = len(vowel)
    pos = n - 1
    if n >= 2 and not final and code != 181 and code != 501:
        pos = n - 2
    if style == TONE_STYLE_NEW and is_tone_key(k) and styles_disagree(initial, vowel, final):
        pos = n - 1
    ok, new = apply_mark(vowel[pos], k)
    if ok:
        vowel[pos] = new
    elif k == mark_keys[7] and (code & 0x3FF) == 501 and pos > 0:
        pos -= 1
        ok, new = apply_mark(vowel[pos], k)
        if ok:
            vowel[pos] = new
    if not ok:
        return -1, initial, vowel, key
    return pos + len(initial), initial, vowel, vowel[pos]


def type_key(word, key, style=0):
    word = list(word)
    k = to_lower(key)
    if k not in mark_keys[:9]:
        return 0, word
    split = split_syllable(bytes(word), SPLIT_QU_GI)
    if split[0] == 0:
        return 0, word
    _, initial, vowel, final, _ = split
    pos, _, _, new = place_tone(initial, vowel, final, k, vowel_code(vowel, 1), style)
    if pos < 0:
        return 0, word
    word[pos] = new
    return 1, word


# ---------------------------------------------------------------------------
# Tone styles: the old puts the tone of hoa, khoe, thuy on the o or u, the
# new on the a, e or y.  Letters are read from their decomposition words,
# never through the mark keys.

TONE_STYLE_OLD, TONE_STYLE_NEW = 0, 1
TONE_BITS = 0x1F
MODIFIER_BITS = 0xE0


def is_tone_key(k):
    keys = mark_keys[:9]
    return k in keys and keys.index(k) < 5


def plain(ch):
    """The small ASCII letter of ch with its tone gone; 0 when it has a
    modifier or the stroke."""
    ch = u8(ch)
    if ch in (0xD0, 0xF0):
        return 0
    w = decomposition_word(ch)
    return 0 if w >> 8 & MODIFIER_BITS else to_lower(w & 0xFF)


def tone_of(ch):
    ch = u8(ch)
    return 0 if ch in (0xD0, 0xF0) else decomposition_word(ch) >> 8 & TONE_BITS


def with_tone(ch, bits):
    """ch, which has no tone, with the tone bits given."""
    want = decomposition_word(u8(ch)) | bits << 8
    for code in list(range(0x80, 0x100)) + C0_CAPITALS:
        if code not in (0xD0, 0xF0) and decomposition_word(code) == want:
            return code
    raise AssertionError(f"no letter {want:#x}")


def styles_disagree(initial, vowel, final):
    if final or len(vowel) != 2:
        return False
    if bytes(plain(c) for c in vowel) not in (b"oa", b"oe", b"uy"):
        return False
    bare = bytes(plain(c) for c in initial)
    return not (bare.endswith(b"q") or bare.endswith(b"qu"))


def restyle(text, length, style):
    """Returns (result, text afterwards) for the span text[:length]."""
    text = bytes(text)
    if style not in (TONE_STYLE_OLD, TONE_STYLE_NEW):
        return 0, text
    if length < 0:
        length = (text + b"\0").index(b"\0")
    if length < 2 or length > 6:
        return 0, text
    split = split_syllable(text[:length], SPLIT_QU_GI)
    if split[0] != length:
        return 0, text
    _, initial, vowel, final, _ = split
    if not styles_disagree(initial, vowel, final):
        return 0, text
    tones = [tone_of(c) for c in vowel]
    if (tones[0] == 0) == (tones[1] == 0):
        return 0, text
    source = 0 if tones[0] else 1
    target = 0 if style == TONE_STYLE_OLD else 1
    if source == target:
        return 0, text
    out = bytearray(text)
    at = len(initial)
    out[at + target] = with_tone(vowel[target], tones[source])
    out[at + source] = decomposition_word(vowel[source]) & 0xFF  # no modifier to lose
    return 1, bytes(out)


# ---------------------------------------------------------------------------
# Inputs.

def until_nul(b):
    return bytes(b).split(b"\0")[0]


def hexs(b):
    return bytes(b).hex().upper() if len(b) else "-"


LETTERS_PLAIN = b"aeiouyAEIOUY"
CONSONANTS = b"bcdghklmnpqrstvxBCDGHNQTfjwz"
MARKED = bytes(c for c in range(0x80, 0x100)) + bytes(C0_CAPITALS)
OTHERS = b" ,.-19{}@[`~\x01\x1f\x7f'?^+(\\"


def random_letter(rng):
    r = rng.random()
    if r < 0.35:
        return rng.choice(LETTERS_PLAIN)
    if r < 0.7:
        return rng.choice(CONSONANTS)
    return rng.choice(MARKED)


def random_word(rng):
    """Mostly syllable-shaped: consonants, vowels, consonants."""
    w = []
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3, 4, 5])):
        w.append(rng.choice(CONSONANTS) if rng.random() < 0.9 else rng.choice(MARKED))
    if rng.random() < 0.3 and w[-1:] in ([ord("q")], [ord("g")], [ord("Q")], [ord("G")]):
        w.append(rng.choice(b"uiUI\xfa\xed"))
    for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 4, 5])):
        w.append(rng.choice(LETTERS_PLAIN) if rng.random() < 0.5 else rng.choice(MARKED))
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3, 4])):
        w.append(rng.choice(CONSONANTS))
    if rng.random() < 0.1:
        w.append(random_letter(rng))
    return bytes(w)


def random_text(rng):
    parts = []
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        parts.append(random_word(rng))
        parts.append(bytes([rng.choice(OTHERS)]) if rng.random() < 0.8 else b"")
    if rng.random() < 0.1:
        parts.append(bytes(rng.randrange(1, 256) for _ in range(rng.randrange(6))))
    return b"".join(parts)


def mutate(rng, s):
    """A string close to s: a changed, inserted or deleted byte, or a case flip."""
    s = bytearray(s)
    choice = rng.random()
    if not s or choice < 0.35:
        s.insert(rng.randrange(len(s) + 1), random_letter(rng))
    elif choice < 0.55:
        del s[rng.randrange(len(s))]
    elif choice < 0.75:
        s[rng.randrange(len(s))] = random_letter(rng)
    elif choice < 0.9:
        i = rng.randrange(len(s))
        s[i] = to_upper(s[i]) if to_lower(s[i]) == s[i] else to_lower(s[i])
    else:
        s[rng.randrange(len(s))] = rng.choice(OTHERS)
    return bytes(s)


def real_words():
    return [w.strip().encode("utf-8") for w in """
        an|àn|anh|ăn|ba|bà|bac|bàn|ban|bang|bai|hoa|hoà|hòa|hoan|hòan|chuyện|chuyết|tuyền|
        tuyết|tuyến|tuyệt|ua|ưa|Bàn|bÀ|cha|cua|nghe|ngo|nhe|tu|tha|kha|ky|gia|gà|già|gì|gi|
        quý|qua|quốc|người|nguoi|mượn|muon|thuở|huế|khuyển|đi|Đi|di|trường|nghiêng|xin chào|
        xin chao|bà con|ba cô|Việt Nam|tiếng Việt|đường|Đà Nẵng|Huế|Hà Nội|Sài Gòn|ĐẠI HỌC|
        Ẳ|ẳng|Ỵ|ỷ|Ỹ|ẫn|Ẫn|ữ|Ữ|ạ|Ạ|abx|ab c|ba{|a1|a2
        """.split("|")]


def utf8_to_viscii(text):
    """The model's own encoder: every letter from its decomposition."""
    import unicodedata
    tones = {"\u0301": 0x01, "\u0300": 0x02, "\u0309": 0x04, "\u0303": 0x08, "\u0323": 0x10}
    mods = {"\u0306": 0x20, "\u0302": 0x40, "\u031b": 0x80}
    by_word = {decomposition_word(c): c for c in list(range(0x80, 0x100)) + C0_CAPITALS
               if c not in (0xD0, 0xF0)}
    out = bytearray()
    for ch in text:
        if ch == "đ":
            out.append(0xF0)
            continue
        if ch == "Đ":
            out.append(0xD0)
            continue
        d = unicodedata.normalize("NFD", ch)
        bits = 0
        for m in d[1:]:
            bits |= tones.get(m, 0) | mods.get(m, 0)
        out.append(by_word[ord(d[0]) | bits << 8] if bits else ord(d[0]))
    return bytes(out)


INITIALS = "- b c ch d đ g gh gi h k kh l m n ng ngh nh p ph qu r s t th tr v x".split()
VOWELS = ("a ă â e ê i o ô ơ u ư y oa oă oe uy ươ uô iê yê ia ua ưa ai ao au ay âu ây eo êu "
          "iu oi ôi ơi ui ưi ưu oai oay uây uya uyê ươi ươu uôi yêu iêu").split()
FINALS = "- - - c ch m n ng nh p t".split()
TONES = ["", "\u0301", "\u0300", "\u0309", "\u0303", "\u0323"]


def random_syllable(rng):
    import unicodedata
    initial = rng.choice(INITIALS).strip("-")
    vowel = list(rng.choice(VOWELS))
    place = rng.randrange(len(vowel))
    vowel[place] = unicodedata.normalize("NFC", vowel[place] + rng.choice(TONES))
    text = initial + "".join(vowel) + rng.choice(FINALS).strip("-")
    if rng.random() < 0.2:
        text = text.upper() if rng.random() < 0.5 else text.capitalize()
    return text


def syllable_pair(rng):
    """Two short phrases that agree up to a syllable, often a close one."""
    words = [random_syllable(rng) for _ in range(rng.randrange(3))]
    head = utf8_to_viscii(" ".join(words) + " ") if words else b""
    a = utf8_to_viscii(random_syllable(rng))
    if rng.random() < 0.5:
        b = utf8_to_viscii(random_syllable(rng))
    else:  # the same syllable with one letter, tone or case changed
        i = rng.randrange(len(a))
        b = a[:i] + bytes([rng.choice(b"aeiouydnghtAU\xe0\xe1\xe2\xe5\xea\xf4\xbd\xdf\xf0")]) + a[i + 1:]
    tail = utf8_to_viscii(rng.choice(["", " ", " ", "-", " b\u00e0"]))
    return head + a + tail, head + b + tail


def build_calls(rng, part=None):
    """Yields (command line, expected answer) for one part of the calls
    ("chars", "compare" or "keys"), or for all; may change the model's state."""
    # The texts come first, so that every part sees the same ones.
    words = [utf8_to_viscii(w.decode("utf-8")) for w in real_words()]
    texts = words + [random_text(rng) for _ in range(3000)]
    texts += [random_word(rng) + bytes([rng.choice(OTHERS)]) for _ in range(3000)]

    pairs = [(a, b) for a in words for b in words]
    pairs += [syllable_pair(rng) for _ in range(4000)]
    for t in texts:
        pairs.append((t, mutate(rng, t)))
        pairs.append((t, mutate(rng, mutate(rng, t))))

    def split_answer(t, flags):
        r = split_syllable(t, flags)
        return str(r[0]) if r[0] == 0 else " ".join([str(r[0])] + [hexs(p) for p in r[1:]])

    if part in (None, "chars"):
        ints = list(range(-300, 600)) + [-1 << 31 | 0x41, 0x7FFFFFFF, 0x12345E1, -0xFFFF1F]
        for x in ints:
            yield f"cls {x}", str(char_class(x))
            yield f"low {x}", str(to_lower(x))
            yield f"up {x}", str(to_upper(x))
            yield f"dec {x}", " ".join(map(str, decompose(x)))
            for keep in (0, 1, 256, 257, -256):
                yield f"bl {x} {keep}", str(base_letter(x, keep))
        for a in range(-128, 384, 3):
            for b in range(0, 256):
                yield f"cc {a} {b}", str(compare_char(a, b))
        for index in list(range(-20, 300)):
            yield f"gk {index}", str(get_mark_key(index))
        keys = list(range(256)) + [-1, -217, 0x127, 0x164]
        for ch in range(256):
            for key in keys:
                r, new = apply_mark(ch, key)
                yield f"app {ch} {key}", f"{r} {new}"

    if part in (None, "compare"):
        for t in texts:
            for flags in range(8):
                yield f"spl {hexs(t)} {flags}", split_answer(t, flags)
            yield f"vc {hexs(t)} 1", str(vowel_code(t, 1))
            yield f"vc {hexs(t)} 0", str(vowel_code(t, 0))

        for n, (a, b) in enumerate(pairs):
            for mode in (0, 1, 2, 3):
                for compound in (0, 1):
                    r = compare(a, b, mode, compound)
                    assert depth == 0
                    yield f"cmp {hexs(a)} {hexs(b)} {mode} {compound}", f"{r} 0"
                    # The same comparison through keys made ready beforehand.
                    if n % 2 == 0:
                        yield f"cmpk {hexs(a)} {hexs(b)} {mode} {compound}", f"{r} 0"

        # Lines far longer than 16-bit positions reach: the difference, and the
        # start of the word that holds it, beyond 32767 and 65535.
        for length in (32767, 32768, 65535, 65536, 70001):
            prefix = b"ab" * (length // 2) + b"a" * (length % 2)
            for tail_a, tail_b in [(b"n", b"\xe0n"), (b" an", b" \xe0n"), (b"", b"a"), (b"hoa", b"ho\xe0"),
                                   (b"\x01an", b"\x01anh")]:
                a, b = prefix + tail_a, prefix + tail_b
                for mode, compound in ((0, 0), (3, 1)):
                    yield f"cmp {hexs(a)} {hexs(b)} {mode} {compound}", f"{compare(a, b, mode, compound)} 0"

    if part in (None, "keys"):
        typed_keys = [ord(c) for c in "'`?~.(^+dD\\xA"] + [0xE1, -31]
        for t in texts[::2]:
            t = t[:9]
            for key in typed_keys:
                r, w = type_key(t, key)
                yield f"tk {hexs(t)} {key}", f"{r} {hexs(until_nul(w))} same"

        def place_answer(ini, vow, fin, key, code):
            r = place_tone(ini, vow, fin, key, code)
            return f"{r[0]} {hexs(bytes(r[1]))} {hexs(bytes(r[2]))} {u8(r[3])}"

        for t in texts:
            r = split_syllable(t, SPLIT_QU_GI)
            if r[0] == 0:
                continue
            _, ini, vow, fin, _ = r
            for key in rng.sample(typed_keys, 4):
                code = rng.choice([0, 0, vowel_code(vow, 1), 501, 181, 501 | 9 << 10, -1])
                yield f"pt {hexs(ini)} {hexs(vow)} {hexs(fin)} {u8(key)} {code}", \
                    place_answer(ini, vow, fin, u8(key), code)
        yield "pt 64 - - 100 0", place_answer(b"d", b"", b"", 100, 0)
        yield "pt - - - 39 0", place_answer(b"", b"", b"", 39, 0)

        # Replaced keys: every operation must see them from the next call on.
        # Each key replaced alone and then put back, then all of them in turn.
        replacements = [(8, ord("D")), (0, ord("s")), (5, ord("w")), (7, ord("'")), (9, ord("a")),
                        (6, 0xE1), (2, 0xFF), (9, 0), (1, -96)]
        steps = [[(index, key), (index, INITIAL_KEYS[index])] for index, key in replacements]
        steps = [step for pair in steps for step in pair] + replacements
        for index, key in steps:
            set_mark_key(index, key)
            yield f"sk {index} {key}", "ok"
            for i in range(10):
                yield f"gk {i}", str(get_mark_key(i))
            for ch in list(range(256)):
                yield f"dec {ch}", " ".join(map(str, decompose(ch)))
                yield f"bl {ch} 1", str(base_letter(ch, 1))
                if ch not in BASE_LETTERS and ch not in (0, mark_keys[9], 0xA1, 0xF0):
                    continue
                for key2 in set(mark_keys) | {ord("d"), ord("'"), ord("(")}:
                    r, new = apply_mark(ch, key2)
                    yield f"app {ch} {key2}", f"{r} {new}"
            # The syllable level weighs base letters, which follow the keys.
            for a, b in pairs[::97]:
                for mode, compound in ((0, 0), (3, 1)):
                    r = compare(a, b, mode, compound)
                    yield f"cmp {hexs(a)} {hexs(b)} {mode} {compound}", f"{r} 0"
                    yield f"cmpk {hexs(a)} {hexs(b)} {mode} {compound}", f"{r} 0"
            for t in texts[:100]:
                yield f"spl {hexs(t)} 2", split_answer(t, 2)
                t = t[:9]
                for key2 in typed_keys + [ord("s"), ord("w"), ord("a"), 0xE1]:
                    r, w = type_key(t, key2)
                    yield f"tk {hexs(t)} {key2}", f"{r} {hexs(until_nul(w))} same"
        for i, key in enumerate(INITIAL_KEYS):
            set_mark_key(i, key)
            yield f"sk {i} {key}", "ok"
        # Back to the initial keys: everything as at the start again.
        for ch in range(256):
            yield f"bl {ch} 1", str(base_letter(ch, 1))
            yield f"bl {ch} 0", str(base_letter(ch, 0))
        for a, b in pairs[::53]:
            r = compare(a, b, 0, 0)
            yield f"cmp {hexs(a)} {hexs(b)} 0 0", f"{r} 0"
            yield f"cmpk {hexs(a)} {hexs(b)} 0 0", f"{r} 0"
        yield "sk 10 65", "ok"
        yield "sk 266 65", "ok"
        for i in range(12):
            yield f"gk {i}", str(get_mark_key(i))

    if part in (None, "styles"):
        styled = [utf8_to_viscii(w) for w in """
            hòa|hoà|khỏe|khoẻ|thúy|thuý|thụy|thuỵ|HÒA|HOÀ|Hòa|hOà|hÒa|THỦY|THUỶ|HỤY|HUỴ|oà|òa|uý|
            úy|đóa|đoá|ngõa|ngoã|nghòa|gìa|giòa|quý|qúy|quà|QUÝ|mía|múa|già|hoàn|hòan|huýt|ngoài|
            xoáy|khuỷu|thuở|trường|hòá|hoa|hồa|hoầ|qùa|toẻ|tòe
            """.split("|")]
        samples = styled + [utf8_to_viscii(random_syllable(rng)) for _ in range(6000)] + texts[::3]

        def restyle_answer(t, length, style):
            r, after = restyle(t, length, style)
            return f"{r} {hexs(after)}"

        for t in samples:
            lengths = {len(t), -1, max(len(t) - 1, 0), min(len(t), 2), min(len(t), 7)}
            for length in sorted(lengths):
                for style in (TONE_STYLE_OLD, TONE_STYLE_NEW, 2):
                    yield f"rs {hexs(t)} {length} {style}", restyle_answer(t, length, style)
            # The syllable inside a text: the span from its second byte.
            if len(t) > 2:
                yield f"rsat {hexs(t)} {len(t) - 1} 1", restyle_answer(t[1:], len(t) - 1, 1)

        typed_keys = [ord(c) for c in "'`?~.(^+dD\\x"]
        for t in samples[::2]:
            t = t[:9]
            for key in typed_keys:
                r, w = type_key(t, key, TONE_STYLE_NEW)
                yield f"tks {hexs(t)} {key} 1", f"{r} {hexs(until_nul(w))} same"
            r, w = type_key(t, ord("`"), 2)
            yield f"tks {hexs(t)} 96 2", f"{r} {hexs(until_nul(w))} same"
        for t in samples[::5]:
            r = split_syllable(t, SPLIT_QU_GI)
            if r[0] == 0:
                continue
            _, ini, vow, fin, _ = r
            for key in rng.sample(typed_keys, 3):
                code = rng.choice([0, vowel_code(vow, 1), 181])
                p = place_tone(ini, vow, fin, u8(key), code, TONE_STYLE_NEW)
                yield f"pts {hexs(ini)} {hexs(vow)} {hexs(fin)} {u8(key)} {code} 1", \
                    f"{p[0]} {hexs(bytes(p[1]))} {hexs(bytes(p[2]))} {u8(p[3])}"

        # Replaced keys move keystrokes, never a restyled tone.
        for index, key in [(9, ord("a")), (0, ord("`")), (1, 0), (5, ord("'"))]:
            set_mark_key(index, key)
            yield f"sk {index} {key}", "ok"
            for t in styled + samples[:300]:
                yield f"rs {hexs(t)} {len(t)} 1", restyle_answer(t, len(t), 1)
                yield f"rs {hexs(t)} {len(t)} 0", restyle_answer(t, len(t), 0)
                r, w = type_key(t[:9], ord("`"), TONE_STYLE_NEW)
                yield f"tks {hexs(t[:9])} 96 1", f"{r} {hexs(until_nul(w))} same"
            set_mark_key(index, INITIAL_KEYS[index])
            yield f"sk {index} {INITIAL_KEYS[index]}", "ok"


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["chars"], ["compare"], ["keys"], ["styles"]):
        print(__doc__)
        return 2
    rng = random.Random(20261222)
    calls = list(build_calls(rng, sys.argv[2] if len(sys.argv) == 3 else None))
    script = "".join(c + "\n" for c, _ in calls)
    run = subprocess.run([sys.argv[1]], input=script.encode(), capture_output=True, check=False)
    if run.returncode != 0:
        print(f"driver failed with status {run.returncode}: {run.stderr.decode(errors='replace')}")
        return 1
    answers = run.stdout.decode().split("\n")[:-1]
    if len(answers) != len(calls):
        print(f"driver gave {len(answers)} answers to {len(calls)} calls")
        return 1
    failed = 0
    for (call, expected), got in zip(calls, answers):
        if got != expected:
            failed += 1
            if failed <= 40:
                print(f"MISMATCH {call}\n  model:   {expected}\n  library: {got}")
    print(f"oracle: {len(calls) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
