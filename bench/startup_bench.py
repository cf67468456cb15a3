#!/usr/bin/env python3
"""Start-up benchmark: median time from starting an engine to its "uciok", and to the "readyok"
of an "isready" sent right after it, over N starts per engine, the engines interleaved in one run.

Usage: bench/startup_bench.py [-n N] [-t THREADS[,THREADS...]] ENGINE [ENGINE ...]

The engine takes its default `Threads` from the processors it may run on, so a THREADS value k
starts it bound to k processors, children included (the Threads column shows the default it took);
"default" leaves it unbound. "uci" is written at once, before the engine has built its tables,
as a GUI does."""
import argparse
import os
import statistics
import subprocess
import time


def one_start(path, cpus):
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
            proc.stdin.write("isready\n")
            proc.stdin.flush()
        if line.strip() == "readyok":
            readyok = time.monotonic() - began
            break
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    proc.wait(10)
    return uciok, readyok, threads


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=21, help="starts per engine and setting (default 21)")
    parser.add_argument("-t", default="1,default", help="comma-separated THREADS values (default 1,default)")
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    allowed = sorted(os.sched_getaffinity(0))
    settings = []
    for word in args.t.split(","):
        settings.append((word, None if word == "default" else set(allowed[:int(word)])))
    results = {}
    for _ in range(args.n):
        for path in args.engines:
            for word, cpus in settings:
                results.setdefault((path, word), []).append(one_start(path, cpus))
    print("%-36s %8s %8s %12s %12s" % ("engine", "setting", "Threads", "uciok ms", "readyok ms"))
    for path in args.engines:
        for word, _ in settings:
            runs = results[(path, word)]
            print("%-36s %8s %8d %12.1f %12.1f" % (
                path, word, runs[0][2], 1000 * statistics.median(r[0] for r in runs),
                1000 * statistics.median(r[1] for r in runs)))


if __name__ == "__main__":
    main()
