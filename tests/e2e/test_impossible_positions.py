"""Positions no game reaches, given as FEN: a side to move in check from three men is refused (said in
an info string, and answered "bestmove 0000" until a position is accepted), an en-passant square no double push could have given or no legal
capture can use is dropped; with MultiPV the engine lists and plays legal moves only and stays
alive."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, Board, board_after  # noqa: E402
from uci_driver import SLOW, run, start_engine  # noqa: E402

DEPTH = 3 if SLOW else 6

MULTIPV_RE = re.compile(r"^info multipv (\d+) depth (\d+) score (cp -?\d+|mate -?\d+)( upperbound| lowerbound)? "
                        r"nodes (\d+) nps (\d+) tbhits (\d+) pv ([a-h1-8qrbn ]+)$")

THREE_CHECKERS = "4r3/7b/8/8/r3K3/8/8/7k w - - 0 1"
DIAGONAL_BEHIND = "4k3/1b6/8/3pP3/8/5K2/8/8 w - d6 0 1"
CHECK_BEFORE_PUSH = "3K4/r7/3n4/4Pp2/7b/8/8/7k w - f6 0 1"


def start(exe):
    return start_engine(exe, (("Threads", 1), ("MultiPV", 20)))


def search(engine, position, depth=DEPTH):
    engine.send("%s\ngo depth %d\n" % (position, depth))
    lines = engine.read_until(lambda l: l.startswith("bestmove"), 60)
    engine.send("isready\n")
    engine.read_until(lambda l: l == "readyok", 10)
    return lines


LEGAL_CACHE = {}


def play_checked(board, move):
    """Plays a move on the rules board; raises when it is not legal there."""
    key = board.key()
    if key not in LEGAL_CACHE:
        LEGAL_CACHE[key] = board.legal_texts()
    legal = LEGAL_CACHE[key]
    if move not in legal:
        raise ValueError("illegal move %s" % move)
    board.apply(legal[move])


def check_all_legal(fen, moves, lines):
    """Every MultiPV line is a legal line from the position and the bestmove is legal; returns the
    first moves listed and the bestmove."""
    firsts = set()
    for line in lines:
        if not line.startswith("info multipv"):
            continue
        match = MULTIPV_RE.match(line)
        assert match, "malformed line %r" % line
        board = board_after(fen, moves)
        pv = match.group(8).split()
        for m in pv:
            play_checked(board, m)
        firsts.add(pv[0])
    best = lines[-1].split()[1]
    board_after(fen, moves).play(best)
    return firsts, best


def test_three_checkers_refused_and_no_move_answered(exe):
    with start(exe) as engine:
        # The refused board, alone and with a move that would step into the third checker's line.
        for refused in (THREE_CHECKERS, THREE_CHECKERS + " moves e4e3"):
            engine.send("position startpos moves e2e4\n")
            lines = search(engine, "position fen " + refused)
            assert lines[-1] == "bestmove 0000", lines[-3:]
            assert any(l.startswith("info string") for l in lines), lines
            assert not any(l.startswith("info multipv") for l in lines), lines


def test_en_passant_uncovering_a_diagonal_is_dropped(exe):
    with start(exe) as engine:
        legal = set(Board(DIAGONAL_BEHIND).legal_texts())
        assert "e5d6" not in legal and legal
        lines = search(engine, "position fen " + DIAGONAL_BEHIND)
        firsts, best = check_all_legal(DIAGONAL_BEHIND, [], lines)
        assert firsts == legal, (firsts, legal)
        # e5d6 is no move here: the list is refused and nothing is played.
        lines = search(engine, "position fen %s moves e5d6" % DIAGONAL_BEHIND)
        assert lines[-1] == "bestmove 0000", lines[-3:]
        assert any("e5d6" in l for l in lines if l.startswith("info string")), lines


def test_en_passant_against_a_check_older_than_the_push_is_dropped(exe):
    with start(exe) as engine:
        # With the f-pawn back on f7 the bishop on h4 would already check the king on d8, so f7-f5
        # cannot have been the last move and f6 is dropped. Without the square White is mated.
        held = CHECK_BEFORE_PUSH.replace(" f6 ", " - ")
        board = Board(held)
        assert board.in_check() and not board.legal_moves()
        assert "e5f6" in Board(CHECK_BEFORE_PUSH).legal_texts()  # only if f6 were believed
        lines = search(engine, "position fen " + CHECK_BEFORE_PUSH)
        assert lines[-1] == "bestmove 0000", lines[-3:]
        assert not any(l.startswith("info multipv") for l in lines), lines
        # e5f6 is refused as a move: still no move to play.
        lines = search(engine, "position fen %s moves e5f6" % CHECK_BEFORE_PUSH)
        assert lines[-1] == "bestmove 0000", lines[-3:]
        # The engine goes on with a reachable position.
        lines = search(engine, "position startpos", 2)
        check_all_legal(START_FEN, [], lines)


if __name__ == "__main__":
    run([test_three_checkers_refused_and_no_move_answered, test_en_passant_uncovering_a_diagonal_is_dropped,
         test_en_passant_against_a_check_older_than_the_push_is_dropped], sys.argv[1])
