#!/usr/bin/env python3
"""Nodes per second of UCI engines searching the benchmark positions to a fixed depth, one process
each. The engines take the positions in turn (position 1 with every engine, then position 2, ...,
each position starting with the next engine, and each round starting the engines' processes in
another order), so a machine whose speed drifts during the run slows them alike. Each round
prints every engine's nodes per second and its ratio to the first engine; the end gives the
median of those ratios. Use at least as many rounds as engines.

Usage: bench/compare_nps.py [-r ROUNDS] DEPTH ENGINE [ENGINE ...]"""
import argparse
import os
import statistics
import subprocess
import time


class Engine:
    def __init__(self, path):
        self.path = path
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 16")
        self.send("isready")
        self.wait_for("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix):
        last_info = ""
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise EOFError(self.path)
            if line.startswith("info") and " nodes " in line:
                last_info = line
            if line.startswith(prefix):
                return last_info

    def search(self, fen, depth):
        """Nodes and seconds of one search from a new game."""
        self.send("ucinewgame")
        self.send("position fen " + fen)
        self.send("isready")
        self.wait_for("readyok")
        began = time.monotonic()
        self.send("go depth %d" % depth)
        info = self.wait_for("bestmove")
        seconds = time.monotonic() - began
        words = info.split()
        return int(words[words.index("nodes") + 1]), seconds

    def quit(self):
        self.send("quit")
        self.proc.wait(10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-r", "--rounds", type=int, default=1)
    parser.add_argument("depth", type=int)
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "op.epd")) as f:
        fens = [" ".join(l.split()[:6]) for l in f if l.strip()]
    ratios = [[] for _ in args.engines]
    for round_number in range(1, args.rounds + 1):
        # The engine started first in a round ran a few per cent slower than identical copies on
        # the machines this was measured on, so the starting order turns with the rounds as well.
        engines = [None] * len(args.engines)
        for j in range(len(args.engines)):
            i = (round_number + j) % len(args.engines)
            engines[i] = Engine(args.engines[i])
        nodes = [0] * len(engines)
        seconds = [0.0] * len(engines)
        for k, fen in enumerate(fens):
            # Each position starts with the next engine: an engine's place in the turn changes its
            # speed by a few per cent on some machines (caches, clock), and this spreads that evenly.
            for j in range(len(engines)):
                i = (k + round_number + j) % len(engines)
                n, s = engines[i].search(fen, args.depth)
                nodes[i] += n
                seconds[i] += s
        for engine in engines:
            engine.quit()
        rates = [n / s for n, s in zip(nodes, seconds)]
        print("round %d, depth %d" % (round_number, args.depth))
        for i, path in enumerate(args.engines):
            ratios[i].append(rates[i] / rates[0])
            print("  %-40s %10d nodes in %6.2f s, %8d nodes/s, ratio %.3f"
                  % (path, nodes[i], seconds[i], rates[i], ratios[i][-1]), flush=True)
    if args.rounds > 1:
        print("median ratio to %s over %d rounds" % (args.engines[0], args.rounds))
        for i, path in enumerate(args.engines):
            print("  %-40s %.3f" % (path, statistics.median(ratios[i])))


if __name__ == "__main__":
    main()
