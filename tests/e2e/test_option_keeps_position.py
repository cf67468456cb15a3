"""An option change between "position" and "go" keeps the position: after a Hash, Threads or Large
memory pages change (each restarts the child processes) and after Clear Hash, "go" answers for the
board the GUI sent, a refused position stays refused, and a repetition that the moves of the
position command set up is still seen."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, legal_bestmove  # noqa: E402
from uci_driver import SLOW, run, start_engine, sync  # noqa: E402

TIMEOUT = 120 if SLOW else 30

# Each changes the engine's value (it starts with Hash 16, Threads 1, Large memory pages true).
OPTION_LINES = [
    "setoption name Hash value 32",
    "setoption name Threads value 2",
    "setoption name Large memory pages value false",
    "setoption name Clear Hash",
]

# White, with a rook against a queen, has played f1e1 and back while Black's queen went a2a3 and
# back: f1e1 now repeats a position of the game, and the engine takes the draw.
REPEATING_FEN = "6k1/5ppp/8/8/8/8/q4PPP/5RK1 w - - 0 1"
REPEATING_MOVES = ["f1e1", "a2a3", "e1f1", "a3a2"]


def search(engine, go):
    engine.send(go + "\n")
    return engine.read_until(lambda l: l.startswith("bestmove"), TIMEOUT)


def search_after_option(exe, position, option, go):
    """A fresh engine's answer to `go` after the position command and the option line."""
    with start_engine(exe) as engine:
        engine.send(position + "\n" + option + "\n")
        sync(engine, TIMEOUT)
        return search(engine, go)


def last_score(lines):
    scores = [l.split(" score ", 1)[1].split()[:2] for l in lines if l.startswith("info") and " score " in l]
    assert scores, lines
    return scores[-1]


def test_answer_is_for_the_position_sent(exe):
    for option in OPTION_LINES:
        lines = search_after_option(exe, "position startpos moves e2e4", option, "go depth 5")
        try:
            legal_bestmove(START_FEN, lines, ["e2e4"])
        except AssertionError as error:
            raise AssertionError("after %s: %s" % (option, error))


def test_refused_position_stays_refused(exe):
    for option in OPTION_LINES:
        lines = search_after_option(exe, "position fen 8/8/8/8/8/8/8/k7 w - - 0 1", option, "go depth 3")
        assert lines[-1] == "bestmove 0000", (option, lines[-3:])


def test_repetition_of_the_position_moves_is_still_seen(exe):
    command = "position fen %s moves %s" % (REPEATING_FEN, " ".join(REPEATING_MOVES))
    for option in OPTION_LINES:
        lines = search_after_option(exe, command, option, "go depth 6")
        assert lines[-1].split()[1] == "f1e1", (option, lines[-3:])
        assert last_score(lines) == ["cp", "0"], (option, lines[-3:])
    # Without the moves the same board is a lost one: the draw comes from the key history alone.
    with start_engine(exe) as engine:
        engine.send("position fen %s\n" % REPEATING_FEN)
        lines = search(engine, "go depth 6")
        kind, value = last_score(lines)
        assert kind == "cp" and int(value) < -200, lines[-3:]


if __name__ == "__main__":
    run([test_answer_is_for_the_position_sent, test_refused_position_stays_refused,
         test_repetition_of_the_position_moves_is_still_seen], sys.argv[1])
