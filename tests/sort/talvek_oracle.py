#!/usr/bin/env python3
"""An independent model of the talvek command, checked against the built
program run as a child process: standard output, the whole of standard error
(progress texts and every spinner frame in order, usage text, error lines)
and the exit status, byte for byte.

The comparison itself comes from the library model in ../viet/oracle.py;
this script adds the command line, the key position, the pass filter, the
comb sort and the progress texts, each as the plain step-by-step form.
Standard input is a file (which can be repositioned) or a pipe (which
talvek spools), and standard output a pipe, so both count as redirected.

Usage: talvek_oracle.py PATH_TO_TALVEK [small|multi|limits]
(small: the cases of fewer than 5999 lines; multi: multi-pass runs; limits:
the table's limits; every case when not given)
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "viet"))
import oracle as lib  # noqa: E402

USAGE_LINES = [
    "",
    "Purpose: Sorts Vietnamese input and writes results to the file ",
    "         or another device.",
    "Notes: - Alphabetical sort will be used as default.",
    "       - Leading compound consonant sort will be used if /C is specified.\n",
    "TALVEK [/R] [/I] [/+n] < [drive1:][path1]filename1 > [drive2:][path2]filename2",
    "command | TALVEK [/R] [/I] [/+n] > [drive2:][path2]filename2\n",
    "/R".ljust(26) + "Reverses the sort order (descending).",
    "/I".ljust(26) + "Performs case insensitive sort.",
    "/#n".ljust(26) + "Marks the column that starts to sort. (default=1)",
    "/+n  or  /-n".ljust(26) + "Starts to sort at the nth word from marked column.",
    " " * 29 + "n < 0: Starts at nth word left side of column,",
    " " * 29 + "n > 0: Starts at nth word right side of column,",
    " " * 29 + "n = 0: Starts exactly at marked column.",
    " " * 36 + "(default=0, do not set)",
    "/C".ljust(26) + "Sorts by using leading compound consonants.",
    "/Q".ljust(26) + "Quiet mode.  Sorting progress will not be reported.",
    "[drive1:][path1]filename1 Specifies a file to be sorted.",
    "[drive2:][path2]filename2 Specifies a file to store the sorted result.",
    "command".ljust(26) + "Specifies a command whose output is to be sorted.",
]
assert len(USAGE_LINES) == 20
USAGE = "".join(line + "\n" for line in USAGE_LINES).encode()
MESSAGES = {1: "Invalid flag", 2: "Invalid number in flag",
            3: "Only one '+/-' and '#' is allowed", 6: "Please observe redirection syntax"}


class Exit(Exception):
    def __init__(self, status, err):
        super().__init__(status)
        self.status = status
        self.err = err


def read_number(text):
    i = 0
    while i < len(text) and text[i] in b" \t\n\v\f\r":
        i += 1
    sign = 1
    if i < len(text) and text[i] in b"+-":
        sign = -1 if text[i] == ord("-") else 1
        i += 1
    value = 0
    while i < len(text) and 0x30 <= text[i] <= 0x39:
        value = value * 10 + text[i] - 0x30
        i += 1
    value = (sign * value) & 0xFFFF
    return value - 0x10000 if value >= 0x8000 else value


def parse_options(args, input_redirected=True, output_redirected=True):
    """Returns the options, or raises Exit."""
    if not input_redirected and not output_redirected:
        raise Exit(0, USAGE)
    if input_redirected != output_redirected:
        raise Exit(2, b"### Error: " + MESSAGES[6].encode() + b"!\a\n--------------\n" + USAGE)
    opt = {"progress": 1, "ascending": 1, "case": 0, "compound": 0, "column": 1, "offset": 0}
    error = 0
    columns = offsets = 0
    for arg in args:
        if error != 0:
            break
        if arg[:1] != b"/":
            error = 1
            continue
        s = arg[1:2]
        if s == b"":
            error = 1
            continue
        if len(arg) >= 3:
            if s.isdigit():
                s = b"+"
            if s == b"#":
                opt["column"] = read_number(arg[2:])
                if opt["column"] <= 0:
                    error = 2
                if columns > 0:
                    error = 3
                columns += 1
            elif s in (b"+", b"-"):
                opt["offset"] = read_number(arg[1:])
                if opt["offset"] == 0:
                    error = 2
                if offsets > 0:
                    error = 3
                offsets += 1
            else:
                error = 1
        else:
            if s == b"?":
                raise Exit(0, USAGE)
            elif s in b"Rr":
                opt["ascending"] = 0
            elif s in b"Cc":
                opt["compound"] = 1
            elif s in b"Ii":
                opt["case"] = 3
            elif s in b"Qq":
                opt["progress"] = 0
            else:
                error = 1
    if error:
        raise Exit(2, b"### Error: " + MESSAGES[error].encode() + b"!\a\n--------------\n" + USAGE)
    opt["column"] -= 1
    return opt


def is_letter(ch):
    return lib.char_class(ch) >= lib.CLASS_VOWEL


def key_start(line, opt):
    line = line.split(b"\0")[0]
    length = len(line)
    pos = min(opt["column"], length)
    if opt["offset"] == 0:
        return pos
    if opt["offset"] > 0:
        step, n = 1, opt["offset"]
    else:
        step, n = -1, -opt["offset"]
        pos -= 1
    words = 0
    after_non_letter = True
    while 0 <= pos < length:
        if not is_letter(line[pos]):
            after_non_letter = True
        else:
            if after_non_letter:
                after_non_letter = False
                words += 1
                if words == n:
                    break
        pos += step
    if words != n:
        return length
    if opt["offset"] > 0:
        return pos
    while pos > 0 and is_letter(line[pos - 1]):
        pos -= 1
    return pos


def key(line, opt):
    return line.split(b"\0")[0][key_start(line, opt):]


def input_lines(data):
    """Whole lines, trailing CR and LF cut from the end of each."""
    lines = []
    start = 0
    while start < len(data):
        end = data.find(b"\n", start)
        end = len(data) if end < 0 else end + 1
        line = data[start:end]
        while line and line[-1] in b"\r\n":
            line = line[:-1]
        lines.append(line)
        start = end
    return lines


PASS_BOUNDS = [0x00, ord("O"), ord("c"), ord("d"), ord("g"), ord("l"), ord("n"), ord("p"),
               ord("t"), ord("u"), 0x7F]
SPIN_CHARS = b"|/-\\"


def run_model(args, data, terminal=None):
    """Returns (stdout, stderr, status).  terminal: None, or "in", "out" or
    "both" for the handles left on a terminal."""
    try:
        opt = parse_options(args, terminal not in ("in", "both"), terminal not in ("out", "both"))
    except Exit as e:
        return b"", e.err, e.status
    err = bytearray()
    out = bytearray()
    spin = [0]

    def progress(text):
        if opt["progress"]:
            err.extend(text)

    def do_spin():
        if opt["progress"]:
            err.extend(bytes([SPIN_CHARS[spin[0]]]) + b"\b")
            spin[0] = (spin[0] + 1) % 4

    bounds = list(PASS_BOUNDS)
    if opt["case"]:
        bounds = bounds[:1] + bounds[2:] + bounds[-1:]
    bound_count = 10 if opt["case"] else 11

    keys = {}
    results = {}  # the comparison depends on nothing but the two keys

    def compare(a, b):
        # The key of a line depends on nothing but the line and the options.
        if a not in keys:
            keys[a] = key(a, opt)
        if b not in keys:
            keys[b] = key(b, opt)
        pair = (keys[a], keys[b])
        if pair not in results:
            results[pair] = lib.compare(keys[a], keys[b], opt["case"], opt["compound"])
            assert lib.depth == 0
        return results[pair]

    def comb_sort(table):
        count = len(table)
        gap = count
        while True:
            gap = max((10 * gap - 1) // 13, 1)
            swapped = False
            i = 0
            while i < count - gap:
                r = compare(table[i], table[i + gap])
                if (r == 1 and opt["ascending"]) or (r == -1 and not opt["ascending"]):
                    table[i], table[i + gap] = table[i + gap], table[i]
                    if i % 16 == 0:
                        do_spin()
                    swapped = True
                i += 1
            if not swapped and gap == 1:
                break

    lines = input_lines(data)
    pass_counter = 0
    lo = hi = 0

    def setup_pass():
        nonlocal pass_counter, lo, hi
        p = pass_counter
        r = p - 1 if opt["ascending"] else bound_count - p - 1
        lo, hi = bounds[r], bounds[r + 1]
        pass_counter = 16 if p == bound_count - 1 else p + 1

    while True:
        progress(b"\rReading input.....")
        table = []
        index = 0
        while index < len(lines):
            line = lines[index]
            index += 1
            if pass_counter != 0:
                c = key(line, opt)[:1] or b"\0"
                c = c[0]
                if opt["case"]:
                    c = lib.to_lower(c)
                belongs = (hi == 0x7F and c == 0x7F) or (
                    lib.compare_char(c, lo) >= 0 and lib.compare_char(c, hi) < 0)
                if not belongs:
                    continue
            stored = len(table) + 1 < 6000
            if len(table) % 16 == 0:
                do_spin()
            if stored:
                table.append(line)
                continue
            if pass_counter != 0:
                err.extend(b"\rError: Too many similar word")
                return bytes(out), bytes(err), 1
            pass_counter = 1
            setup_pass()
            table = []
            index = 0
        if table:
            progress(b" (%d lines)\nSorting strings..." % len(table))
            comb_sort(table)
            progress(b"\rPrinting sorted strings....\n")
            for i, line in enumerate(table):
                out.extend(line + b"\n")
                if i % 16 == 0:
                    do_spin()
        if pass_counter & 0x0F == 0:
            break
        setup_pass()
    progress(b"\r---Done!---\n")
    return bytes(out), bytes(err), 0


# ---------------------------------------------------------------------------
# Inputs.

def viscii(text):
    return lib.utf8_to_viscii(text)


WORDS = """
an àn anh ăn ba bà bác bàn ban bang bai hoa hoà hòa hoan chuyện chuyết tuyền tuyết ua ưa
Bàn cha cua nghe ngo nhe tu tha kha ky gia gà già gì quý qua quốc người nguoi mượn thuở
huế khuyển đi Đi di trường nghiêng xin chào Việt Nam tiếng đường Đà Nẵng Hà Nội Sài Gòn
ĐẠI HỌC ẳng Ỵ ỷ Ỹ ẫn Ẫn ữ Ữ ạ Ạ Ông ông ơn Ơn Ước ước Ủy ủy Yên yên Ý ý chợ Chợ trời Trời
""".split()


def random_line(rng):
    r = rng.random()
    if r < 0.75:
        words = [viscii(rng.choice(WORDS)) for _ in range(rng.randrange(0, 5))]
        seps = [rng.choice([b" ", b" ", b", ", b"-", b"  ", b"1", b"\t"]) for _ in words]
        line = b"".join(w + s for w, s in zip(words, seps))
        if rng.random() < 0.2:
            line = bytes([rng.choice(b" 0123456789.#\x7f{")]) + line
        return line
    if r < 0.9:
        return bytes(lib.random_text(rng))
    return bytes(rng.randrange(1, 256) for _ in range(rng.randrange(0, 12))).replace(b"\n", b"")


def join_lines(rng, lines, final_newline=True):
    ends = [rng.choice([b"\n", b"\n", b"\n", b"\r\n", b"\r\r\n"]) for _ in lines]
    data = b"".join(l + e for l, e in zip(lines, ends))
    if not final_newline and data.endswith(b"\n"):
        data = data[:-1]
    return data


SWITCH_SETS = [
    [], ["/R"], ["/I"], ["/C"], ["/Q"], ["/r", "/i", "/c"], ["/I", "/R"], ["/C", "/R", "/I"],
    ["/#3"], ["/#2", "/+1"], ["/+2"], ["/-1"], ["/#5", "/-2"], ["/#999", "/-1"], ["/02"],
    ["/#4", "/-1", "/I", "/C"], ["/+1", "/R"], ["/#65537"], ["/#1", "/+3", "/Q"],
    ["/# 3"], ["/#3x"], ["/2x"], ["/-32768"], ["/#32767", "/-1"],
]

ERROR_SETS = [
    ["/5"], ["/+0"], ["/-0"], ["/00"], ["/+x"], ["/++3"], ["/#0"], ["/#-1"], ["/#x"], ["/#"],
    ["/+"], ["/-"], ["/#2", "/#3"], ["/+1", "/-1"], ["/RQ"], ["/R5"], ["/?x"], ["file.txt"],
    ["/x", "/#0"], ["/+65536"], ["/"], [""], ["/Z"], ["/#2", "/#0"], ["/1", "/2x"],
    ["/?"], ["/R", "/?", "/x"], ["/x", "/?"], ["/#40000"], ["/+ 5"], ["/ 5"], ["-R"],
]


def cases(rng):
    """(name, args, data, via_pipe), via_pipe True for input through a pipe,
    "in", "out" or "both" for the handles on a terminal, or "error" for
    standard error alone on a terminal; each group after the name of its group."""
    yield "small"
    vietnamese = [viscii(w) for w in WORDS]
    yield "words", [], join_lines(rng, vietnamese), False
    yield "empty", [], b"", False
    yield "empty quiet", ["/Q"], b"", False
    yield "one line", [], b"abc", False
    yield "line ends", [], b"abc\r\nabc\nabc\r\r\nabc", False
    yield "empty lines", [], b"\n\nb\n\na\n", False
    yield "nul bytes", [], b"ab\r\0\n" + b"a\0zz\n" + b"a\0b\n" + b"\0\n", False
    yield "long lines", [], b"x" * 300 + b"\n" + b"b" * 254 + b"\n" + b"a" * 70000 + b"\n", False
    yield "separator pair /C", ["/C"], b"ba{\nbac\n", False
    yield "separator pair /C /R", ["/C", "/R"], b"bac\nba{\n", False
    yield "equal keys keep input order", ["/-1"], join_lines(rng, vietnamese[:40]), False
    yield "equal keys keep input order /R", ["/-1", "/R"], join_lines(rng, vietnamese[:40]), False
    for args in SWITCH_SETS:
        for n in (3, 17, 100, 333):
            lines = [random_line(rng) for _ in range(n)]
            yield f"{' '.join(args)} x{n}", args, join_lines(rng, lines, rng.random() < 0.8), False
    for args in ERROR_SETS:
        yield f"error {args}", args, b"a\nb\n", False
    # Progress drawn on a terminal.
    for args in ([], ["/I", "/R"]):
        lines = [random_line(rng) for _ in range(150)]
        yield f"standard error on a terminal {args}", args, join_lines(rng, lines), "error"
    yield "standard error on a terminal, /?", ["/?"], b"", "error"
    # A terminal on one or both handles: the arguments are never looked at.
    for terminal in ("in", "out", "both"):
        for args in ([], ["/?"], ["/x"], ["/R", "/#0"], ["file.txt"]):
            yield f"terminal {terminal} {args}", args, b"b\na\n", terminal
    yield "multi"
    # Multi-pass, from a file and through a pipe (spooled).
    big = [random_line(rng) for _ in range(6100)]
    big_data = join_lines(rng, big)
    for args in ([], ["/R", "/I", "/C"], ["/#2", "/+1", "/R"]):
        yield f"multi-pass {args}", args, big_data, False
    yield "multi-pass through a pipe", ["/I"], big_data, True
    yield "limits"
    too_many = [b"a" + bytes([rng.choice(b"abcdefgh")]) for _ in range(6000)] + \
               [b"%d" % rng.randrange(100) for _ in range(30)]
    rng.shuffle(too_many)
    yield "too many similar", [], join_lines(rng, too_many), False
    yield "too many similar /R", ["/R"], join_lines(rng, too_many), False
    exactly = [random_line(rng) for _ in range(5999)]
    yield "5999 lines in one pass", ["/Q"], join_lines(rng, exactly), False
    yield "6000 lines", ["/Q"], join_lines(rng, exactly + [b"zz"]), True


def run_on_terminal(binary, args, data, terminal):
    """Runs with the named handles on a pseudo-terminal, the others on a
    file (input) or a pipe (output)."""
    master, slave = os.openpty()
    try:
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            proc = subprocess.run([binary] + args,
                                  stdin=slave if terminal in ("in", "both") else f,
                                  stdout=slave if terminal in ("out", "both") else subprocess.PIPE,
                                  stderr=subprocess.PIPE, check=False, timeout=20)
    finally:
        os.close(slave)
    os.set_blocking(master, False)
    on_terminal = b""
    try:
        on_terminal = os.read(master, 65536)
    except OSError:
        pass
    os.close(master)
    return (proc.stdout or b"") + on_terminal, proc.stderr, proc.returncode, None


def run_with_error_on_terminal(binary, args, data):
    """Input from a file, output to a pipe, standard error on a raw
    pseudo-terminal (so that no line end is translated)."""
    import tty
    master, slave = os.openpty()
    tty.setraw(slave)
    try:
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            proc = subprocess.Popen([binary] + args, stdin=f, stdout=subprocess.PIPE, stderr=slave)
            os.close(slave)
            slave = -1
            err = bytearray()
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the terminal is gone once the child has ended
                    break
                if not chunk:
                    break
                err.extend(chunk)
            out = proc.stdout.read()
            proc.stdout.close()
            status = proc.wait(timeout=20)
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
    return out, bytes(err), status, None


def run_binary(binary, args, data, via_pipe):
    if via_pipe in ("in", "out", "both"):
        return run_on_terminal(binary, args, data, via_pipe)
    if via_pipe == "error":
        return run_with_error_on_terminal(binary, args, data)
    env = dict(os.environ)
    with tempfile.TemporaryDirectory() as tmp:
        env["TMPDIR"] = tmp
        if via_pipe:
            proc = subprocess.run([binary] + args, input=data, capture_output=True, env=env,
                                  check=False)
        else:
            path = os.path.join(tmp, "input")
            with open(path, "wb") as f:
                f.write(data)
            with open(path, "rb") as f:
                proc = subprocess.run([binary] + args, stdin=f, capture_output=True, env=env,
                                      check=False)
        left = os.listdir(tmp)
        if left not in ([], ["input"]):
            return proc.stdout, proc.stderr, proc.returncode, left
    return proc.stdout, proc.stderr, proc.returncode, None


def first_difference(a, b):
    n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return f"at byte {n}: model {a[max(0, n - 20):n + 40]!r} vs talvek {b[max(0, n - 20):n + 40]!r}"


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["small"], ["multi"], ["limits"]):
        print(__doc__)
        return 2
    binary = sys.argv[1]
    part = sys.argv[2] if len(sys.argv) == 3 else None
    rng = random.Random(20261222)
    passed = failed = 0
    group = None
    for case in cases(rng):
        if isinstance(case, str):
            group = case
            continue
        if part is not None and part != group:
            continue
        name, args, data, via_pipe = case
        bargs = [a.encode() for a in args]
        terminal = via_pipe if via_pipe in ("in", "out", "both") else None
        want_out, want_err, want_status = run_model(bargs, data, terminal)
        got_out, got_err, got_status, left = run_binary(binary, args, data, via_pipe)
        problems = []
        if got_status != want_status:
            problems.append(f"status: model {want_status}, talvek {got_status}")
        if got_out != want_out:
            problems.append("stdout " + first_difference(want_out, got_out))
        if got_err != want_err:
            problems.append("stderr " + first_difference(want_err, got_err))
        if left is not None:
            problems.append(f"left behind in TMPDIR: {left}")
        if problems:
            failed += 1
            print(f"MISMATCH {name}:")
            for p in problems:
                print("  " + p)
        else:
            passed += 1
    print(f"talvek_oracle: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
