"""The line a search prints just before "bestmove" is the result that GUIs and match managers keep:
it gives the depth and the score of the best line, in the same form ("mate N" for a mate, never a
centipawn value from the mate range), with the total nodes; it carries no principal variation.
Checked for a mate of each side to move, a side that is mated, a plain position, three principal
variations, and a timed search that finds a mate and ends by itself."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, legal_bestmove  # noqa: E402
from uci_driver import SLOW, run, start_engine  # noqa: E402

TIMEOUT = 300
MATE_DISPLAY_BOUND = 32632

BACK_RANK = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"
BACK_RANK_TWIN = "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1"
# Black is in check and mated whatever it plays.
MATED_IN_ONE = "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1"


def value_after(words, key):
    return words[words.index(key) + 1]


def score_of(words):
    at = words.index("score")
    return words[at + 1], int(words[at + 2])


def check_result_line(where, fen, lines, multipv):
    """The closing line against the best line: the last line of the first principal variation
    (with three, the last "multipv 1" line; with one, the last line that is not an upper bound,
    which the search does not take as its result)."""
    best_move = legal_bestmove(fen, lines)
    assert len(lines) >= 2, (where, lines)
    closing = lines[-2].split()
    assert closing[:2] == ["info", "depth"] and "pv" not in closing, (where, lines[-2])
    if multipv:
        pvs = [l.split() for l in lines if l.startswith("info multipv 1 ")]
    else:
        pvs = [l.split() for l in lines if l.startswith("info depth ") and " pv " in l and "upperbound" not in l]
    assert pvs, (where, "no principal variation printed", lines[-3:])
    best = pvs[-1]
    assert value_after(best, "pv") == best_move, (where, " ".join(best), lines[-1])
    assert value_after(closing, "depth") == value_after(best, "depth"), (where, lines[-2], " ".join(best))
    assert score_of(closing) == score_of(best), (where, lines[-2], " ".join(best))
    kind, value = score_of(closing)
    assert kind == "mate" or abs(value) <= MATE_DISPLAY_BOUND, (where, lines[-2])
    assert int(value_after(closing, "nodes")) >= int(value_after(best, "nodes")), (where, lines[-2])
    return score_of(closing)


def search(exe, fen, go, options=()):
    with start_engine(exe, (("Threads", 1),) + tuple(options)) as engine:
        engine.send("position fen %s\n%s\n" % (fen, go))
        lines = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
        engine.send("quit\n")
        engine.wait()
    return lines


# (name, fen, go, options, the closing score when it is known)
CASES = [
    ("White mates", BACK_RANK, "go depth 10", (), ("mate", 1)),
    ("Black mates", BACK_RANK_TWIN, "go depth 10", (), ("mate", 1)),
    ("Black is mated", MATED_IN_ONE, "go depth 10", (), ("mate", -1)),
    ("start position", START_FEN, "go depth %d" % (8 if SLOW else 10), (), None),
    ("three lines", START_FEN, "go depth %d" % (8 if SLOW else 10), (("MultiPV", 3),), None),
    # Ended by the engine's own clock, inside an iteration or between two: no "stop" is sent.
    # The budgets leave a loaded machine ample time for the few hundred nodes to depth 7, from
    # which the root prints its lines.
    ("mate in a timed search", BACK_RANK, "go movetime 500", (), ("mate", 1)),
    ("mate in a timed search, Black", BACK_RANK_TWIN, "go wtime 20000 btime 20000", (), ("mate", 1)),
    # One legal move (Kxg2): the short search's line stands for the result.
    ("one legal move", "7k/8/8/8/8/8/6q1/7K w - - 0 1", "go wtime 20000 btime 20000", (), None),
]


def make_case(name, fen, go, options, expected):
    def case(exe):
        where = "%s (%s)" % (name, go)
        score = check_result_line(where, fen, search(exe, fen, go, options), bool(options))
        if expected is not None:
            assert score == expected, (where, score, expected)
        else:
            assert score[0] == "cp", (where, score)
    case.__name__ = "result_line_" + name.replace(" ", "_").replace(",", "")
    return case


if __name__ == "__main__":
    run([make_case(*c) for c in CASES], sys.argv[1])
