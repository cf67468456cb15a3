"""Games between two engine processes at a fast clock, for the tests that play them out: the
openings they start from and one game played to its end."""
import os
import random

from chess_rules import Board
from uci_driver import SLOW, Engine, run_time_ns

GAMES = 4
MAX_PLIES = 120
# Sanitizer builds search several times slower; they get a longer clock.
BASE_MS = 10000 if SLOW else 2000
INCREMENT_MS = 100 if SLOW else 20


def openings():
    path = os.path.join(os.environ.get("VELK_SHARED_DIR", "/work/shared"), "openings", "small_2moves_1000.epd")
    try:
        with open(path) as f:
            lines = [l.strip() for l in f if l.strip()]
    except OSError:
        lines = []
    if not lines:
        return ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]
    rng = random.Random(7)
    picked = rng.sample(lines, GAMES)
    return [" ".join(l.split()[:4]) + " 0 1" for l in picked]


def play_game(exe, fen, threads=(1, 1)):
    engines = [Engine(exe), Engine(exe)]
    try:
        for e, n in zip(engines, threads):
            e.read_line()
            e.send("setoption name Threads value %d\nsetoption name Hash value 8\nucinewgame\nisready\n" % n)
            e.read_until(lambda l: l == "readyok")
        board = Board(fen)
        clock = [BASE_MS, BASE_MS]
        moves = []
        for ply in range(MAX_PLIES):
            if board.game_over():
                return board.game_over()
            side = 0 if board.white else 1
            engine = engines[side]
            position = "position fen %s" % fen + (" moves " + " ".join(moves) if moves else "")
            engine.send("%s\ngo wtime %d btime %d winc %d binc %d\n" % (position, clock[0], clock[1],
                                                                        INCREMENT_MS, INCREMENT_MS))
            # The clock is charged with the main process's own processor time for the move. The
            # wall clock between the test and the engine also holds the moments a loaded machine
            # ran neither, before the engine could read "go" or after it answered; what the engine
            # itself spent is all it can answer for.
            began = run_time_ns(engine.proc.pid)
            lines = engine.read_until(lambda l: l.startswith("bestmove"), clock[side] / 1000.0 + 30)
            used = (run_time_ns(engine.proc.pid) - began) // 1000000
            clock[side] -= used
            assert clock[side] > 0, "lost on time at ply %d (%d ms over)" % (ply, -clock[side])
            clock[side] += INCREMENT_MS
            move = lines[-1].split()[1]
            board.play(move)  # raises on an illegal move
            moves.append(move)
        return "move limit"
    finally:
        for e in engines:
            e.send("quit\n")
            try:
                assert e.wait(5) == 0
            finally:
                e.kill()
