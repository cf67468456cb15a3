"""Long random sequences of commands (positions good, refused and odd; go with every word; stop and
ponderhit during a search and without one; ucinewgame, setoption, epd; over-long and binary
lines), each followed by a known position: from then on everything printed must belong to that
position. Right after "position" an idle "stop" and "ponderhit" print no bestmove; "go depth 3"
ends with a bestmove legal there, and an idle "stop" and "ponderhit" after it print no second one.

VELK_SEQUENCES sets the number of sequences and VELK_SEED the seed; a failure names both, the
sequence index and its commands."""
import os
import queue
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, Board, board_after, play_random_moves  # noqa: E402
from uci_driver import SLOW, run  # noqa: E402

SEQUENCES = int(os.environ.get("VELK_SEQUENCES", "50" if SLOW else "100"))
SEED = int(os.environ.get("VELK_SEED", "1"))
TIMEOUT = 120 if SLOW else 30

# The positions a sequence ends with: (the text after "position", its FEN, the moves played).
KNOWN = [
    ("startpos", START_FEN, []),
    ("fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", []),
    ("fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1", []),
    ("fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", []),
    ("startpos moves e2e4 a7a6 e4e5 d7d5", START_FEN, ["e2e4", "a7a6", "e4e5", "d7d5"]),
    ("fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
     "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", []),
    ("fen rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
     "rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3", []),
    ("startpos moves e2e4 e7e5 d1h5 b8c6 h5f7", START_FEN, ["e2e4", "e7e5", "d1h5", "b8c6", "h5f7"]),
]

GOOD_FENS = [fen for _, fen, moves in KNOWN if not moves] + [
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  # stalemate
    "rnb1kbnr/pppp1ppp/8/4p3/5PPq/8/PPPPP2P/RNBQKBNR w KQkq - 1 3",  # checkmate
    "8/8/8/8/8/8/8/K6k w - - 0 1",
]

REFUSED_FENS = [
    "8/8/8/8/8/8/8/8 w - - 0 1",  # no king
    "4k3/8/8/8/8/8/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",  # two kings
    "4r3/7b/8/8/r3K3/8/8/7k w - - 0 1",  # three checkers
    "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",  # the side not to move in check
    "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",  # a pawn on the last rank
    "rnbqkbnr/pppppppp/8/8 w KQkq - 0 1",  # four ranks
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRX w KQkq - 0 1",
    "",
]

ODD_FENS = [
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkqXY - 0 1",  # unknown castling letters
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",  # rights without rooks
    "4k3/1b6/8/3pP3/8/5K2/8/8 w - d6 0 1",  # an en-passant square no capture can use
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 99999 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "k7/8/8/8/8/8/8/7K x - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 -1",
]

BAD_MOVES = ["e2e5", "a1a1", "zz", "e7e8q", "e2e4e", "0000", "e2", "i9i9", "-", "E2E4", "e1g1", "a7a8k"]

OPTIONS = [
    "Hash value 1", "Hash value 2", "Hash value 16", "Hash value 0", "Threads value 1", "Threads value 2",
    "MultiPV value 1", "MultiPV value 3", "MultiPV value 0", "Ponder value true", "Ponder value false",
    "Clear Hash", "PV Hash value false", "PV Hash value true", "Aspiration window value false",
    "Aspiration window value true", "TBPath value /nonexistent", "TBPath value <empty>", "TBPath value",
    "WdlPieces value 6", "DtzPieces value 0", "Large memory pages value false", "Large memory pages value true",
    "Hash", "Nothing value 3", "",
]

# Positions for "epd": two endings that a depth-4 search finishes at once.
EPD_FILE = "8/8/4k3/8/8/3NKN2/8/8 w - - 0 1\n6k1/5ppp/8/8/8/8/r4PPP/1R4K1 b - - 0 1\n"


