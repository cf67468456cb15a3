"""Searches over UCI with one process: limits, stop and ponderhit, output lines, legal moves."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board, START_FEN  # noqa: E402
from uci_driver import cpu_ms, run, start_engine  # noqa: E402

INFO_RE = re.compile(r"^info depth (\d+) seldepth (\d+) score (cp -?\d+|mate -?\d+)( upperbound| lowerbound)? "
                     r"nodes (\d+) nps (\d+) tbhits (\d+) pv ([a-h1-8qrbn ]+)$")


def bestmove_of(lines):
    last = lines[-1].split()
    assert last[0] == "bestmove", lines[-1]
    return last[1], (last[3] if len(last) >= 4 and last[2] == "ponder" else None)


def check_lines_legal(fen, moves, lines):
    """Every PV of every info line and the bestmove/ponder pair are legal from the position."""
    for line in lines:
        match = INFO_RE.match(line)
        if line.startswith("info depth") and " pv " in line:
            assert match, "malformed info line: %r" % line
            board = Board(fen)
            for m in moves:
                board.play(m)
            for m in match.group(8).split():
                board.play(m)
    best, ponder = bestmove_of(lines)
    board = Board(fen)
    for m in moves:
        board.play(m)
    board.play(best)
    if ponder:
        board.play(ponder)


def test_fixed_depth(exe):
    with start_engine(exe) as engine:
        engine.send("position startpos moves e2e4 e7e5\ngo depth 6\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 60)
        depths = [int(l.split()[2]) for l in lines if l.startswith("info depth") and len(l.split()) == 3]
        assert depths and depths[-1] == 6, depths
        assert lines[-2].startswith("info depth 6 score ") and " nodes " in lines[-2], lines[-3:]
        check_lines_legal(START_FEN, ["e2e4", "e7e5"], lines)


def engine_search_ms(lines):
    """The engine's own measure of its search time: its final node count at the nodes-per-second
    rate of its last iteration line. Both come from the engine's clock, so a loaded machine slows
    the count and the rate alike."""
    infos = [l.split() for l in lines if l.startswith("info depth") and " nps " in l]
    final = lines[-2].split()  # the line before bestmove
    assert infos and "nodes" in final and "pv" not in final, lines[-3:]
    nps = int(infos[-1][infos[-1].index("nps") + 1])
    return int(final[final.index("nodes") + 1]) * 1000 // max(nps, 1)


def test_movetime_is_respected(exe):
    with start_engine(exe) as engine:
        engine.send("position startpos\n")
        began, spent = time.monotonic(), cpu_ms(engine.proc.pid)
        engine.send("go movetime 500\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
        took = time.monotonic() - began
        spent = cpu_ms(engine.proc.pid) - spent
        assert spent < 1500, "movetime 500 searched for %d ms" % spent
        # A move time is spent whole: the opening is far from the depth limit, and neither the
        # soft limit nor half the hard limit ends a movetime search between iterations. The wall
        # clock is a safe lower bound (load only lengthens it), the engine's own count a second one.
        assert took >= 0.5, "movetime 500 answered after %d ms" % (took * 1000)
        assert engine_search_ms(lines) >= 250, (engine_search_ms(lines), lines[-3:])
        check_lines_legal(START_FEN, [], lines)


def test_clock_with_increment(exe):
    with start_engine(exe) as engine:
        engine.send("position startpos moves d2d4\n")
        spent = cpu_ms(engine.proc.pid)
        engine.send("go wtime 2000 btime 2000 winc 100 binc 100\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
        spent = cpu_ms(engine.proc.pid) - spent
        assert spent < 1500, "a 2 s clock searched for %d ms" % spent
        check_lines_legal(START_FEN, ["d2d4"], lines)


def test_infinite_until_stop_and_isready_during_search(exe):
    with start_engine(exe) as engine:
        engine.send("position startpos\ngo infinite\n")
        time.sleep(0.3)
        engine.send("isready\n")
        lines = engine.read_until(lambda l: l == "readyok", 5)
        assert not any(l.startswith("bestmove") for l in lines)
        # Ignored during a search, not queued.
        engine.send("position fen 8/8/8/8/8/8/8/K6k w - - 0 1\ngo depth 1\n")
        time.sleep(0.2)
        engine.send("stop\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 5)
        check_lines_legal(START_FEN, [], lines)
        engine.send("isready\n")
        after = engine.read_until(lambda l: l == "readyok", 5)
        assert not any(l.startswith("bestmove") for l in after), after


def test_currmove_lines_after_five_seconds(exe):
    with start_engine(exe) as engine:
        engine.send("position startpos\ngo infinite\n")
        time.sleep(6.5)
        engine.send("stop\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 10)
        currmove = [l for l in lines if l.startswith("info currmove")]
        assert currmove, "no currmove line after 6.5 s"
        assert all(re.match(r"^info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber \d+$", l) for l in currmove)
        assert len(currmove) <= 3, "at most one a second"


def test_ponder_then_ponderhit(exe):
    with start_engine(exe) as engine:
        engine.send("setoption name Ponder value true\nposition startpos moves e2e4\n")
        engine.send("go ponder wtime 1000 btime 1000\n")
        time.sleep(0.5)
        spent = cpu_ms(engine.proc.pid)
        engine.send("ponderhit\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 5)
        spent = cpu_ms(engine.proc.pid) - spent
        assert spent < 1500, "after ponderhit the search went on for %d ms" % spent
        check_lines_legal(START_FEN, ["e2e4"], lines)


def test_multipv_three_lines(exe):
    with start_engine(exe) as engine:
        engine.send("ucinewgame\nsetoption name MultiPV value 3\nposition startpos\ngo depth 5\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 60)
        last_depth = [l for l in lines if l.startswith("info multipv") and " depth 5 " in l]
        numbers = sorted({int(l.split()[2]) for l in last_depth})
        assert numbers == [1, 2, 3], last_depth


def test_no_legal_move_answers_null_move(exe):
    with start_engine(exe) as engine:
        # White is checkmated (the fool's mate), then Black is stalemated.
        engine.send("position startpos moves f2f3 e7e5 g2g4 d8h4\ngo depth 3\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 5)
        assert lines[-1] == "bestmove 0000", lines
        engine.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo infinite\n")
        time.sleep(0.2)
        engine.send("stop\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 5)
        assert lines[-1] == "bestmove 0000", lines


def test_mates_found_with_mate_scores(exe):
    cases = [
        ("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1),
        ("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 1),
        ("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2),
        ("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2),
    ]
    with start_engine(exe) as engine:
        for fen, n in cases:
            # Score lines are printed from depth 7 on.
            engine.send("position fen %s\ngo depth 8\n" % fen)
            lines = engine.read_until(lambda l: l.startswith("bestmove"), 60)
            scores = [l for l in lines if l.startswith("info depth") and " score " in l]
            assert scores and " score mate %d " % n in scores[-1], (fen, scores[-1:])
            check_lines_legal(fen, [], lines)


def test_bad_position_and_go_lines_are_survived(exe):
    with start_engine(exe) as engine:
        # An illegal or garbled move refuses the list: no move of any position is played for it.
        engine.send("position startpos moves e2e4 e2e4 e7e5\ngo depth 3\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 20)
        assert lines[-1] == "bestmove 0000", lines
        # So does a refused FEN.
        engine.send("position startpos moves e2e4\nposition fen rnbqkbnr/pppppppp/8/8 w KQkq - 0 1\ngo depth 2\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 20)
        assert lines[-1] == "bestmove 0000", lines
        for line in ["position fen", "position startpos moves", "position startpos moves e2e4" + " a" * 20000,
                     "go wtime", "go depth", "go movetime x", "go searchmoves", "go depth -4",
                     "go depth 99999999999999", "position fen 8/8/8/8/8/8/8/8 w - - 0 1"]:
            engine.send(line + "\n")
            if line.startswith("go"):
                engine.send("stop\n")
                engine.read_until(lambda l: l.startswith("bestmove") or l.startswith("info nodes"), 20)
        engine.send("isready\n")
        engine.read_until(lambda l: l == "readyok", 20)
        # A searchmoves list without a legal move has nothing to play.
        engine.send("position startpos\ngo depth 3 searchmoves a1a1 e2e5\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 20)
        assert lines[-1] == "bestmove 0000", lines[-1]
        engine.send("go depth 3 searchmoves g1f3 h2h3\n")
        lines = engine.read_until(lambda l: l.startswith("bestmove"), 20)
        assert lines[-1].split()[1] in ("g1f3", "h2h3"), lines[-1]


if __name__ == "__main__":
    run([test_fixed_depth, test_movetime_is_respected, test_clock_with_increment,
         test_infinite_until_stop_and_isready_during_search, test_currmove_lines_after_five_seconds,
         test_ponder_then_ponderhit,
         test_multipv_three_lines, test_no_legal_move_answers_null_move, test_mates_found_with_mate_scores,
         test_bad_position_and_go_lines_are_survived],
        sys.argv[1])
