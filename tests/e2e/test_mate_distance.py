"""A reported mate distance is the one the principal variation plays out: for "score mate N"
the PV has 2N - 1 plies (2|N| for a side that is mated) and ends in checkmate, by the test's
own move rules."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board  # noqa: E402
from uci_driver import Engine, run  # noqa: E402

SLOW = os.environ.get("VELK_SLOW_BUILD", "OFF") not in ("", "0", "OFF")

# (name, fen, depth)
POSITIONS = [
    ("back rank mate in one", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 8),
    ("knight and bishop mate in two",
     "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 10),
    ("mated in one after the check", "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1", 10),
    ("pawn race with a knight in the corner", "1b2kr2/8/8/8/2p5/3p4/8/N6K b - - 0 1", 14),
]


# The shortest forced mate, checked by hand and by an exhaustive search over the legal moves:
# a reported mate can be longer (not found yet) but never shorter.
SHORTEST_MATE = {
    "1b2kr2/8/8/8/2p5/3p4/8/N6K b - - 0 1": 4,
}


def mate_lines(exe, fen, depth):
    with Engine(exe) as engine:
        engine.send("setoption name Threads value 1\nposition fen %s\ngo depth %d\n" % (fen, depth))
        lines = engine.read_until(lambda line: line.startswith("bestmove"), timeout=300)
        engine.send("quit\n")
        engine.wait()
    result = []
    for line in lines:
        words = line.split()
        if "score" in words and words[words.index("score") + 1] == "mate" and "pv" in words:
            result.append((int(words[words.index("score") + 2]), words[words.index("pv") + 1:], line))
    return result


def check_position(exe, name, fen, depth):
    found = mate_lines(exe, fen, depth if not SLOW else min(depth, 10))
    if not found:
        raise AssertionError("%s: no mate score reported" % name)
    for mate, pv, line in found:
        plies = 2 * mate - 1 if mate > 0 else -2 * mate
        if len(pv) != plies:
            raise AssertionError("%s: mate %d with a %d-ply pv: %s" % (name, mate, len(pv), line))
        if fen in SHORTEST_MATE and 0 < mate < SHORTEST_MATE[fen]:
            raise AssertionError("%s: mate %d is shorter than the shortest forced mate %d: %s"
                                 % (name, mate, SHORTEST_MATE[fen], line))
        board = Board(fen)
        for text in pv:
            board.play(text)
        if board.game_over() != "checkmate":
            raise AssertionError("%s: mate %d but the pv does not end in checkmate: %s" % (name, mate, line))


def make_case(name, fen, depth):
    def case(exe):
        check_position(exe, name, fen, depth)
    case.__name__ = "mate_distance_" + name.replace(" ", "_")
    return case


if __name__ == "__main__":
    run([make_case(*p) for p in POSITIONS], sys.argv[1])
