#!/usr/bin/env python3
"""First-search benchmark: what the first "go" of a fresh engine costs it. Per start: "uci",
"isready", then "position startpos moves e2e4 e7e5" and "go wtime 30 btime 30" (a 30 ms clock);
measured are the main process's own processor time from "go" to its bestmove (from
/proc/PID/schedstat, in nanoseconds, so the machine's load does not count), its page faults in
that time, the nodes it searched, and the wall time from "go" to the bestmove line. The engines are interleaved, start
after start.

Usage: bench/first_search_bench.py [-n N] [-t THREADS] [-H MB] ENGINE [ENGINE ...]

THREADS is sent as the Threads option before "isready" ("default" sends nothing), and MB as the
Hash option after it (none by default)."""
import argparse
import statistics
import subprocess
import time


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def faults(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[7]) + int(fields[9])  # minor and major faults


def one_start(path, threads, hash_mb=None):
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
    send("isready")
    wait_for("readyok")
    if hash_mb:
        send("setoption name Hash value %d" % hash_mb)
    send("position startpos moves e2e4 e7e5")
    send("isready")
    wait_for("readyok")
    cpu_before, faults_before = cpu_ns(proc.pid), faults(proc.pid)
    began = time.monotonic()
    send("go wtime 30 btime 30")
    nodes = 0
    while True:
        line = proc.stdout.readline()
        if not line:
            raise EOFError(path)
        words = line.split()
        # The closing line before bestmove, with or without depth and score: the one without a pv.
        if words[:1] == ["info"] and "nodes" in words and "pv" not in words:
            nodes = int(words[words.index("nodes") + 1])
        if line.startswith("bestmove"):
            break
    wall = time.monotonic() - began
    cpu, fault_count = cpu_ns(proc.pid) - cpu_before, faults(proc.pid) - faults_before
    send("quit")
    proc.wait(10)
    return cpu / 1e6, fault_count, wall * 1000, nodes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=30, help="starts per engine (default 30)")
    parser.add_argument("-t", default="default", help="Threads value, or default (default: default)")
    parser.add_argument("-H", type=int, default=0, help="Hash value in MB sent after the first isready")
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    results = {}
    for _ in range(args.n):
        for path in args.engines:
            results.setdefault(path, []).append(one_start(path, args.t, args.H))
    print("%-36s %9s %9s %9s %9s %9s %9s %9s" % ("engine", "cpu med", "cpu max", ">20ms", "faults",
                                                 "nodes med", "wall med", "wall max"))
    for path in args.engines:
        runs = results[path]
        cpus = [r[0] for r in runs]
        walls = [r[2] for r in runs]
        print("%-36s %9.1f %9.1f %9d %9d %9d %9.1f %9.1f" % (
            path, statistics.median(cpus), max(cpus), sum(1 for c in cpus if c > 20),
            statistics.median(r[1] for r in runs), statistics.median(r[3] for r in runs),
            statistics.median(walls), max(walls)))


if __name__ == "__main__":
    main()
