"""Any run of blanks and tabs separates tokens, and blanks, tabs and a carriage return at either end
of a line are ignored: each form below is answered as its single-blank twin is (the same legal
move after the same number of nodes, one process searching), and a depth-limited "go" with tabs
ends by itself."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, legal_bestmove  # noqa: E402
from uci_driver import SLOW, run, start_engine  # noqa: E402

TIMEOUT = 120 if SLOW else 30

AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"

# (lines as sent, their single-blank twin, the position meant: FEN and moves)
FORMS = [
    (["position startpos moves\te2e4", "go depth 4"],
     ["position startpos moves e2e4", "go depth 4"], START_FEN, ["e2e4"]),
    (["position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR  b  KQkq  e3  0  1", "go depth 4"],
     ["position fen " + AFTER_E4, "go depth 4"], AFTER_E4, []),
    (["position\tfen\t6k1/5ppp/8/8/8/8/r4PPP/1R4K1\tb\t-\t-\t0\t1\tmoves\t\ta2a1", "go depth 4"],
     ["position fen 6k1/5ppp/8/8/8/8/r4PPP/1R4K1 b - - 0 1 moves a2a1", "go depth 4"],
     "6k1/5ppp/8/8/8/8/r4PPP/1R4K1 b - - 0 1", ["a2a1"]),
    (["position startpos moves e2e4", " go depth 4"],
     ["position startpos moves e2e4", "go depth 4"], START_FEN, ["e2e4"]),
    (["position startpos moves e2e4 e7e5", "go\tdepth\t4"],
     ["position startpos moves e2e4 e7e5", "go depth 4"], START_FEN, ["e2e4", "e7e5"]),
    (["\tposition startpos  moves  d2d4   d7d5 \t", "go depth 4  \r"],
     ["position startpos moves d2d4 d7d5", "go depth 4"], START_FEN, ["d2d4", "d7d5"]),
    (["position startpos moves g1f3", "go  searchmoves\tg8f6  c7c5  depth 4"],
     ["position startpos moves g1f3", "go searchmoves g8f6 c7c5 depth 4"], START_FEN, ["g1f3"]),
]


def answer(engine, lines):
    """The bestmove line of a search from a new game, and the node count printed with it."""
    engine.send("ucinewgame\n" + "".join(line + "\n" for line in lines))
    printed = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
    closing = printed[-2].split()  # the line before bestmove
    assert "nodes" in closing and "pv" not in closing, printed[-3:]
    return printed[-1], closing[closing.index("nodes") + 1]


def test_forms_are_answered_as_their_twins(exe):
    with start_engine(exe) as engine:
        for sent, twin, fen, moves in FORMS:
            got = answer(engine, sent)
            expected = answer(engine, twin)
            legal_bestmove(fen, [expected[0]], moves)
            assert got == expected, (sent, got, expected)


def test_commands_with_blanks_at_their_ends(exe):
    with start_engine(exe) as engine:
        engine.send("isready \t\r\n")
        engine.read_until(lambda l: l == "readyok", TIMEOUT)
        engine.send(" uci\t\n")
        replied = engine.read_until(lambda l: l == "uciok", TIMEOUT)
        assert replied[0].startswith("id name Velk"), replied[:2]
        # Option names with runs inside: MultiPV 3 shows three lines, Clear Hash puts it back to one.
        engine.send("setoption\tname  MultiPV  value\t3\nposition startpos\ngo depth 3\n")
        printed = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
        assert any(" multipv 3 " in l for l in printed), printed[-5:]
        engine.send("setoption name  Clear  Hash \ngo depth 3\n")
        printed = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
        assert not any(" multipv 2 " in l for l in printed), printed[-5:]
        # Threads through tabs: the "uci" reply shows the count in use as the default.
        engine.send("setoption\tname\tThreads\tvalue\t\t2\t\nisready\nuci\n")
        replied = engine.read_until(lambda l: l == "uciok", TIMEOUT)
        threads = [l for l in replied if l.startswith("option name Threads ")]
        assert threads and threads[0].endswith(" default 2"), threads
        # An infinite search ends on a "stop" with blanks around it, a terminal's CR included.
        engine.send("position startpos moves e2e4\ngo\tinfinite\n")
        engine.read_until(lambda l: l.startswith("info depth 2"), TIMEOUT)
        engine.send("\tstop \r\n")
        printed = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
        legal_bestmove(START_FEN, printed, ["e2e4"])
        engine.send("quit  \n")
        assert engine.wait(TIMEOUT) == 0


if __name__ == "__main__":
    run([test_forms_are_answered_as_their_twins, test_commands_with_blanks_at_their_ends], sys.argv[1])
