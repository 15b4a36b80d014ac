"""The SQLite extension through Python's sqlite3 module.

Run as: python3 sqlite_test.py PATH/TO/libvietsqlite.so [PATH/TO/vnsort SAMPLE]
The orders expected here are read off the rules of Vietnamese order, not
computed by the library: the tone weighs after the rest of the syllable
(an, àn, anh), đ follows d, capitals come first unless case is folded,
and the compound order keeps clusters whole (cu before cha).
"""
import os
import random
import sqlite3
import subprocess
import sys
import unittest

MODULE = sys.argv.pop(1) if len(sys.argv) > 1 else None
VNSORT = sys.argv.pop(1) if len(sys.argv) > 1 else None
SAMPLE = sys.argv.pop(1) if len(sys.argv) > 1 else None
WORD_LIST = "/usr/share/hunspell/vi_VN.dic"


def connect():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(MODULE)
    db.enable_load_extension(False)
    return db


class Orders(unittest.TestCase):
    CASES = [
        ("VIET", ["Bàn", "an", "àn", "anh", "ban", "bàn", "da", "đa"]),
        ("VIET_NOCASE", ["an", "àn", "anh", "ban", "Bàn", "bàn", "da", "đa"]),
        ("VIET_COMPOUND", ["ca", "cu", "cha", "na", "ngo", "nhe", "ta", "tu", "tha", "tra"]),
        ("VIET_COMPOUND_NOCASE", ["Ca", "cu", "Cha", "na", "Ngo", "nhe"]),
    ]

    def test_order_by_each_collation(self):
        for collation, words in self.CASES:
            with self.subTest(collation=collation):
                db = connect()
                db.execute("CREATE TABLE t(w TEXT)")
                shuffled = words[:]
                random.Random(3).shuffle(shuffled)
                db.executemany("INSERT INTO t VALUES (?)", [(w,) for w in shuffled])
                got = [r[0] for r in db.execute(f"SELECT w FROM t ORDER BY w COLLATE {collation}")]
                self.assertEqual(got, words)

    def test_viet_key_orders_as_the_collation(self):
        db = connect()
        db.execute("CREATE TABLE t(w TEXT)")
        words = ["hòa", "hoà", "hoa", "Hoa", "hoan", "hòan", "a\u0301", "á", "x\x00y", "", "ca\u0308"]
        db.executemany("INSERT INTO t VALUES (?)", [(w,) for w in words])
        for collation, options in [("VIET", None), ("VIET_NOCASE", "nocase"), ("VIET_COMPOUND", "compound"),
                                   ("VIET_COMPOUND_NOCASE", "compound,nocase")]:
            with self.subTest(collation=collation):
                key = "viet_key(w)" if options is None else f"viet_key(w, '{options}')"
                by_collation = [r[0] for r in db.execute(f"SELECT w FROM t ORDER BY w COLLATE {collation}, rowid")]
                by_key = [r[0] for r in db.execute(f"SELECT w FROM t ORDER BY {key}, rowid")]
                self.assertEqual(by_collation, by_key)

    def test_null_empty_and_bytes(self):
        db = connect()
        self.assertIsNone(db.execute("SELECT viet_key(NULL)").fetchone()[0])
        self.assertIsInstance(db.execute("SELECT viet_key('')").fetchone()[0], bytes)
        # NFC and NFD of one word are one key; a NUL byte is part of the text.
        nfc, nfd = db.execute("SELECT viet_key('Việt'), viet_key('Vie\u0323\u0302t')").fetchone()
        self.assertEqual(nfc, nfd)
        with_nul, without = db.execute("SELECT viet_key(CAST(X'610062' AS TEXT)), viet_key('ab')").fetchone()
        self.assertNotEqual(with_nul, without)
        with self.assertRaises(sqlite3.OperationalError):
            db.execute("SELECT viet_key('a', 'loud')").fetchone()

    def test_an_index_stays_whole(self):
        db = connect()
        db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, w TEXT)")
        db.execute("CREATE INDEX i ON t(w COLLATE VIET)")
        rng = random.Random(24)
        letters = "aăâeêioôơuưyđbcdghklmnpqrstvx"
        tones = ["", "\u0301", "\u0300", "\u0309", "\u0303", "\u0323"]
        for _ in range(5000):
            w = "".join(rng.choice(letters) for _ in range(rng.randint(1, 5))) + rng.choice(tones)
            op = rng.randrange(4)
            if op <= 1:
                db.execute("INSERT INTO t(w) VALUES (?)", (w.upper() if rng.random() < 0.2 else w,))
            elif op == 2:
                db.execute("UPDATE t SET w = ? WHERE id = ?", (w, rng.randint(1, 3000)))
            else:
                db.execute("DELETE FROM t WHERE id = ?", (rng.randint(1, 3000),))
        self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        indexed = [r[0] for r in db.execute("SELECT w FROM t INDEXED BY i ORDER BY w COLLATE VIET")]
        scanned = [r[0] for r in db.execute("SELECT w FROM t NOT INDEXED ORDER BY w COLLATE VIET, id")]
        self.assertGreater(len(indexed), 500)
        self.assertEqual(indexed, scanned)


class AgreesWithVnsort(unittest.TestCase):
    """ORDER BY under each collation gives the lines vnsort -s gives with
    the matching options, on the shipped sample and hunspell-vi's words."""

    OPTIONS = [("VIET", []), ("VIET_NOCASE", ["-f"]), ("VIET_COMPOUND", ["--compound"]),
               ("VIET_COMPOUND_NOCASE", ["-f", "--compound"])]

    def test_order_by_is_what_vnsort_gives(self):
        if VNSORT is None or SAMPLE is None:
            self.skipTest("run without vnsort and the sample")
        with open(SAMPLE, encoding="utf-8") as f:
            words = f.read().splitlines()
        if os.path.exists(WORD_LIST):
            with open(WORD_LIST, encoding="utf-8") as f:
                words += [line.split("/")[0] for line in f.read().splitlines()[1:]]
        elif os.environ.get("CI"):
            self.fail("the hunspell-vi word list is missing")
        self.assertGreater(len(words), 20)
        db = connect()
        db.execute("CREATE TABLE t(w TEXT)")
        db.executemany("INSERT INTO t VALUES (?)", [(w,) for w in words])
        text = "".join(w + "\n" for w in words).encode("utf-8")
        for collation, options in self.OPTIONS:
            with self.subTest(collation=collation):
                sorted_ = subprocess.run([VNSORT, "-s", *options], input=text, capture_output=True, check=True)
                got = [r[0] for r in db.execute(f"SELECT w FROM t ORDER BY w COLLATE {collation}, rowid")]
                self.assertEqual("".join(w + "\n" for w in got).encode("utf-8"), sorted_.stdout)


if __name__ == "__main__":
    unittest.main()
