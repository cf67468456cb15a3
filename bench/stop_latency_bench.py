#!/usr/bin/env python3
"""Answer-delay benchmark over positions crowded with promotions, where a search can run long in
principal-variation nodes: for each engine and position, the delay from "isready" and from "stop"
to their answers during a "go infinite", and the overrun of a "go movetime 100" (its wall time
beyond 100 ms). The movetime probe starts from a new game ("ucinewgame", then "isready"), so that
it does not find the infinite search's results in the tables and answer at once; an answer that
still comes before the 100 ms (a forced mate found, say) counts as no overrun and is counted in
the early column. The positions are the two below and a seeded random set with two to seven pawns
of each side one step from promotion. Wall times: run it on a quiet machine.

Usage: bench/stop_latency_bench.py [-n COUNT] [--seed S] [--threads T] [--wait SECONDS] ENGINE...

An answer that has not come after --wait seconds (default 20) counts as that long, and the engine
is started afresh for the next position."""
import argparse
import os
import random
import select
import subprocess
import sys
import time

FIXED = [
    "8/PPPPPPPP/8/2k5/6K1/8/pppppppp/8 b - - 0 1",
    "8/PPPPPPPP/8/2k5/8/8/pppppppp/4K3 w - - 0 1",
]


def random_position(rng):
    white = rng.sample(range(8), rng.randint(2, 7))
    black = rng.sample(range(8), rng.randint(2, 7))
    while True:
        wk = (rng.randrange(8), rng.randrange(2, 6))
        bk = (rng.randrange(8), rng.randrange(2, 6))
        if max(abs(wk[0] - bk[0]), abs(wk[1] - bk[1])) > 1:
            break
    board = [["."] * 8 for _ in range(8)]
    for f in white:
        board[6][f] = "P"
    for f in black:
        board[1][f] = "p"
    board[wk[1]][wk[0]] = "K"
    board[bk[1]][bk[0]] = "k"
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for c in board[rank]:
            if c == ".":
                empty += 1
            else:
                row += (str(empty) if empty else "") + c
                empty = 0
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + " %s - - 0 1" % rng.choice("wb")


class Engine:
    def __init__(self, path, threads):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.buffer = b""
        self.send("setoption name Threads value %d\nisready\n" % threads)
        self.wait_for("readyok", 30)

    def send(self, text):
        self.proc.stdin.write(text.encode())

    def wait_for(self, prefix, limit):
        """Seconds until a line starting with prefix, or None after limit seconds."""
        began = time.monotonic()
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if line.decode(errors="replace").startswith(prefix):
                    return time.monotonic() - began
            left = limit - (time.monotonic() - began)
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    return None
                self.buffer += chunk

    def kill(self):
        self.proc.kill()
        self.proc.wait()


def measure(path, fen, threads, wait):
    """(isready delay, stop delay, movetime overrun) in ms; a missing answer counts as `wait` s."""
    engine = Engine(path, threads)
    out = []
    try:
        engine.send("position fen %s\ngo infinite\n" % fen)
        time.sleep(0.3)
        engine.send("isready\n")
        t = engine.wait_for("readyok", wait)
        out.append(wait * 1000 if t is None else t * 1000)
        if t is None:
            raise TimeoutError
        engine.send("stop\n")
        t = engine.wait_for("bestmove", wait)
        out.append(wait * 1000 if t is None else t * 1000)
        if t is None:
            raise TimeoutError
        engine.send("ucinewgame\nposition fen %s\nisready\n" % fen)
        if engine.wait_for("readyok", wait) is None:
            raise TimeoutError
        engine.send("go movetime 100\n")
        t = engine.wait_for("bestmove", wait)
        out.append(wait * 1000 - 100 if t is None else t * 1000 - 100)
        engine.send("quit\n")
        engine.proc.wait(10)
    except TimeoutError:
        out += [wait * 1000] * (3 - len(out))
        engine.kill()
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=60, help="random positions besides the two fixed ones")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--wait", type=float, default=20.0)
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    positions = FIXED + [random_position(rng) for _ in range(args.n)]
    worst = {path: [0.0, 0.0, 0.0] for path in args.engines}
    late = {path: 0 for path in args.engines}
    early = {path: 0 for path in args.engines}
    for fen in positions:
        row = []
        for path in args.engines:
            r = measure(path, fen, args.threads, args.wait)
            if r[2] < 0:
                early[path] += 1
                r[2] = 0.0
            worst[path] = [max(a, b) for a, b in zip(worst[path], r)]
            if max(r) > 250:
                late[path] += 1
            row.append("%6.0f %6.0f %6.0f" % tuple(r))
        print("%-44s %s" % (fen, "   ".join(row)), flush=True)
    print("\nworst delay in ms (isready, stop, movetime 100 overrun), positions with one above 250 ms, and "
          "movetime answers before 100 ms; %d positions, Threads %d:" % (len(positions), args.threads))
    for path in args.engines:
        print("  %-40s %7.0f %7.0f %7.0f   %d late  %d early" % (path, *worst[path], late[path], early[path]))


if __name__ == "__main__":
    sys.exit(main())
