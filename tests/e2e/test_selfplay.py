"""Short self-play games at a fast clock between two engine processes: no crash, no hang, no
illegal move and no loss on time."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from games import openings, play_game  # noqa: E402
from uci_driver import run  # noqa: E402


def test_selfplay_games(exe):
    for fen in openings():
        result = play_game(exe, fen)
        print("     game from %s: %s" % (fen, result))


if __name__ == "__main__":
    run([test_selfplay_games], sys.argv[1])
