"""Random lines built from the protocol's own words, fed to a searching engine with two processes:
it must keep answering "isready" and never die."""
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import Engine, run  # noqa: E402

WORDS = ["uci", "isready", "ucinewgame", "position", "startpos", "fen", "moves", "go", "stop", "ponderhit",
         "setoption", "name", "value", "Hash", "MultiPV", "Ponder", "Clear", "PV", "Large", "TBPath", "WdlPieces",
         "DtzPieces", "Aspiration", "window", "memory", "pages", "true", "false", "depth", "movetime", "wtime",
         "btime", "winc", "binc", "movestogo", "infinite", "ponder", "searchmoves", "e2e4", "e7e5", "g1f3", "a7a8q",
         "e1g1", "0", "-1", "1", "3", "99999999999", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "b",
         "KQkq", "-", "8/8/8/8/8/8/8/8", "k7/8/8/8/8/8/8/7K", "epd", "x" * 300, "\t", ""]


def fuzz(exe, seed, lines):
    rng = random.Random(seed)
    # "epd" and "TBPath" read files from the working directory: an empty one of the test's own.
    with tempfile.TemporaryDirectory() as folder, Engine(os.path.abspath(exe), cwd=folder) as engine:
        engine.read_line()
        engine.send("setoption name Threads value 2\n")
        for i in range(lines):
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 8)))
            if rng.random() < 0.3:
                line = rng.choice(["go", "position", "setoption name"]) + " " + line
            engine.send(line + "\n")
            if rng.random() < 0.2:
                engine.send("stop\n")
            if i % 50 == 49:
                engine.send("stop\nisready\n")
                engine.read_until(lambda l: l == "readyok", 30)
            assert engine.proc.poll() is None, "died after %r" % line
        engine.send("stop\nisready\n")
        engine.read_until(lambda l: l == "readyok", 30)


def test_random_command_lines(exe):
    for seed in (1, 2):
        fuzz(exe, seed, 300)


if __name__ == "__main__":
    run([test_random_command_lines], sys.argv[1])
