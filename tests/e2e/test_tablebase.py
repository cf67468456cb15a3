"""Endgames played with the Syzygy tables: the winning side converts within the fifty-move rule,
the defending side holds a tablebase draw, damaged files and special files are survived, and
child processes register and probe the tables themselves."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board  # noqa: E402
from uci_driver import SLOW, Engine, children_of, closing_score, run, run_time_ns  # noqa: E402

SYZYGY = os.path.join(os.environ.get("VELK_SHARED_DIR", "/work/shared"), "syzygy")
CHILD_WORK_MS = 200


def have_tables(*names):
    return all(os.path.exists(os.path.join(SYZYGY, n + ext)) for n in names for ext in (".rtbw", ".rtbz"))


def folder_of_tables(*files):
    """A temporary folder of the test's own holding copies of the named table files."""
    folder = tempfile.mkdtemp()
    for name in files:
        shutil.copy(os.path.join(SYZYGY, name), folder)
    return folder


def engine_with_tables(exe, path=SYZYGY):
    engine = Engine(exe)
    engine.read_line()
    engine.send("setoption name Threads value 1\nsetoption name TBPath value %s\n"
                "setoption name WdlPieces value 4\nsetoption name DtzPieces value 4\nisready\n" % path)
    try:
        lines = engine.read_until(lambda l: l == "readyok")
    except Exception:
        engine.kill()  # a hanging engine must not outlive the test
        raise
    return engine, lines


def play_out(exe, fen, max_plies):
    """The engine plays both sides; returns the board at the end."""
    engine, _ = engine_with_tables(exe)
    with engine:
        board = Board(fen)
        moves = []
        for _ in range(max_plies):
            if board.game_over():
                break
            engine.send("position fen %s%s\ngo movetime 60\n" % (fen, " moves " + " ".join(moves) if moves else ""))
            move = engine.read_until(lambda l: l.startswith("bestmove"), 10)[-1].split()[1]
            board.play(move)
            moves.append(move)
        return board


def check_conversion(exe, fen, winner_white, tables):
    if not have_tables(*tables):
        print("     skipped: tables %s not in %s" % (tables, SYZYGY))
        return
    board = play_out(exe, fen, 160)
    assert board.game_over() == "checkmate", "no mate: %s after %d plies" % (board.game_over(), len(board.history) - 1)
    assert board.white != winner_white, "the wrong side was mated"
    assert board.halfmove < 100


def test_krk_longest_win(exe):
    check_conversion(exe, "8/8/8/8/8/8/2Rk4/1K6 b - - 0 1", True, ["KRvK"])


def test_kqkr_win(exe):
    check_conversion(exe, "8/8/3k4/8/8/1r6/8/K6Q w - - 0 1", True, ["KQvKR", "KQvK", "KRvK"])


def test_kbnk_win(exe):
    check_conversion(exe, "7k/8/8/8/8/8/8/KBN5 w - - 0 1", True, ["KBNvK", "KBvK", "KNvK"])


def test_kpk_draw_is_held(exe):
    if not have_tables("KPvK"):
        print("     skipped: KPvK not in %s" % SYZYGY)
        return
    board = play_out(exe, "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", 80)
    assert board.game_over() != "checkmate", "the drawn side lost"
    assert not any(p == "Q" for p in board.squares.values()) or "q" in board.squares.values() or \
        board.game_over() is not None, "the pawn queened against a held draw"


def search(engine, fen, depth, timeout=30):
    engine.send("position fen %s\ngo depth %d\n" % (fen, depth))
    lines = engine.read_until(lambda l: l.startswith("bestmove"), timeout)
    Board(fen).play(lines[-1].split()[1])  # raises on an illegal move
    return lines


def test_found_count_and_damaged_files(exe):
    if not have_tables("KRvK", "KQvK", "KBvK"):
        print("     skipped: no tables in %s" % SYZYGY)
        return
    folder = folder_of_tables("KRvK.rtbw", "KBvK.rtbw")
    try:
        with open(os.path.join(folder, "KRvK.rtbz"), "wb") as f:  # zeroed header
            f.write(b"\0" * 64)
        with open(os.path.join(folder, "KQvK.rtbw"), "wb") as f:  # truncated
            f.write(open(os.path.join(SYZYGY, "KQvK.rtbw"), "rb").read()[:40])
        os.mkdir(os.path.join(folder, "KNvK.rtbw"))  # a directory with a table's name
        engine, lines = engine_with_tables(exe, folder)
        with engine:
            # Registration only sees that a WDL file exists: the damaged ones count, the directory not.
            assert "info string Found 3 tablebases." in lines, lines
            # The truncated WDL file says so once, at its first probe, and is then dropped.
            lines = search(engine, "8/8/8/2k5/8/8/8/K6Q w - - 0 1", 8)
            assert lines.count("Corrupted table.") == 1, lines
            assert closing_score(lines) < 26000, lines[-2:]  # no table verdict without the table
            # A sound WDL file with a damaged DTZ file: the WDL probes still answer.
            lines = search(engine, "8/8/8/2k5/8/8/8/K6R w - - 0 1", 6)
            assert lines.count("Corrupted table.") >= 1, lines
            assert closing_score(lines) > 26000, lines[-2:]
            engine.send("isready\n")
            engine.read_until(lambda l: l == "readyok")
    finally:
        shutil.rmtree(folder)