def position_command(rng):
    kind = rng.random()
    if kind < 0.15:
        return "position startpos"
    if kind < 0.45:
        fen = rng.choice(GOOD_FENS)
        moves = play_random_moves(rng, Board(fen), rng.randint(1, 8))
        if rng.random() < 0.3:  # a text that is no legal move somewhere in the list
            moves.insert(rng.randint(0, len(moves)), rng.choice(BAD_MOVES))
        head = "position startpos" if fen == START_FEN and rng.random() < 0.5 else "position fen " + fen
        return head + " moves " + " ".join(moves)
    if kind < 0.6:
        return "position fen " + rng.choice(GOOD_FENS)
    if kind < 0.8:
        return "position fen " + rng.choice(REFUSED_FENS)
    if kind < 0.9:
        return "position fen " + rng.choice(ODD_FENS)
    return rng.choice(["position", "position fen", "position startpos moves", "position moves e2e4",
                       "position startpos moves e2e4 e2e4 e7e5", "position startpos  moves  e2e4   e7e5",
                       "position fen  " + START_FEN, "position startpos fen " + GOOD_FENS[2]])


def go_command(rng):
    clock = lambda: str(rng.choice([0, 1, 5, 20, 50, 200, 1000, 100000, -5]))  # noqa: E731
    words = rng.choice([
        ["depth", str(rng.choice([-1, 0, 1, 2, 3]))], ["depth"], ["movetime", str(rng.randint(0, 60))],
        ["wtime", clock(), "btime", clock()], ["wtime", clock(), "btime", clock(), "winc", clock(), "binc", clock()],
        ["movestogo", str(rng.randint(0, 3)), "wtime", clock(), "btime", clock()], ["infinite"], [],
        ["ponder", "wtime", clock(), "btime", clock()], ["ponder"], ["nodes", "5000"], ["mate", "2"],
        ["searchmoves", "e2e4", "d2d4", "a7a8q", "e1g1"], ["depth", "2", "searchmoves", "zz"],
        ["infinite", "depth", "2"], ["movetime"], ["wtime"], ["depth", "x"], ["xyz"], ["depth", "99999999999"],
    ])
    if rng.random() < 0.2:
        words = words + rng.choice([["infinite"], ["ponder"], ["depth", "2"], ["movetime", "10"]])
    return " ".join(["go"] + words)


def binary_line(rng):
    return bytes(rng.choice([b for b in range(256) if b != 10]) for _ in range(rng.randint(1, 300)))


def make_sequence(seed, index):
    """A list of steps: ("send", bytes, shown text) or ("pause", seconds, shown text)."""
    rng = random.Random(seed * 1000003 + index)
    steps = []

    def send(text, shown=None):
        data = text if isinstance(text, bytes) else text.encode()
        steps.append(("send", data + b"\n", shown or repr(data.decode(errors="replace"))))

    for _ in range(rng.randint(4, 24)):
        kind = rng.random()
        if kind < 0.2:
            send(position_command(rng))
        elif kind < 0.42:
            send(go_command(rng))
        elif kind < 0.57:
            send(rng.choice(["stop", "ponderhit"]))
        elif kind < 0.72:
            pause = rng.choice([0.0, 0.005, 0.02, 0.05])
            steps.append(("pause", pause, "(pause %g s)" % pause))
        elif kind < 0.8:
            send("setoption name " + rng.choice(OPTIONS))
        elif kind < 0.87:
            send(rng.choice(["ucinewgame", "isready", "uci"]))
        elif kind < 0.9:
            send(rng.choice(["epd 1", "epd 0", "epd", "epd x"]))
        elif kind < 0.95:
            n = rng.choice([70000, 200000])
            head, unit = rng.choice([("", "x"), ("position startpos moves ", "e2e4 e7e5 "),
                                     ("go depth 2 searchmoves ", "e2e4 "), ("setoption name TBPath value ", "y")])
            count = n // len(unit)
            send(head + unit * count, "%r + %r * %d" % (head, unit, count))
        else:
            data = binary_line(rng)
            send(data, "binary " + repr(data))
    # Most sequences hold a search that runs on while further commands arrive.
    if rng.random() < 0.7:
        at = rng.randint(0, len(steps))
        send(rng.choice(["go infinite", "go ponder wtime 1000 btime 1000", "go", "go nodes 1000000"]))
        steps.insert(at, steps.pop())
    known = rng.choice(KNOWN)
    return steps, known


