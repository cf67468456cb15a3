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
from uci_driver import cpu_ms, is_32bit_build, run, start_engine  # noqa: E402
from test_processes import children_of  # noqa: E402
from test_selfplay import openings, play_game  # noqa: E402

SLOW = os.environ.get("VELK_SLOW_BUILD", "OFF") not in ("", "0", "OFF")
STOP_MS = 500 if SLOW else 100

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


def assert_masks_clear(engine, exe):
    # The children clear their own bits when they next look at the masks; the owner never waits.
    deadline = time.monotonic() + 2.0
    while True:
        words = masks(engine, exe)
        if words == (0, 0, 0, 0):
            return
        assert time.monotonic() < deadline, "masks still set after the search: %r" % (words,)
        time.sleep(0.01)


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
        joined = 0
        with start(exe, threads) as engine:
            for fen in POSITIONS:
                engine.send("position fen %s\ngo depth %d\n" % (fen, depth))
                lines = engine.read_until(lambda l: l.startswith("bestmove"), 120)
                assert any(l == "info depth %d" % depth for l in lines), (threads, fen)
                assert_legal(fen, bestmove(lines))
                assert_masks_clear(engine, exe)
                records = split_records(engine, exe)
                if threads == 1:
                    assert all(r[0] == 0 for r in records), "a split point with one process"
                # Children really work: they join split points and finish moves there. (Their
                # cut-offs, which bring the owner back through its resume point, are pinned by a
                # unit test: a record's cut-off mark rarely outlives the record's next use.)
                joined += sum(1 for r in records if r[1] and r[3])
            assert_children_alive(engine, threads)
            if threads > 1:
                assert joined > 0, "no child finished a move at a split point with %d processes" % threads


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
        assert engine.wait(5) == 0
        deadline = time.monotonic() + 2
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
