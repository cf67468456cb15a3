#!/usr/bin/env python3
"""First-search benchmark: what the first search of a fresh engine pays for memory that is not yet
in place. Per start: "uci", the options, "isready", "position startpos moves e2e4 e7e5", then
"go movetime MS" twice. Per search are measured the page faults of the main process and those of
all its children (from /proc/PID/stat, so the machine's load does not count), the main process's
own processor time (from /proc/PID/schedstat), and the nodes of all processes together, from the
line without a pv that comes before every bestmove (the shared node total at the
end of the search). A first search that faults its tables in reaches fewer nodes than the second
one in the same time. The engines are interleaved, start after start.

Usage: bench/first_search_bench.py [-n N] [-t THREADS] [-H MB] [-m MS] ENGINE [ENGINE ...]

THREADS and MB are sent as the Threads and Hash options after "uci" ("default" and 0 send
nothing); MS is the movetime (default 1000)."""
import argparse
import statistics
import subprocess

from proc_stats import children_of, stat_fields


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def faults(pid):
    fields = stat_fields(pid)
    return int(fields[7]) + int(fields[9])  # minor and major faults


def all_faults(owner):
    """(main process's faults, {child pid: faults})."""
    counts = {}
    for pid in children_of(owner):
        try:
            counts[pid] = faults(pid)
        except OSError:
            pass
    return faults(owner), counts


def one_start(path, threads, hash_mb, movetime):
    proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()

    def wait_for(prefix):
        while True:
            line = proc.stdout.readline()
            if not line:
                raise EOFError(path)
            if line.startswith(prefix):
                return line

    send("uci")
    wait_for("uciok")
    if threads != "default":
        send("setoption name Threads value %s" % threads)
    if hash_mb:
        send("setoption name Hash value %d" % hash_mb)
    send("isready")
    wait_for("readyok")
    send("position startpos moves e2e4 e7e5")
    results = []
    for _ in range(2):
        main_before, children_before = all_faults(proc.pid)
        cpu_before = cpu_ns(proc.pid)
        send("go movetime %d" % movetime)
        nodes = 0
        while True:
            words = wait_for("").split()
            # The closing line before bestmove, with or without depth and score: the one without a pv.
            if words[:1] == ["info"] and "nodes" in words and "pv" not in words:
                nodes = int(words[words.index("nodes") + 1])
            if words[:1] == ["bestmove"]:
                break
        main_after, children_after = all_faults(proc.pid)
        child_faults = sum(children_after[pid] - children_before.get(pid, 0) for pid in children_after)
        results.append(((cpu_ns(proc.pid) - cpu_before) / 1e6, main_after - main_before, child_faults, nodes,
                         len(children_after)))
    send("quit")
    proc.wait(10)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=10, help="starts per engine (default 10)")
    parser.add_argument("-t", default="default", help="Threads value, or default (default: default)")
    parser.add_argument("-H", type=int, default=0, help="Hash value in MB (default: none sent)")
    parser.add_argument("-m", type=int, default=1000, help="movetime of each search in ms (default 1000)")
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    results = {}
    for _ in range(args.n):
        for path in args.engines:
            results.setdefault(path, []).append(one_start(path, args.t, args.H, args.m))
    print("medians over %d starts; search 1 is the first after \"isready\", search 2 the one after it" % args.n)
    print("%-32s %6s %9s %9s %11s %11s %9s" % ("engine", "search", "children", "cpu ms", "main faults",
                                              "child faults", "Mnodes"))
    for path in args.engines:
        for search in range(2):
            runs = [start[search] for start in results[path]]
            print("%-32s %6d %9d %9.1f %11d %11d %9.2f" % (
                path, search + 1, max(r[4] for r in runs), statistics.median(r[0] for r in runs),
                statistics.median(r[1] for r in runs), statistics.median(r[2] for r in runs),
                statistics.median(r[3] for r in runs) / 1e6))


if __name__ == "__main__":
    main()
