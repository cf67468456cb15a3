"""Fixed-depth searches end by themselves: a depth beyond the engine's reach searches like the
deepest one it allows and still answers, and a stored result at the root is only taken for a
move the search may play."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SLOW, run, start_engine  # noqa: E402

TIMEOUT = 300 if SLOW else 60

# Bare kings after 96 shuffling king moves: the fifty-move count is 96, so every line is a draw
# within four plies and even the deepest search takes a fraction of a second.
BARE_KINGS = "position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1 moves " + " ".join(["e1e2 e5e6 e2e1 e6e5"] * 24)
# A mate in one: the mate score cuts every line short.
MATE_IN_ONE = "position fen 7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"
DEEPEST = 62

PV_LINE = re.compile(r"^info depth \d+ seldepth \d+ score (cp|mate) -?\d+( upperbound| lowerbound)? nodes \d+ "
                     r"nps \d+ tbhits \d+ pv ([a-h1-8qrbn ]+)$")


def search(engine, position, go):
    """Sends a fresh game, the position and the go line, and waits for bestmove without "stop"."""
    engine.send("ucinewgame\n%s\n%s\n" % (position, go))
    return engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)


def summary(lines):
    depths = [int(l.split()[2]) for l in lines if re.match(r"^info depth \d+$", l)]
    # The line before bestmove: the result's depth and score and the total nodes.
    return depths[-1], lines[-2], lines[-1].split()[1]


def test_depth_beyond_the_limit_searches_like_the_deepest_and_answers(exe):
    with start_engine(exe) as engine:
        for position in [BARE_KINGS, MATE_IN_ONE]:
            deepest = summary(search(engine, position, "go depth %d" % DEEPEST))
            assert deepest[0] == DEEPEST, (position, deepest)
            for n in ["63", "200", "99999999999"]:
                got = summary(search(engine, position, "go depth " + n))
                # The same iterations, the same nodes, the same move as at the deepest depth allowed.
                assert got == deepest, (position, n, got, deepest)


def test_stored_root_result_outside_searchmoves_is_not_reported(exe):
    with start_engine(exe) as engine:
        # The first search leaves a deep PV-table entry for the start position with d2d4 or
        # another move outside the list below.
        engine.send("position startpos\ngo depth 8\n")
        first = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
        assert first[-1].split()[1] not in ("a2a3", "h2h3"), first[-1]
        for depth in [4, 7]:
            engine.send("position startpos\ngo depth %d searchmoves a2a3 h2h3\n" % depth)
            lines = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
            best = lines[-1].split()[1]
            assert best in ("a2a3", "h2h3"), lines[-1]
            closing = lines[-2].split()
            nodes = int(closing[closing.index("nodes") + 1])
            assert nodes > 0, (depth, "nothing was searched")
            if depth == 7:
                # From depth 7 the root prints its lines: the last one is the move reported.
                pv = [PV_LINE.match(l) for l in lines if l.startswith("info depth") and " pv " in l]
                assert pv and pv[-1], lines
                assert pv[-1].group(3).split()[0] == best, (pv[-1].group(0), best)


if __name__ == "__main__":
    run([test_depth_beyond_the_limit_searches_like_the_deepest_and_answers,
         test_stored_root_result_outside_searchmoves_is_not_reported], sys.argv[1])
