"""`go searchmoves` searches every legal move it names, also the under-promotions that the move
generators leave out of the search, and answers only with a named move; a list that names no
legal move has nothing to play."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import legal_bestmove  # noqa: E402
from uci_driver import closing_score, run, start_engine  # noqa: E402

PAWN_ON_A7 = "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"
# Queening is met by ...Rd8 or a stalemate trick; the rook promotion wins (a mate in 12).
ROOK_PROMOTION_WINS = "8/2P5/8/8/3r4/8/2K5/k7 w - - 0 1"

# fen, go command, the moves the answer may be, the least score of the answer (centipawns; a
# mate for the side to move counts as more than any).
CASES = [
    (PAWN_ON_A7, "go depth 5 searchmoves a7a8r a7a8b", {"a7a8r", "a7a8b"}, None),
    (PAWN_ON_A7, "go depth 5 searchmoves a7a8n", {"a7a8n"}, None),
    # A generated move and one the generators leave out.
    (PAWN_ON_A7, "go depth 5 searchmoves e1d2 a7a8n", {"e1d2", "a7a8n"}, None),
    (PAWN_ON_A7, "go depth 5 searchmoves a7a8n a7a8q", {"a7a8q"}, 500),
    (PAWN_ON_A7, "go depth 5 searchmoves a7a8r a7a8r", {"a7a8r"}, 300),
    (ROOK_PROMOTION_WINS, "go depth 14 searchmoves c7c8r", {"c7c8r"}, 300),
]


def final_score(lines):
    # The line before bestmove carries the root score as it stands.
    words = lines[-2].split()
    assert words[:2] == ["info", "depth"] and "score" in words, lines[-3:]
    return closing_score(lines)


def test_named_moves_are_searched(exe):
    with start_engine(exe) as engine:
        for fen, go, allowed, least in CASES:
            engine.send("ucinewgame\nposition fen %s\n%s\n" % (fen, go))
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 120)
            best = legal_bestmove(fen, lines)
            assert best in allowed, "%s: bestmove %s" % (go, best)
            pvs = [l for l in lines if " pv " in l]
            assert all(l.split(" pv ")[1].split()[0] in allowed for l in pvs), (go, pvs)
            if least is not None:
                assert final_score(lines) >= least, "%s: %s" % (go, lines[-2:])


def test_every_named_move_gets_a_line(exe):
    # MultiPV shows that each named move was searched, the left-out one included.
    with start_engine(exe) as engine:
        engine.send("setoption name MultiPV value 3\nposition fen %s\n" % PAWN_ON_A7)
        engine.send("go depth 4 searchmoves a7a8b e1d2 a7a8n\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 60)
        last = {}
        for l in lines:
            if l.startswith("info multipv ") and " depth 4 " in l:
                words = l.split()
                last[words[words.index("multipv") + 1]] = l.split(" pv ")[1].split()[0]
        assert sorted(last.values()) == ["a7a8b", "a7a8n", "e1d2"], last
        assert legal_bestmove(PAWN_ON_A7, lines) == "e1d2"


def test_no_legal_move_named(exe):
    with start_engine(exe) as engine:
        engine.send("position fen %s\ngo depth 5 searchmoves a7a6 e1e3 a7a8k\n" % PAWN_ON_A7)
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 60)
        assert lines[-1] == "bestmove 0000", lines[-3:]


if __name__ == "__main__":
    run([test_named_moves_are_searched, test_every_named_move_gets_a_line, test_no_legal_move_named], sys.argv[1])