class Session:
    """The engine over pipes, its output read by a thread so that it never blocks on a full pipe
    while the test writes a long line."""

    def __init__(self, exe, cwd):
        self.proc = subprocess.Popen([os.path.abspath(exe)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=cwd, bufsize=0)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                self.lines.put(None)
                return
            pending += chunk
            *done, pending = pending.split(b"\n")
            for line in done:
                self.lines.put(line.decode(errors="replace"))

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def read_until(self, predicate, timeout):
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no answer within %d s; read %r" % (timeout, lines[-10:]))
            if line is None:
                raise AssertionError("the engine ended (code %r); read %r" % (self.proc.poll(), lines[-10:]))
            lines.append(line)
            if predicate(line):
                return lines

    def drain(self):
        """The lines printed so far, without waiting."""
        lines = []
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return lines
            if line is None:
                raise AssertionError("the engine ended (code %r); read %r" % (self.proc.poll(), lines[-10:]))
            lines.append(line)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def check_moves(known, lines, bestmove_allowed, stage):
    """Every bestmove/ponder pair and every PV printed is legal in the known position."""
    try:
        check_lines(known, lines, bestmove_allowed)
    except AssertionError as error:
        raise AssertionError("%s: %s; lines %r" % (stage, error, lines[-12:]))


def check_lines(known, lines, bestmove_allowed):
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "bestmove":
            assert bestmove_allowed, "a bestmove right after the position: %r" % line
            board = board_after(known[1], known[2])
            try:
                board.play(words[1])
                if len(words) >= 4 and words[2] == "ponder":
                    board.play(words[3])
            except ValueError as error:
                raise AssertionError("%r is not legal there (%s)" % (line, error))
        elif words[0] == "info":
            if " pv " in line:
                board = board_after(known[1], known[2])
                for move in line.split(" pv ", 1)[1].split():
                    try:
                        board.play(move)
                    except ValueError as error:
                        raise AssertionError("%r is not legal there (%s)" % (line, error))
        elif line != "readyok":
            raise AssertionError("unexpected line %r" % line)


def run_sequence(session, steps, known):
    had_epd = False
    readies = 0  # "isready" lines sent less "readyok" lines read
    for kind, value, _ in steps:
        if kind == "pause":
            time.sleep(value)
        else:
            session.send(value)
            readies += value == b"isready\n"
            had_epd = had_epd or value.startswith(b"epd")
        readies -= session.drain().count("readyok")
    # Whatever search is running ends on "stop" before "isready" is read; the count of readyok
    # lines tells when every command of the sequence has been taken.
    session.send(b"stop\nisready\n")
    readies += 1
    while readies:
        readies -= session.read_until(lambda l: l == "readyok", TIMEOUT).count("readyok")
    # After "epd" the info and bestmove lines may stay off until a new game.
    if had_epd:
        session.send(b"ucinewgame\n")
    session.send(("position %s\nstop\nponderhit\nisready\n" % known[0]).encode())
    lines = session.read_until(lambda l: l == "readyok", TIMEOUT)
    check_moves(known, lines, False, "idle stop and ponderhit after the position")
    session.send(b"go depth 3\n")
    lines = session.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)
    assert lines[-1].split()[1] != "0000", "go depth 3: no move in a position with legal moves: %r" % lines[-1]
    check_moves(known, lines, True, "go depth 3")
    session.send(b"stop\nponderhit\nisready\n")
    lines = session.read_until(lambda l: l == "readyok", TIMEOUT)
    check_moves(known, lines, False, "idle stop and ponderhit after the search")


def test_random_command_sequences(exe):
    directory = tempfile.mkdtemp(prefix="velk_sequences_")
    session = None
    try:
        with open(os.path.join(directory, "op.epd"), "w") as f:
            f.write(EPD_FILE)
        session = Session(exe, directory)
        session.send(b"setoption name Threads value 1\nisready\n")
        session.read_until(lambda l: l == "readyok", TIMEOUT)
        for index in range(SEQUENCES):
            steps, known = make_sequence(SEED, index)
            try:
                run_sequence(session, steps, known)
            except (AssertionError, BrokenPipeError) as error:
                shown = "\n".join("    " + text for _, _, text in steps)
                raise AssertionError(
                    "seed %d, sequence %d: %s\n  known position: position %s\n  commands:\n%s\n"
                    "  replay: VELK_SEED=%d VELK_SEQUENCES=%d python3 %s <engine>"
                    % (SEED, index, error, known[0], shown, SEED, index + 1, os.path.relpath(__file__)))
    finally:
        if session:
            session.kill()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    run([test_random_command_sequences], sys.argv[1])
