#!/usr/bin/env python3
"""Start-up benchmark: median time from starting an engine to its "uciok", and to the "readyok"
of the opening a GUI sends after it, over N starts per engine, the engines interleaved in one run.

Usage: bench/startup_bench.py [-n N] [-t THREADS[,THREADS...]] [-o THREADS:MB[,THREADS:MB...]]
                              ENGINE [ENGINE ...]

Two kinds of setting, each measured for every engine:
- `-t k` starts the engine bound to k processors, from which it takes its default `Threads`
  (the Threads column shows it), and sends "isready" right after "uciok"; "default" leaves it
  unbound.
- `-o N:M` sends the usual GUI opening after "uciok": "setoption name Threads value N",
  "setoption name Hash value M", "isready", all at once. The readyok column then includes every
  restart the options cause and the memory put in place for the first search.
The held MB column is the memory the engine's processes hold once ready: the sum of their
proportional set sizes (a page that n processes map counts 1/n in each), so the shared tables
count once and each process's own pages (its pawn hash, its tables, its page tables not included)
count in full.
"uci" is written at once, before the engine has built its tables, as a GUI does."""
import argparse
import os
import statistics
import subprocess
import time

from proc_stats import children_of


def engine_processes(owner):
    return [owner] + children_of(owner)


def held_mb(pids):
    """Memory the processes hold together, in MB: the sum of their proportional set sizes."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def one_start(path, cpus, opening):
    began = time.monotonic()
    proc = subprocess.Popen(
        [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
        preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
    proc.stdin.write("uci\n")
    proc.stdin.flush()
    uciok = readyok = None
    threads = None
    while True:
        line = proc.stdout.readline()
        if not line:
            raise EOFError(path)
        if line.startswith("option name Threads"):
            threads = int(line.split()[-1])
        if line.strip() == "uciok":
            uciok = time.monotonic() - began
            if opening:
                threads = opening[0]
                proc.stdin.write("setoption name Threads value %d\nsetoption name Hash value %d\n" % opening)
            proc.stdin.write("isready\n")
            proc.stdin.flush()
        if line.strip() == "readyok":
            readyok = time.monotonic() - began
            break
    memory = held_mb(engine_processes(proc.pid))
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    proc.wait(10)
    return uciok, readyok, threads, memory


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=21, help="starts per engine and setting (default 21)")
    parser.add_argument("-t", default="1,default", help="comma-separated THREADS values (default 1,default; "
                        "an empty value measures none)")
    parser.add_argument("-o", default="", help="comma-separated THREADS:MB openings (default none)")
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    allowed = sorted(os.sched_getaffinity(0))
    settings = []
    for word in filter(None, args.t.split(",")):
        settings.append((word, None if word == "default" else set(allowed[:int(word)]), None))
    for word in filter(None, args.o.split(",")):
        threads, megabytes = word.split(":")
        settings.append(("T%s H%s" % (threads, megabytes), None, (int(threads), int(megabytes))))
    results = {}
    for _ in range(args.n):
        for path in args.engines:
            for word, cpus, opening in settings:
                results.setdefault((path, word), []).append(one_start(path, cpus, opening))
    print("%-36s %10s %8s %10s %11s %9s" % ("engine", "setting", "Threads", "uciok ms", "readyok ms", "held MB"))
    for path in args.engines:
        for word, _, _ in settings:
            runs = results[(path, word)]
            print("%-36s %10s %8d %10.1f %11.1f %9.0f" % (
                path, word, runs[0][2], 1000 * statistics.median(r[0] for r in runs),
                1000 * statistics.median(r[1] for r in runs), statistics.median(r[3] for r in runs)))


if __name__ == "__main__":
    main()
