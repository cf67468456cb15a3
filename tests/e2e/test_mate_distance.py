"""A reported mate distance is the one the principal variation plays out: for "score mate N"
the PV has 2N - 1 plies (2|N| for a side that is mated) and ends in checkmate, by the test's
own move rules. And no "score mate N" line, exact or bound, claims a mate shorter than the
shortest forced mate after its move: the positions' shortest mates are known, or found by the
test's own exhaustive search, fresh and with tables left by a search of a nearby position."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board, board_after  # noqa: E402
from uci_driver import SLOW, Engine, run, start_engine  # noqa: E402


# (name, fen, depth)
POSITIONS = [
    ("back rank mate in one", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 8),
    ("knight and bishop mate in two",
     "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 10),
    ("mated in one after the check", "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1", 10),
    ("pawn race with a knight in the corner", "1b2kr2/8/8/8/2p5/3p4/8/N6K b - - 0 1", 14),
]


# The shortest forced mate, checked by hand and by an exhaustive search over the legal moves:
# a reported mate can be longer (not found yet) but never shorter.
SHORTEST_MATE = {
    "1b2kr2/8/8/8/2p5/3p4/8/N6K b - - 0 1": 4,
}


def mate_lines(exe, fen, depth):
    with Engine(exe) as engine:
        engine.send("setoption name Threads value 1\nposition fen %s\ngo depth %d\n" % (fen, depth))
        lines = engine.read_until(lambda line: line.startswith("bestmove"), timeout=300)
        engine.send("quit\n")
        engine.wait()
    result = []
    for line in lines:
        words = line.split()
        if "score" in words and words[words.index("score") + 1] == "mate" and "pv" in words:
            result.append((int(words[words.index("score") + 2]), words[words.index("pv") + 1:], line))
    return result


def check_position(exe, name, fen, depth):
    found = mate_lines(exe, fen, depth if not SLOW else min(depth, 10))
    if not found:
        raise AssertionError("%s: no mate score reported" % name)
    for mate, pv, line in found:
        if fen in SHORTEST_MATE and 0 < mate < SHORTEST_MATE[fen]:
            raise AssertionError("%s: mate %d is shorter than the shortest forced mate %d: %s"
                                 % (name, mate, SHORTEST_MATE[fen], line))
        check_line_plays_out(name, Board(fen), mate, pv, line)


class MateSearch:
    """Exhaustive search over the legal moves, by the test's own rules: does the side to move
    force mate, or is it mated whatever it plays, within a number of plies? What each position
    was shown to allow is kept, so that the shortest mates are tried first and asked cheaply."""

    def __init__(self):
        self.known = {}  # (position, side mates) -> [longest limit shown false, shortest shown true]

    @staticmethod
    def _any_child(board, test):
        saved = (dict(board.squares), board.white, board.castling, board.ep, board.halfmove)
        for move in board.legal_moves():
            board.apply(move)
            found = test(board)
            board.squares, board.white, board.castling, board.ep, board.halfmove = dict(saved[0]), *saved[1:]
            if found:
                return True
        return False

    def mates_within(self, board, plies):
        plies -= 1 - plies % 2  # the mating side's own moves end a mate: an odd count
        if plies < 1:
            return False
        entry = self.known.setdefault((board.key(), True), [-1, 10 ** 6])
        if plies >= entry[1]:
            return True
        if plies <= entry[0]:
            return False
        # Shorter limits first, so that a proof does not wander down long lines.
        for limit in range(max(1, entry[0] + 2), plies + 1, 2):
            if self._any_child(board, lambda child: self.mated_within(child, limit - 1)):
                entry[1] = limit
                return True
            entry[0] = limit
        return False

    def mated_within(self, board, plies):
        plies -= plies % 2
        if not board.legal_moves():
            return board.in_check()
        if plies < 2:
            return False
        entry = self.known.setdefault((board.key(), False), [0, 10 ** 6])
        if plies >= entry[1]:
            return True
        if plies <= entry[0]:
            return False
        escapes = self._any_child(board, lambda child: not self.mates_within(child, plies - 1))
        entry[0 if escapes else 1] = plies
        return not escapes


def searched_mates(engine, position, depth):
    """(mate, bound, pv, line) of every "score mate" line of one search, and the mate in moves of
    the search's closing line (the one without a pv) when it reports a mate (else None)."""
    engine.send("%s\ngo depth %d\n" % (position, depth))
    lines = engine.read_until(lambda line: line.startswith("bestmove"), timeout=300)
    result, returned = [], None
    for line in lines:
        words = line.split()
        if "score" not in words:
            continue
        kind, value = words[words.index("score") + 1], int(words[words.index("score") + 2])
        if kind == "mate" and "pv" in words:
            bound = next((w for w in ("lowerbound", "upperbound") if w in words), "exact")
            result.append((value, bound, words[words.index("pv") + 1:], line))
        elif kind == "mate" and "pv" not in words:
            returned = value
    return result, returned


