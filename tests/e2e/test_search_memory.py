"""The memory a search touches at random (the hash and PV tables, the other shared tables, each
process's pawn hash) is in place in every process before "readyok", so that the first search does
not fault it in page by page on its clock; and an opening of option changes fills it only once."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import legal_bestmove  # noqa: E402
from uci_driver import children_of, finish, page_faults, run, send_and_sync, start_with_banner  # noqa: E402

PAGE = os.sysconf("SC_PAGE_SIZE")
HASH_MB = 128
TABLE_PAGES = HASH_MB * 1024 * 1024 // PAGE
MOVES = "e2e4 e7e5"
FEN_AFTER_MOVES = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"


def mapped_kb(pid, name_part):
    """Kilobytes of the mapping whose path holds `name_part` that the process has in place (its
    resident set there): what it can touch without a fault."""
    total, inside = 0, False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            words = line.split()
            if "-" in words[0] and len(words) >= 5:  # the header line of the next mapping
                inside = len(words) >= 6 and name_part in words[-1]
            elif inside and words[0] == "Rss:":
                total += int(words[1])
    return total


OPENING = "setoption name Threads value %d\nsetoption name Hash value %d\nposition startpos moves " + MOVES


def opened(exe, threads):
    engine = start_with_banner(exe)
    send_and_sync(engine, OPENING % (threads, HASH_MB))
    return engine


def first_search(engine, depth):
    """Faults of the main process and of each child during the first search, which ends by itself."""
    pids = [engine.proc.pid] + sorted(children_of(engine.proc.pid).values())
    before = [page_faults(pid)[0] for pid in pids]
    engine.send("go depth %d\n" % depth)
    lines = engine.read_until(lambda line: line.startswith("bestmove"), 120.0)
    legal_bestmove(FEN_AFTER_MOVES, lines)
    return [page_faults(pid)[0] - b for pid, b in zip(pids, before)]


def test_main_process_first_search_faults_no_table_pages(exe):
    # A search of some 200,000 nodes stores into nearly every page of the table; a pre-faulted
    # table leaves only the sanitizer's shadow of it (an eighth of its size) to fault. (Putting
    # pages in place counts as faults too, so the count starts after "readyok".)
    with opened(exe, 1) as engine:
        (main,) = first_search(engine, 10)
        assert main < TABLE_PAGES // 4, "the first search faulted %d pages (the table has %d)" % (main, TABLE_PAGES)
        finish(engine)


def assert_views_in_place(owner, slots):
    processes = {0: owner, **children_of(owner)}
    assert sorted(processes) == slots, processes
    for slot, pid in processes.items():
        # The shared mapping's material, sliding-attack and PV tables make over 30 MB.
        for name, size_kb in (("VELK_HASH_%d" % owner, HASH_MB * 1024), ("VELK_SHARED_%d" % owner, 30000)):
            held = mapped_kb(pid, name)
            assert held >= size_kb, "process %d has %d kB of %s in place, wanted %d" % (slot, held, name, size_kb)


def test_every_process_has_its_views_in_place_at_readyok(exe):
    with opened(exe, 3) as engine:
        assert_views_in_place(engine.proc.pid, [0, 1, 2])
        # The children help the search at its split points and find their pages there.
        faults = first_search(engine, 12)
        assert max(faults[1:]) < TABLE_PAGES // 16 + faults[0], "faults by process: %r" % faults
        finish(engine)


def test_a_first_search_without_isready_puts_the_views_in_place_first(exe):
    # A search of depth 1 touches a few dozen pages itself.
    with start_with_banner(exe) as engine:
        engine.send(OPENING % (3, HASH_MB) + "\ngo depth 1\n")
        lines = engine.read_until(lambda line: line.startswith("bestmove"), 120.0)
        legal_bestmove(FEN_AFTER_MOVES, lines)
        assert_views_in_place(engine.proc.pid, [0, 1, 2])
        finish(engine)


def test_an_opening_of_option_changes_starts_each_child_once(exe):
    # Reaped children add their faults to the engine's count of children's faults: a child started
    # and then ended by the next restart shows there, one started once and kept does not.
    with start_with_banner(exe) as engine:
        engine.send("uci\nsetoption name Threads value 3\nsetoption name Hash value 32\n"
                    "setoption name Threads value 2\n")
        send_and_sync(engine, "isready")
        assert sorted(children_of(engine.proc.pid)) == [1]
        assert page_faults(engine.proc.pid)[1] == 0, "children were started and ended before readyok"
        finish(engine)


if __name__ == "__main__":
    run([test_main_process_first_search_faults_no_table_pages, test_every_process_has_its_views_in_place_at_readyok,
         test_a_first_search_without_isready_puts_the_views_in_place_first,
         test_an_opening_of_option_changes_starts_each_child_once], sys.argv[1])
