"""Every "go" gets exactly one bestmove. A "stop" or "ponderhit" that comes after the answer (a GUI's
"move now" that crossed it) prints nothing, so the next "go" is answered by a move of its own
position. A search that may not end unasked (a ponder search, also one with a depth limit; an
infinite search with no legal move or on a refused position) holds its answer until "stop" or
"ponderhit", and prints it once."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import legal_bestmove  # noqa: E402
from uci_driver import SLOW, bestmoves, process_state, run, run_time_ns, start_engine, sync  # noqa: E402

# Wall-clock limits only end a test whose engine stopped answering; they judge nothing.
HANG_S = 120 if SLOW else 30

AFTER_E2E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
AFTER_E2E4_E7E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"
MATED = "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"
# No kings: the engine refuses the board and has nothing to play.
REFUSED = "8/8/8/8/8/8/8/8 w - - 0 1"


def wait_until_at_rest(engine):
    """Returns once the engine (one process) sleeps in its read and uses no processor time over a
    while: its search, if any, has ended by itself."""
    pid = engine.proc.pid
    deadline = time.monotonic() + HANG_S
    while time.monotonic() < deadline:
        before = run_time_ns(pid)
        if process_state(pid) == "S":
            time.sleep(0.05)
            if process_state(pid) == "S" and run_time_ns(pid) == before:
                return
        time.sleep(0.01)
    raise AssertionError("the engine did not come to rest within %d s" % HANG_S)


# (the go line, the command that ends it or None when it ends by itself)
GO_FORMS = [
    ("go movetime 30", None),
    ("go depth 4", None),
    ("go wtime 1000 btime 1000", None),
    ("go infinite", "stop"),
    ("go ponder wtime 1000 btime 1000", "ponderhit"),
    ("go ponder wtime 1000 btime 1000", "stop"),
]


def test_stop_and_ponderhit_after_the_answer_print_nothing(exe):
    with start_engine(exe) as engine:
        for go, ender in GO_FORMS:
            engine.send("position fen %s\n%s\n" % (AFTER_E2E4, go))
            if ender:
                # "readyok" is read only once the search runs (or after it): the ender then finds
                # it running or holding its answer.
                assert not bestmoves(sync(engine, HANG_S)), go
                engine.send(ender + "\n")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), HANG_S)
            legal_bestmove(AFTER_E2E4, lines)
            # The GUI's late "move now", then its next position and search.
            engine.send("stop\nponderhit\nposition fen %s\ngo depth 3\n" % AFTER_E2E4_E7E5)
            lines = engine.read_until(lambda l: l.startswith("bestmove"), HANG_S)
            assert len(bestmoves(lines)) == 1, (go, lines)
            legal_bestmove(AFTER_E2E4_E7E5, lines)
            engine.send("stop\nponderhit\n")
            assert not bestmoves(sync(engine, HANG_S)), (go, "a second answer to go depth 3")


# (position, go line, what ends it, the answer)
HELD = [
    (AFTER_E2E4, "go ponder depth 3", "ponderhit", None),
    (AFTER_E2E4, "go ponder depth 3", "stop", None),
    (AFTER_E2E4, "go ponder wtime 1000 btime 1000 depth 3", "ponderhit", None),
    (AFTER_E2E4, "go depth 3 ponder wtime 1000 btime 1000", "stop", None),
    (MATED, "go infinite", "stop", "bestmove 0000"),
    (MATED, "go ponder depth 2", "ponderhit", "bestmove 0000"),
    (MATED, "go ponder wtime 1000 btime 1000", "stop", "bestmove 0000"),
    (REFUSED, "go infinite", "stop", "bestmove 0000"),
    (REFUSED, "go ponder wtime 1000 btime 1000", "ponderhit", "bestmove 0000"),
]


def test_held_answer_comes_once_and_only_when_asked(exe):
    with start_engine(exe) as engine:
        for fen, go, ender, answer in HELD:
            engine.send("ucinewgame\nposition fen %s\n%s\n" % (fen, go))
            wait_until_at_rest(engine)
            early = bestmoves(sync(engine, HANG_S))
            assert not early, (go, "answered before %s" % ender, early)
            engine.send(ender + "\n")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), HANG_S)
            if answer:
                assert lines[-1] == answer, (go, lines)
            else:
                legal_bestmove(fen, lines)
            engine.send("stop\nponderhit\n")
            assert not bestmoves(sync(engine, HANG_S)), (go, "answered twice")


if __name__ == "__main__":
    run([test_stop_and_ponderhit_after_the_answer_print_nothing,
         test_held_answer_comes_once_and_only_when_asked], sys.argv[1])
