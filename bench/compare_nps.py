#!/usr/bin/env python3
"""Rough speed comparison: nodes per second of engines searching the benchmark positions to a
fixed depth over UCI, one process each. Usage: bench/compare_nps.py DEPTH ENGINE [ENGINE ...]"""
import os
import subprocess
import sys
import time


def measure(path, fens, depth):
    proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()

    def wait_for(prefix):
        last_info = ""
        while True:
            line = proc.stdout.readline()
            if not line:
                raise EOFError(path)
            if line.startswith("info") and " nodes " in line:
                last_info = line
            if line.startswith(prefix):
                return last_info

    send("uci")
    wait_for("uciok")
    send("setoption name Threads value 1")
    send("setoption name Hash value 16")
    send("isready")
    wait_for("readyok")
    total_nodes = 0
    total_time = 0.0
    for fen in fens:
        send("ucinewgame")
        send("position fen " + fen)
        send("isready")
        wait_for("readyok")
        began = time.monotonic()
        send("go depth %d" % depth)
        info = wait_for("bestmove")
        total_time += time.monotonic() - began
        words = info.split()
        total_nodes += int(words[words.index("nodes") + 1])
    send("quit")
    proc.wait(10)
    return total_nodes, total_time


def main():
    depth = int(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "op.epd")) as f:
        fens = [" ".join(l.split()[:6]) for l in f if l.strip()]
    for path in sys.argv[2:]:
        nodes, seconds = measure(path, fens, depth)
        print("%-40s depth %d: %10d nodes in %6.2f s, %8d nodes/s" % (path, depth, nodes, seconds, nodes / seconds))


if __name__ == "__main__":
    main()
