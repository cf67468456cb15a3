"""When the child processes of the default Threads value start: not before the reply to "uci" (an
option change after it would end them again), but by the time "isready" is answered, and before a
search that comes first, so that the search has its helpers."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import EndingEngine, children_of, run, wait_until  # noqa: E402

# The engine's default Threads follows the processors it may use; four keep the test light.
ALLOWED = set(sorted(os.sched_getaffinity(0))[:4])


class BoundEngine(EndingEngine):
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0,
                                     preexec_fn=lambda: os.sched_setaffinity(0, ALLOWED))
        self.buffer = b""


def default_threads(engine):
    engine.send("uci\n")
    lines = engine.read_until(lambda line: line == "uciok", 20.0)
    (threads,) = [line for line in lines if line.startswith("option name Threads")]
    return int(threads.split()[-1])


def test_children_are_up_when_isready_is_answered(exe):
    with BoundEngine(exe) as engine:
        slots = list(range(1, default_threads(engine)))
        engine.send("isready\n")
        engine.read_until(lambda line: line == "readyok", 60.0)
        # No waiting here: "readyok" itself says that the helpers are there.
        assert sorted(children_of(engine.proc.pid)) == slots, (slots, children_of(engine.proc.pid))


def test_a_search_as_first_command_has_its_children(exe):
    with BoundEngine(exe) as engine:
        slots = list(range(1, default_threads(engine)))
    with BoundEngine(exe) as engine:
        engine.send("go infinite\n")
        # Nothing is sent while it searches, so no later command can be what starts them.
        found = wait_until(lambda: sorted(children_of(engine.proc.pid)) == slots)
        engine.send("stop\n")
        engine.read_until(lambda line: line.startswith("bestmove"), 20.0)
        assert found, (slots, children_of(engine.proc.pid))


if __name__ == "__main__":
    run([test_children_are_up_when_isready_is_answered, test_a_search_as_first_command_has_its_children], sys.argv[1])
