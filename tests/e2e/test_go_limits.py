"""Every limit a "go" names holds, in whatever order the words come: a search ends at its depth, its
clock or its movetime, whichever it reaches first. A root with one legal move (or one move named by
searchmoves) is searched under the same polls and the same clock: "isready" and "stop" are answered
at once and the bestmove comes within the clock, with one process and with several. Time use is
judged by the engine's own processor time, which a loaded machine does not stretch."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import legal_bestmove  # noqa: E402
from uci_driver import SLOW, bestmoves, cpu_ms, run, start_engine  # noqa: E402

# A poll comes every 16,384 nodes, some milliseconds of a search; the sanitizer build is many
# times slower per node.
ANSWER_CPU_MS = 1000 if SLOW else 150
# Wall-clock limits only end a test whose engine stopped answering; they judge nothing.
HANG_S = 120
# The engine keeps this much of its clock for the answer to reach the GUI.
CLOCK_MARGIN_MS = 100

AFTER_E2E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
# Crowds of pawns one step from queening, where even a shallow search takes long. White's only
# move is Ka1-a2; Black has many, of which the tests name one.
ONE_MOVE = "8/PPP1PPPP/8/8/8/2k5/1ppppppp/K7 w - - 0 1"
CROWD = "8/PPPPPPPP/8/2k5/6K1/8/pppppppp/8 b - - 0 1"


def answer_within(engine, command, most_ms):
    """Sends `command` and reads up to its bestmove, failing as soon as the engine has spent more
    than `most_ms` of its own processor time on it. Returns the lines and the time spent."""
    pid = engine.proc.pid
    before = cpu_ms(pid)
    engine.send(command + "\n")
    lines = []
    deadline = time.monotonic() + HANG_S
    while not lines or not lines[-1].startswith("bestmove"):
        try:
            lines.append(engine.read_line(0.05))
        except TimeoutError:
            spent = cpu_ms(pid) - before
            assert spent <= most_ms, "%r: no bestmove after %d ms of search (at most %d)" % (command, spent, most_ms)
            assert time.monotonic() < deadline, "%r: no answer within %d s" % (command, HANG_S)
    spent = cpu_ms(pid) - before
    assert spent <= most_ms, "%r: answered after %d ms of search (at most %d)" % (command, spent, most_ms)
    return lines, spent


def check_no_second_answer(engine, what):
    engine.send("stop\nponderhit\nisready\n")
    lines = engine.read_until(lambda l: l == "readyok", HANG_S)
    assert not bestmoves(lines), (what, "answered twice", lines)


CLOCK_MS = 1000 - CLOCK_MARGIN_MS
MOVETIME_MS = 200 + ANSWER_CPU_MS
# (go line, the most processor time, the moves it may choose from or None for any legal one)
LIMITED = [
    ("go wtime 1000 btime 1000 depth 30", CLOCK_MS, None),
    ("go depth 30 wtime 1000 btime 1000", CLOCK_MS, None),
    ("go wtime 1000 btime 1000 winc 10 binc 10 movestogo 10 depth 30", CLOCK_MS, None),
    ("go movetime 200 depth 30", MOVETIME_MS, None),
    ("go depth 30 movetime 200", MOVETIME_MS, None),
    ("go searchmoves e7e5 d7d5 depth 30 movetime 200", MOVETIME_MS, ("e7e5", "d7d5")),
    ("go movetime 200 searchmoves e7e5 d7d5 depth 30", MOVETIME_MS, ("e7e5", "d7d5")),
    ("go wtime 1000 btime 1000 searchmoves g8f6 depth 30", CLOCK_MS, ("g8f6",)),
]


def test_every_limit_holds_whatever_the_order(exe):
    with start_engine(exe) as engine:
        for go, most, allowed in LIMITED:
            engine.send("ucinewgame\nposition fen %s\n" % AFTER_E2E4)
            lines, _ = answer_within(engine, go, most)
            move = legal_bestmove(AFTER_E2E4, lines)
            assert allowed is None or move in allowed, (go, move)
            check_no_second_answer(engine, go)


def test_ponderhit_turns_a_deep_ponder_search_into_a_timed_one(exe):
    # The depth limit stays out of reach; after "ponderhit" the clock given with "go" ends it.
    for go in ("go ponder wtime 1000 btime 1000 depth 30", "go depth 30 ponder wtime 1000 btime 1000"):
        with start_engine(exe) as engine:
            engine.send("position fen %s\n%s\nisready\n" % (AFTER_E2E4, go))
            assert not bestmoves(engine.read_until(lambda l: l == "readyok", HANG_S)), go
            lines, _ = answer_within(engine, "ponderhit", CLOCK_MS)
            legal_bestmove(AFTER_E2E4, lines)
            check_no_second_answer(engine, go)


def check_single_move(exe, threads):
    # Each search from empty tables, so that no stored result shortens it.
    cases = [
        (ONE_MOVE, "go wtime 1000 btime 1000", CLOCK_MS, "a1a2"),
        (ONE_MOVE, "go movetime 100", 100 + ANSWER_CPU_MS, "a1a2"),
        (CROWD, "go movetime 100 searchmoves a2a1q", 100 + ANSWER_CPU_MS, "a2a1q"),
        (CROWD, "go btime 1000 wtime 1000 searchmoves b2b1n", CLOCK_MS, "b2b1n"),
    ]
    with start_engine(exe, (("Threads", threads),)) as engine:
        for fen, go, most, move in cases:
            what = "%s, Threads %d" % (go, threads)
            engine.send("ucinewgame\nposition fen %s\n" % fen)
            lines, _ = answer_within(engine, go, most)
            assert legal_bestmove(fen, lines) == move, (what, lines[-1])
            check_no_second_answer(engine, what)
        # With a long clock the search would run for many seconds: "isready" and "stop", sent
        # together, are answered at a poll, so the engine is idle once it has answered both and
        # its processor time then says how long they waited.
        for fen, go, move in ((ONE_MOVE, "go wtime 100000 btime 100000", "a1a2"),
                              (CROWD, "go movetime 100000 searchmoves a2a1q", "a2a1q")):
            what = "%s, Threads %d" % (go, threads)
            engine.send("ucinewgame\nposition fen %s\n%s\n" % (fen, go))
            began = cpu_ms(engine.proc.pid)
            deadline = time.monotonic() + HANG_S
            while cpu_ms(engine.proc.pid) < began + 200:
                assert time.monotonic() < deadline, (what, "the search did not start")
                time.sleep(0.01)
            lines, spent = answer_within(engine, "isready\nstop", ANSWER_CPU_MS)
            answers = [l for l in lines if l == "readyok" or l.startswith("bestmove")]
            assert answers[0] == "readyok", (what, answers)
            assert legal_bestmove(fen, lines) == move, (what, lines[-1])
            check_no_second_answer(engine, what)


def test_single_move_search_polls_and_keeps_the_clock_one_process(exe):
    check_single_move(exe, 1)


def test_single_move_search_polls_and_keeps_the_clock_four_processes(exe):
    check_single_move(exe, 4)


if __name__ == "__main__":
    run([test_every_limit_holds_whatever_the_order,
         test_ponderhit_turns_a_deep_ponder_search_into_a_timed_one,
         test_single_move_search_polls_and_keeps_the_clock_one_process,
         test_single_move_search_polls_and_keeps_the_clock_four_processes], sys.argv[1])
