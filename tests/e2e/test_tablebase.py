"""Endgames played with the Syzygy tables: the winning side converts within the fifty-move rule,
the defending side holds a tablebase draw, and damaged files are survived."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board  # noqa: E402
from uci_driver import Engine, run  # noqa: E402

SYZYGY = os.path.join(os.environ.get("VELK_SHARED_DIR", "/work/shared"), "syzygy")


def have_tables(*names):
    return all(os.path.exists(os.path.join(SYZYGY, n + ext)) for n in names for ext in (".rtbw", ".rtbz"))


def engine_with_tables(exe, path=SYZYGY):
    engine = Engine(exe)
    engine.read_line()
    engine.send("setoption name Threads value 1\nsetoption name TBPath value %s\n"
                "setoption name WdlPieces value 4\nsetoption name DtzPieces value 4\nisready\n" % path)
    lines = engine.read_until(lambda l: l == "readyok")
    return engine, lines


def play_out(exe, fen, max_plies):
    """The engine plays both sides; returns the board at the end."""
    engine, _ = engine_with_tables(exe)
    try:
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
    finally:
        engine.kill()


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


def test_found_count_and_damaged_files(exe):
    if not have_tables("KRvK", "KQvK"):
        print("     skipped: no tables in %s" % SYZYGY)
        return
    folder = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(SYZYGY, "KRvK.rtbw"), folder)
        shutil.copy(os.path.join(SYZYGY, "KRvK.rtbz"), folder)
        with open(os.path.join(folder, "KQvK.rtbw"), "wb") as f:  # truncated
            f.write(open(os.path.join(SYZYGY, "KQvK.rtbw"), "rb").read()[:40])
        with open(os.path.join(folder, "KQvK.rtbz"), "wb") as f:  # zeroed header
            f.write(b"\0" * 64)
        os.mkdir(os.path.join(folder, "KNvK.rtbw"))  # a directory with a table's name
        engine, lines = engine_with_tables(exe, folder)
        try:
            assert any(l.startswith("info string Found ") and l.endswith(" tablebases.") for l in lines), lines
            engine.send("position fen 8/8/8/2k5/8/8/8/K6Q w - - 0 1\ngo depth 8\n")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 20)
            Board("8/8/8/2k5/8/8/8/K6Q w - - 0 1").play(lines[-1].split()[1])
            engine.send("isready\n")
            engine.read_until(lambda l: l == "readyok")
        finally:
            engine.kill()
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    run([test_krk_longest_win, test_kqkr_win, test_kbnk_win, test_kpk_draw_is_held,
         test_found_count_and_damaged_files], sys.argv[1])
