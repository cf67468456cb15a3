"""Every answer belongs to the position the GUI sent last: an idle "stop" or "ponderhit" after a new
position prints nothing of the old one; a position that cannot be set up as sent says so and is
answered "bestmove 0000" until a good one comes; a depth below one still searches."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, legal_bestmove  # noqa: E402
from uci_driver import SLOW, run, start_engine, sync  # noqa: E402

TIMEOUT = 120 if SLOW else 30
PROMOTION = "8/P7/8/8/8/8/8/k1K5 w - - 0 1"


def search(engine, go="go depth 3"):
    engine.send(go + "\n")
    return engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)


def test_idle_stop_after_a_new_position_repeats_no_old_move(exe):
    # (first position, its moves, second position, its moves, the idle command)
    cases = [
        (PROMOTION, [], START_FEN, [], "stop"),
        (START_FEN, [], START_FEN, ["e2e4"], "stop"),
        (START_FEN, [], START_FEN, ["e2e4"], "ponderhit"),
        (PROMOTION, [], START_FEN, ["g1f3", "g8f6"], "ponderhit"),
    ]
    with start_engine(exe) as engine:
        for first, first_moves, second, second_moves, idle in cases:
            def position(fen, moves):
                text = "position startpos" if fen == START_FEN else "position fen " + fen
                return text + (" moves " + " ".join(moves) if moves else "")
            engine.send(position(first, first_moves) + "\n")
            legal_bestmove(first, search(engine, "go depth 4"), first_moves)
            engine.send(position(second, second_moves) + "\n" + idle + "\n")
            printed = sync(engine, TIMEOUT)
            assert printed == [], (first, second, idle, printed)
            # The idle command left the new board as it was set up: the next search answers there.
            legal_bestmove(second, search(engine, "go depth 5"), second_moves)
        # With no new position in between the idle "stop" prints nothing either: the search
        # has answered.
        engine.send("position fen %s\n" % PROMOTION)
        search(engine, "go depth 1")
        engine.send("stop\n")
        assert sync(engine, TIMEOUT) == []
        # After "ucinewgame" the result is forgotten too.
        engine.send("ucinewgame\nstop\n")
        printed = sync(engine, TIMEOUT)
        assert not any(l.startswith("bestmove") for l in printed), printed


REFUSED_BOARDS = [
    "4r3/7b/8/8/r3K3/8/8/7k w - - 0 1",  # three men give check
    "8/8/8/8/8/8/8/8 w - - 0 1",  # no kings
    "4k3/8/8/8/8/8/8/8 w - - 0 1",  # no White king
    "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",  # two White kings
    "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",  # a pawn on the last rank
    "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1",  # the side that just moved is in check
    "rnbqkbnr/pppppppp/8/8 w KQkq - 0 1",  # four ranks
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  # a rank past the h-file
]

# (position line, the ply at which its move list goes wrong)
REFUSED_MOVES = [
    ("position startpos moves e2e5", 1),
    ("position startpos moves e2e4 e7e5 g1g3 b8c6", 3),
    ("position startpos moves e2e4 e7e5 g1f3 b8c9", 4),
    ("position startpos moves e2e4 e2e4", 2),
    ("position fen %s moves a7a8" % PROMOTION, 1),  # a promotion needs its letter
    ("position startpos moves e2e4 \x01\x02\x03\x04", 2),
]


def test_refused_position_is_said_and_answered_with_no_move(exe):
    good = [("position startpos moves e2e4", START_FEN, ["e2e4"]),
            ("position fen %s" % PROMOTION, PROMOTION, [])]
    cases = [("position fen " + fen, None) for fen in REFUSED_BOARDS] + REFUSED_MOVES
    with start_engine(exe) as engine:
        for i, (line, ply) in enumerate(cases):
            # A good position and its search first, so that a stale answer would be a real move.
            text, fen, moves = good[i % 2]
            engine.send(text + "\n")
            legal_bestmove(fen, search(engine), moves)
            engine.send(line + "\n")
            said = [l for l in sync(engine, TIMEOUT) if l.startswith("info string")]
            assert len(said) == 1, (line, said)
            if ply is None:
                assert "board" in said[0], (line, said)
            else:
                assert "move %d " % ply in said[0], (line, said)
            for go in ("go depth 3", "go movetime 50", "go wtime 1000 btime 1000"):
                lines = search(engine, go)
                assert lines == ["bestmove 0000"], (line, go, lines)
            # An infinite search may not end unasked: its "bestmove 0000" waits for the stop.
            engine.send("go infinite\n")
            assert not any(l.startswith("bestmove") for l in sync(engine, TIMEOUT)), line
            engine.send("stop\n")
            answer = engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
            assert answer[-1] == "bestmove 0000", (line, answer)
            # A second stop has no move to repeat.
            engine.send("stop\n")
            assert not any(l.startswith("bestmove") for l in sync(engine, TIMEOUT)), line
            # The next accepted position searches normally.
            engine.send("position startpos moves d2d4\n")
            legal_bestmove(START_FEN, search(engine), ["d2d4"])


def test_depth_below_one_searches_one_ply(exe):
    # Only f7f8 mates; the first root move in generation order is another queen move.
    fen = "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1"
    with start_engine(exe) as engine:
        for go in ("go depth 0", "go depth -2", "go depth"):
            engine.send("ucinewgame\nposition fen %s\n" % fen)
            lines = search(engine, go)
            assert lines[-1].split()[1] == "f7f8", (go, lines[-3:])


if __name__ == "__main__":
    run([test_idle_stop_after_a_new_position_repeats_no_old_move,
         test_refused_position_is_said_and_answered_with_no_move, test_depth_below_one_searches_one_ply], sys.argv[1])
