#!/usr/bin/env python3
"""Wall time of shell commands run in turn: every command once a round,
RUNS rounds of them, so that a change in the machine's speed while they
run falls on every command alike.  Each round takes the commands in an
order of its own (shuffled, with a fixed seed), as a command's time
depends on the command run just before it (`sort` on the man pages: 3.87
ms first in the round, 4.28 ms right after talvek), and a fixed order
would give each command the same neighbour every round.

    bench/inturn.py RUNS < commands

Each line of the input is a label, a tab and a command for sh.  Prints
each label with its median in milliseconds, less the median of a shell
that does nothing (run in turn with the others), and the median of the
command labelled "talvek /Q" over its own.
"""
import random
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    commands = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line:
            label, command = line.split("\t", 1)
            commands.append((label, command))
    shell = ("", "exit 0")
    everything = commands + [shell]
    times = [[] for _ in everything]
    order = list(range(len(everything)))
    shuffle = random.Random(1).shuffle
    for _ in range(runs):
        shuffle(order)
        for i in order:
            command = everything[i][1]
            start = time.perf_counter_ns()
            subprocess.run(["sh", "-c", command], check=False)
            times[i].append(time.perf_counter_ns() - start)
    empty = statistics.median(times[-1])
    medians = {label: max(statistics.median(t) - empty, 0) for (label, _), t in zip(commands, times)}
    talvek = medians.get("talvek /Q")
    for label, _ in commands:
        median = medians[label]
        ratio = f"{talvek / median:5.2f}" if talvek is not None and median > 0 else "    -"
        print(f"  {label:<18} {median / 1e6:7.2f} ms   talvek/this {ratio}")


if __name__ == "__main__":
    main()