def check_line_plays_out(where, board, mate, pv, line):
    if len(pv) != (2 * mate - 1 if mate > 0 else -2 * mate):
        raise AssertionError("%s: mate %d with a %d-ply pv: %s" % (where, mate, len(pv), line))
    for text in pv:
        board.play(text)
    if board.game_over() != "checkmate":
        raise AssertionError("%s: mate %d but the pv does not end in checkmate: %s" % (where, mate, line))


# A bishop-and-rook ending: after each White move, Black's shortest forced mate is this many
# moves (found by exhaustive searches over the legal moves). After h4g5 the mate in 5 is real: a
# "mate -5" there, even as a bound, is the truth, and the root rightly prefers h4g3.
ROOK_ENDING = "8/8/8/8/4p2K/1b5p/1P6/B1k4r w - - 0 1"
ROOK_ENDING_MATES = {"h4g3": 7, "h4g4": 7, "h4g5": 5, "h4h5": 3}


def mate_distance_rook_ending_root_and_answer(exe):
    with start_engine(exe) as engine:
        found, returned = searched_mates(engine, "position fen " + ROOK_ENDING, 16 if not SLOW else 12)
        for mate, bound, pv, line in found:
            shortest = ROOK_ENDING_MATES[pv[0]]
            if not -mate >= shortest:
                raise AssertionError("mate %d after %s, whose shortest mate is %d: %s" % (mate, pv[0], shortest, line))
            if bound == "exact":
                check_line_plays_out("rook ending", board_after(ROOK_ENDING), mate, pv, line)
        # White's best defence lasts as long as the longest of these.
        longest = max(ROOK_ENDING_MATES.values())
        if returned is not None and not -returned >= longest:
            raise AssertionError("the search returned mate %d, shorter than the best defence %d" % (returned, longest))
        # Black's answer to h4g5, with the tables of that search.
        found, returned = searched_mates(engine, "position fen %s moves h4g5" % ROOK_ENDING, 12 if not SLOW else 8)
        shortest = ROOK_ENDING_MATES["h4g5"]
        claims = [(mate, line) for mate, bound, pv, line in found]
        if returned is not None:
            claims.append((returned, "the returned value"))
        for mate, line in claims:
            if not mate >= shortest:
                raise AssertionError("after h4g5, mate %d is shorter than the shortest mate %d: %s" % (mate, shortest, line))
        engine.send("quit\n")
        engine.wait()


# Small endings, and two plies of play in each: the shortest mates are the exhaustive search's.
# (name, fen, two plies from it)
ENDINGS = [
    ("rook on the edge", "8/6R1/8/8/7K/8/8/7k w - - 2 1", ["h4g3", "h1g1"]),
    ("rook with the lone king to move", "8/6R1/8/8/8/6K1/8/7k b - - 3 1", ["h1g1", "g7f7"]),
    ("promotion then a queen mate", "8/8/8/3k4/8/4K3/6p1/7q b - - 1 1", ["g2g1q", "e3d3"]),
    ("queen against knight", "8/5Q1n/8/8/8/7K/8/6k1 w - - 2 1", ["h3g3", "h7g5"]),
    ("promotion race", "8/1p2P3/8/8/3k4/8/5q2/2K5 b - - 0 1", ["d4c3", "e7e8q"]),
    ("queen drives the king", "8/8/8/8/3Q4/1k6/8/2K5 w - - 1 1", ["c1d2", "b3a2"]),
]
ENDING_DEPTHS = [4, 8, 12]


def check_ending_search(search, engine, name, fen, moves, depth):
    """Every mate line of one search: a mate of that length exists after its first move, and an
    exact one plays out to checkmate."""
    position = "position fen %s" % fen + (" moves " + " ".join(moves) if moves else "")
    where = "%s%s at depth %d" % (name, " after " + " ".join(moves) if moves else "", depth)
    found, returned = searched_mates(engine, position, depth)
    for mate, bound, pv, line in found:
        child = board_after(fen, list(moves) + pv[:1])
        exists = search.mated_within(child, 2 * mate - 2) if mate > 0 else search.mates_within(child, -2 * mate - 1)
        if not exists:
            raise AssertionError("%s: mate %d after %s is shorter than any forced mate: %s" % (where, mate, pv[0], line))
        if bound == "exact":
            check_line_plays_out(where, board_after(fen, moves), mate, pv, line)


def mate_distance_small_endings(exe):
    search = MateSearch()
    with start_engine(exe) as engine:
        for name, fen, moves in ENDINGS:
            # Each depth from empty tables.
            for depth in ENDING_DEPTHS:
                engine.send("setoption name Clear Hash\n")
                check_ending_search(search, engine, name, fen, [], depth)
            # With the tables of the position two plies on, and the other way round.
            for first, second in ((moves, []), ([], moves)):
                engine.send("setoption name Clear Hash\n")
                for played in (first, second):
                    check_ending_search(search, engine, name, fen, played, ENDING_DEPTHS[-1])
        engine.send("quit\n")
        engine.wait()


def make_case(name, fen, depth):
    def case(exe):
        check_position(exe, name, fen, depth)
    case.__name__ = "mate_distance_" + name.replace(" ", "_")
    return case


if __name__ == "__main__":
    run([make_case(*p) for p in POSITIONS] + [mate_distance_rook_ending_root_and_answer, mate_distance_small_endings],
        sys.argv[1])
