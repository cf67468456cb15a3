"""Searches whose trees stay in principal-variation nodes still read their input and keep the
clock: with pawns of both sides one step from queening on every file, the PV search and the PV
quiescence run long stretches without a zero-window node. "isready" and "stop" must be answered
within a fraction of the engine's own processor time wherever the search is, and "go movetime"
and a clock must be kept, with one process and with several. Every answer must be a legal move of
the position sent. Time use is judged by the engine's own processor time, which a loaded machine
does not stretch."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import legal_bestmove  # noqa: E402
from uci_driver import SLOW, cpu_ms, run, start_engine  # noqa: E402

# Black to move; with a king on e1 instead of g4, White to move.
CROWDS = ["8/PPPPPPPP/8/2k5/6K1/8/pppppppp/8 b - - 0 1", "8/PPPPPPPP/8/2k5/8/8/pppppppp/4K3 w - - 0 1"]
# A poll comes every 16,384 nodes, some milliseconds of a search; the sanitizer build is many
# times slower per node.
ANSWER_CPU_MS = 1000 if SLOW else 150
# Where the searches are caught, in the engine's own processor time since "go".
CATCH_AT_CPU_MS = (100, 300, 600, 1000, 1500)
# Wall-clock limits only end a test whose engine stopped answering; they judge nothing.
HANG_S = 120


def answer_cpu(engine, command, predicate):
    """The engine's processor time between sending `command` and the line that answers it; a
    measure of the answer only when the engine is idle after that line."""
    before = cpu_ms(engine.proc.pid)
    engine.send(command + "\n")
    lines = engine.read_until(predicate, HANG_S)
    return cpu_ms(engine.proc.pid) - before, lines


def check_answers_during_search(exe, threads):
    # "isready" and "stop" go together, so that the engine is idle once it has answered both and
    # its processor time then says how long it took, however late the test reads it. The search
    # is caught at several points of its own time, each a fresh search from empty tables.
    for fen in CROWDS:
        with start_engine(exe, (("Threads", threads),)) as engine:
            for after in CATCH_AT_CPU_MS:
                engine.send("ucinewgame\nposition fen %s\ngo infinite\n" % fen)
                began, deadline = cpu_ms(engine.proc.pid), time.monotonic() + HANG_S
                while cpu_ms(engine.proc.pid) < began + after:
                    assert time.monotonic() < deadline, "%s, Threads %d: the search used only %d ms of %d in %d s" % (
                        fen, threads, cpu_ms(engine.proc.pid) - began, after, HANG_S)
                    time.sleep(0.01)
                spent, lines = answer_cpu(engine, "isready\nstop", lambda l: l.startswith("bestmove"))
                answers = [l for l in lines if l == "readyok" or l.startswith("bestmove")]
                assert answers[0] == "readyok", "%s, Threads %d: %r" % (fen, threads, answers)
                assert spent <= ANSWER_CPU_MS, "%s, Threads %d, %d ms into the search: answered after %d ms" % (
                    fen, threads, after, spent)
                legal_bestmove(fen, lines)


def check_time_kept(exe, threads):
    fen = CROWDS[1]
    # What each search may cost at most: a move time with the poll interval and the answer on top;
    # a clock search must answer while time is left on the clock, with the engine's 100 ms margin.
    for go, most in (("go movetime 100", 100 + ANSWER_CPU_MS), ("go wtime 2000 btime 2000", 2000 - 100)):
        with start_engine(exe, (("Threads", threads),)) as engine:
            engine.send("position fen %s\n" % fen)
            spent, lines = answer_cpu(engine, go, lambda l: l.startswith("bestmove"))
            assert spent <= most, "%s, Threads %d: searched %d ms" % (go, threads, spent)
            legal_bestmove(fen, lines)


def test_isready_and_stop_answered_one_process(exe):
    check_answers_during_search(exe, 1)


def test_isready_and_stop_answered_four_processes(exe):
    check_answers_during_search(exe, 4)


def test_movetime_and_clock_kept_one_process(exe):
    check_time_kept(exe, 1)


def test_movetime_and_clock_kept_four_processes(exe):
    check_time_kept(exe, 4)


if __name__ == "__main__":
    run([test_isready_and_stop_answered_one_process, test_isready_and_stop_answered_four_processes,
         test_movetime_and_clock_kept_one_process, test_movetime_and_clock_kept_four_processes], sys.argv[1])
