"""Searches with several processes: legal moves, the right mate scores, stop and time limits kept,
the shared process masks back to zero after every search, no child left behind, and a stress run
of short searches with random stops and changes of the process count."""
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board  # noqa: E402
from games import openings, play_game  # noqa: E402
from uci_driver import (SLOW, children_of, cpu_ms, is_32bit_build, run, run_time_ns, start_engine,  # noqa: E402
                        voluntary_switches)

STOP_MS = 500 if SLOW else 100
# The owner never waits for its children: on a loaded machine they may get no processor time
# before it has finished, or be overtaken on every move they took. So whether the children
# really work is judged only once the first child, which looks for work whenever the owner
# searches, has run this long of its own processor time during the searches.
CHILD_WORK_MS = 200
# Bounds only against a hang: the waits below end by what the engine's processes did.
HANG_S = 60

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
]

MATES = [
    ("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1),
    ("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2),
    ("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2),
    ("7k/5K2/8/8/8/8/8/6R1 w - - 0 1", 1),
]


def start(exe, threads):
    return start_engine(exe, (("Threads", threads), ("Hash", 16)), timeout=30)


def masks(engine, exe):
    """active split points, busy processes, stop requests and cut-off split points, read from the
    engine's shared mapping (its layout begins with two counters and then these words)."""
    with open("/dev/shm/VELK_SHARED_%d" % engine.proc.pid, "rb") as f:
        head = f.read(48)
    active, busy = struct.unpack_from("<QQ", head, 16)
    stop = struct.unpack_from("<I" if is_32bit_build(exe) else "<Q", head, 32)[0]
    cutoff = struct.unpack_from("<Q", head, 40)[0]
    return active, busy, stop, cutoff


def split_records(engine, exe):
    """(move_count, joined_children, cutoff, children's finished jobs) of every split point in the
    engine's shared mapping; a closed split point keeps its data until it is used again."""
    wide = not is_32bit_build(exe)
    with open("/dev/shm/VELK_SHARED_%d" % engine.proc.pid, "rb") as f:
        data = f.read(64 + 64 * 2048)
    records = []
    for k in range(64):
        base = 64 + 2048 * k
        cutoff, _, move_count = struct.unpack_from("<iii", data, base + 8)
        joined = struct.unpack_from("<Q" if wide else "<I", data, base + 40)[0]
        moves = base + (56 if wide else 52)
        finished_by_children = 0
        for i in range(max(0, min(move_count, 128))):
            taker, status = struct.unpack_from("<BB", data, moves + 8 * i + 6)
            if taker and status & 4:
                finished_by_children += 1
        records.append((move_count, joined, cutoff, finished_by_children))
    return records


def child_progress(pid):
    """(voluntary switches, processor time in ms) of a child; None once it is gone."""
    try:
        return voluntary_switches(pid), run_time_ns(pid) // 1000000
    except OSError:
        return None


def has_looked(now, then):
    # An idle child sleeps a moment between its looks at the masks, so three sleeps since `then`
    # mean at least two whole looks; a child still on a job looks every few nodes, so a second
    # of its own time means many.
    return now is None or then is None or now[0] - then[0] >= 3 or now[1] - then[1] >= 1000


def assert_masks_clear(engine, exe):
    # The children clear their own bits when they next look at the masks; the owner never waits.
    # So the masks are judged clear or not once every child has looked, which a loaded machine
    # may delay but never the clock.
    children = sorted(children_of(engine.proc.pid).values())
    then = {pid: child_progress(pid) for pid in children}
    deadline = time.monotonic() + HANG_S
    while True:
        words = masks(engine, exe)
        if words == (0, 0, 0, 0):
            return
        now = {pid: child_progress(pid) for pid in children}
        if all(has_looked(now[pid], then[pid]) for pid in children):
            words = masks(engine, exe)
            assert words == (0, 0, 0, 0), "masks still set after every child has looked: %r" % (words,)
            return
        assert time.monotonic() < deadline, "masks still set: %r; children's progress %r from %r" % (words, now, then)
        time.sleep(0.01)


class SplitWatch:
    """Reads the split records while a search runs. A record keeps what a child finished there only
    until the record is used again, so the records a search leaves behind may show none of the
    children's work; watched during the search, they show it. Also counts the first child's own
    processor time from the watch's start."""

    def __init__(self, engine, exe):
        self.engine, self.exe = engine, exe
        self.first_child = children_of(engine.proc.pid).get(1)
        self.first_child_start = run_time_ns(self.first_child) if self.first_child else 0
        self.finished_by_children = 0  # looks at the records that showed a move a child finished

    def look(self):
        if any(r[1] and r[3] for r in split_records(self.engine, self.exe)):
            self.finished_by_children += 1

    def first_child_ms(self):
        if not self.first_child:
            return 0
        return (run_time_ns(self.first_child) - self.first_child_start) // 1000000

    def search(self, commands, timeout):
        """Sends the commands and returns the lines up to the bestmove, looking at the records
        between lines."""
        self.engine.send(commands)
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.engine.read_line(0.005)
            except TimeoutError:
                assert time.monotonic() < deadline, "no bestmove within %d s: %r" % (timeout, lines[-3:])
                self.look()
                continue
            lines.append(line)
            if line.startswith("bestmove"):
                self.look()
                return lines


def assert_children_alive(engine, threads):
    # A child that crashed says nothing (it has no output); the owner would search on alone.
    assert sorted(children_of(engine.proc.pid)) == list(range(1, threads)), children_of(engine.proc.pid)


def bestmove(lines):
    last = lines[-1].split()
    assert last[0] == "bestmove", lines[-1]
    return last[1]


def assert_legal(fen, move):
    Board(fen).play(move)  # raises on an illegal move


def test_fixed_depth_legal_and_masks_clear(exe):
    depth = 9 if SLOW else 12
    for threads in (1, 2, 4, 8):
        with start(exe, threads) as engine:
            watch = SplitWatch(engine, exe)
            searches = 0
            while True:
                fen = POSITIONS[searches % len(POSITIONS)]
                lines = watch.search("position fen %s\ngo depth %d\n" % (fen, depth), 120)
                searches += 1
                assert any(l == "info depth %d" % depth for l in lines), (threads, fen)
                assert_legal(fen, bestmove(lines))
                assert_masks_clear(engine, exe)
                if threads == 1:
                    assert all(r[0] == 0 for r in split_records(engine, exe)), "a split point with one process"
                    if searches == len(POSITIONS):
                        break
                    continue
                # Children really work: they join split points and finish moves there. (Their
                # cut-offs, which bring the owner back through its resume point, are pinned by a
                # unit test: a record's cut-off mark rarely outlives the record's next use.) The
                # positions are searched once more while the children have not yet had the time.
                if searches >= len(POSITIONS) and (watch.finished_by_children or
                                                   watch.first_child_ms() >= CHILD_WORK_MS):
                    break
                assert searches < 20 * len(POSITIONS), \
                    "the first child ran for only %d ms of its own in %d searches" % (watch.first_child_ms(), searches)
            assert_children_alive(engine, threads)
            if threads > 1:
                assert watch.finished_by_children, \
                    "no child finished a move at a split point with %d processes, in %d searches in which the first " \
                    "child ran for %d ms of its own" % (threads, searches, watch.first_child_ms())


def test_mates_found_with_mate_scores(exe):
    depth = 10 if SLOW else 14
    for threads in (2, 4, 8):
        with start(exe, threads) as engine:
            for fen, n in MATES:
                engine.send("position fen %s\ngo depth %d\n" % (fen, depth))
                lines = engine.read_until(lambda l: l.startswith("bestmove"), 120)
                scores = [l for l in lines if l.startswith("info depth") and " score " in l]
                assert scores and " score mate %d " % n in scores[-1], (threads, fen, scores[-1:])
                assert_legal(fen, bestmove(lines))
                assert_masks_clear(engine, exe)
            assert_children_alive(engine, threads)


def test_stop_and_movetime_are_kept(exe):
    for threads in (2, 4, 8):
        with start(exe, threads) as engine:
            for fen in POSITIONS[:3]:
                engine.send("position fen %s\ngo infinite\n" % fen)
                time.sleep(0.5)
                # The main process answers "stop" within a few polls of its own work.
                spent = cpu_ms(engine.proc.pid)
                engine.send("stop\n")
                lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
                spent = cpu_ms(engine.proc.pid) - spent
                assert spent < STOP_MS, "stop took %d ms of search with %d processes" % (spent, threads)
                assert_legal(fen, bestmove(lines))
                assert_masks_clear(engine, exe)
            fen = POSITIONS[2]
            engine.send("position fen %s\n" % fen)
            spent = cpu_ms(engine.proc.pid)
            engine.send("go movetime 300\n")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
            spent = cpu_ms(engine.proc.pid) - spent
            assert spent < 300 + STOP_MS, "movetime 300 searched for %d ms" % spent
            assert_legal(fen, bestmove(lines))
            assert_masks_clear(engine, exe)
            # On a position this engine has not searched yet (no stored effort to credit), the
            # move time is spent whole; load only lengthens the wall clock, so it bounds safely.
            fen = POSITIONS[4]
            engine.send("position fen %s\n" % fen)
            began, spent = time.monotonic(), cpu_ms(engine.proc.pid)
            engine.send("go movetime 300\n")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
            took = (time.monotonic() - began) * 1000
            spent = cpu_ms(engine.proc.pid) - spent
            assert took >= 300, "movetime 300 answered after %d ms" % took
            assert spent < 300 + STOP_MS, "movetime 300 searched for %d ms" % spent
            assert_legal(fen, bestmove(lines))
            assert_masks_clear(engine, exe)


def test_no_child_left_behind(exe):
    with start(exe, 4) as engine:
        pid = engine.proc.pid
        assert sorted(children_of(pid)) == [1, 2, 3], children_of(pid)
        engine.send("position startpos\ngo movetime 200\n")
        engine.read_until(lambda l: l.startswith("bestmove"), 10)
        engine.send("quit\n")
        assert engine.wait(HANG_S) == 0
        deadline = time.monotonic() + HANG_S
        while children_of(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        assert not children_of(pid), children_of(pid)


def test_stress_short_searches(exe):
    rng = random.Random(13)
    rounds = 60 if SLOW else 240
    threads = 4
    with start(exe, threads) as engine:
        for i in range(rounds):
            if i % 30 == 29:
                threads = rng.choice((1, 2, 3, 4, 8))
                engine.send("setoption name Threads value %d\nisready\n" % threads)
                engine.read_until(lambda l: l == "readyok", 30)
            fen = rng.choice(POSITIONS)
            engine.send("position fen %s\n" % fen)
            if rng.random() < 0.5:
                engine.send("go movetime %d\n" % rng.randint(1, 30))
            else:
                engine.send("go infinite\n")
                time.sleep(rng.randint(0, 30) / 1000.0)
                engine.send("stop\n")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
            assert_legal(fen, bestmove(lines))
        engine.send("isready\n")
        engine.read_until(lambda l: l == "readyok", 10)
        assert_masks_clear(engine, exe)
        assert_children_alive(engine, threads)
        assert engine.proc.poll() is None


def test_selfplay_with_several_processes(exe):
    # play_game fails on an illegal move, a time loss, a hang or an unclean exit.
    for fen, threads in zip(openings()[:3], ((2, 4), (4, 3), (3, 2))):
        result = play_game(exe, fen, threads)
        print("     game from %s, %d against %d processes: %s" % (fen, threads[0], threads[1], result))


if __name__ == "__main__":
    run([test_fixed_depth_legal_and_masks_clear, test_mates_found_with_mate_scores, test_stop_and_movetime_are_kept,
         test_no_child_left_behind, test_stress_short_searches, test_selfplay_with_several_processes], sys.argv[1])