def test_fifo_named_like_a_table_is_passed_over(exe):
    """Opening a FIFO waits for a writer; the registry must pass over it as over a directory."""
    if not have_tables("KRvK"):
        print("     skipped: no tables in %s" % SYZYGY)
        return
    folder = folder_of_tables("KRvK.rtbw", "KRvK.rtbz")
    try:
        os.mkfifo(os.path.join(folder, "KQvK.rtbw"))
        engine, lines = engine_with_tables(exe, folder)  # times out when registration hangs
        with engine:
            assert "info string Found 1 tablebases." in lines, lines
            lines = search(engine, "8/8/8/8/8/8/2Rk4/1K6 b - - 0 1", 4)
            assert closing_score(lines) < -26000, lines[-2:]  # the table's loss
    finally:
        shutil.rmtree(folder)


def test_tbpath_longer_than_the_shared_text_is_refused(exe):
    """The shared text holds 1023 characters: a path of that length is taken, a longer one is
    refused with one line that names the limit, and the tables of the path before stay in use."""
    if not have_tables("KRvK"):
        print("     skipped: no tables in %s" % SYZYGY)
        return
    folder = folder_of_tables("KRvK.rtbw", "KRvK.rtbz")
    try:

        def padded(directory, length):
            # A directory that holds the tables, then one that does not exist, to fill the length.
            path = directory + ";" + os.path.join(folder, "missing")
            return path + "x" * (length - len(path))

        engine, _ = engine_with_tables(exe, os.path.join(folder, "missing"))
        with engine:
            for length, taken in ((1023, True), (1024, False), (4000, False)):
                # A refused path, which holds no table, leaves the one-table path of the first case
                # in place.
                path = padded(folder if taken else os.path.join(folder, "none"), length)
                assert len(path) == length
                engine.send("setoption name TBPath value %s\nisready\n" % path)
                lines = engine.read_until(lambda l: l == "readyok")[:-1]
                if taken:
                    assert lines == ["info string Found 1 tablebases."], (length, lines)
                else:
                    assert len(lines) == 1 and lines[0].startswith("info string TBPath") \
                        and "1023" in lines[0], (length, lines)
                lines = search(engine, "8/8/8/8/8/8/2Rk4/1K6 b - - 0 1", 4)
                assert closing_score(lines) < -26000, (length, lines[-2:])  # the table's loss
                engine.send("isready\n")
                engine.read_until(lambda l: l == "readyok")
    finally:
        shutil.rmtree(folder)


def mapped_tables(pid):
    """The table files a process has mapped, as full paths."""
    with open("/proc/%d/maps" % pid) as f:
        return {l.split()[-1] for l in f if l.rstrip().endswith((".rtbw", ".rtbz"))}


def test_four_processes_register_and_probe(exe):
    """The children register the tables of the path themselves (after the restart that starts
    them, and again when the path changes) and probe them in the subtrees they search."""
    tables = ["KQRvK", "KQvKR", "KRvKR", "KQvK", "KRvK"]
    if not have_tables(*tables):
        print("     skipped: tables %s not in %s" % (tables, SYZYGY))
        return
    fen, depth = "8/8/3k4/2r5/8/1R6/8/K6Q w - - 0 1", 9 if SLOW else 12
    folder = tempfile.mkdtemp()
    try:
        with Engine(exe) as engine:
            for name in tables:
                for ext in (".rtbw", ".rtbz"):
                    shutil.copy(os.path.join(SYZYGY, name + ext), folder)
            engine.read_line()
            engine.send("setoption name TBPath value %s\nsetoption name Threads value 4\n"
                        "setoption name WdlPieces value 4\nsetoption name DtzPieces value 4\nisready\n" % SYZYGY)
            engine.read_until(lambda l: l == "readyok", 30)
            for path in (SYZYGY, folder):
                if path == folder:
                    engine.send("setoption name TBPath value %s\n" % folder)
                children = children_of(engine.proc.pid)
                assert len(children) == 3, children
                began = run_time_ns(children[1])
                for searches in range(1, 21):
                    if path == folder or searches > 1:
                        # A new game empties the hash, so that the children search (and probe) again.
                        engine.send("ucinewgame\nisready\n")
                        engine.read_until(lambda l: l == "readyok", 30)
                    lines = search(engine, fen, depth, 120)
                    assert closing_score(lines) > 26000, lines[-2:]  # a tablebase win
                    probed = {slot: mapped_tables(pid) for slot, pid in children.items()}
                    here = {slot for slot, files in probed.items()
                            if any(os.path.dirname(f) == os.path.realpath(path) for f in files)}
                    # The owner never waits for its children, which a loaded machine may leave
                    # without processor time until it has finished: whether they probe is judged
                    # once the first child (the first to look for work) has run a while of its own.
                    ran = (run_time_ns(children[1]) - began) // 1000000
                    if here or ran >= CHILD_WORK_MS:
                        break
                assert here, "no child probed the tables of %s in %d searches in which the first child ran " \
                    "for %d ms of its own: %r" % (path, searches, ran, probed)
                for slot in here:
                    assert all(os.path.dirname(f) == os.path.realpath(path) for f in probed[slot]), \
                        "child %d still holds the tables of the old path: %r" % (slot, probed[slot])
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    run([test_krk_longest_win, test_kqkr_win, test_kbnk_win, test_kpk_draw_is_held,
         test_found_count_and_damaged_files, test_fifo_named_like_a_table_is_passed_over,
         test_tbpath_longer_than_the_shared_text_is_refused,
         test_four_processes_register_and_probe], sys.argv[1])
