"""What start-up leaves until the reply to "uci" is out (the children of the default Threads value,
the hash mapping, the PV table's memory) is done right after that reply, and before any other first
command is executed: a search started at once already has its helpers, and "isready" finds
everything in place."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import Engine, run  # noqa: E402
from test_processes import SHM, children_of, finish, hash_object, wait_until  # noqa: E402

# The engine's default Threads follows the processors it may use; four keep the test light.
ALLOWED = set(sorted(os.sched_getaffinity(0))[:4])


class BoundEngine(Engine):
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0,
                                     preexec_fn=lambda: os.sched_setaffinity(0, ALLOWED))
        self.buffer = b""

    def __exit__(self, *exc):
        finish(self)
        return False


def default_threads(engine):
    engine.send("uci\n")
    lines = engine.read_until(lambda line: line == "uciok", 20.0)
    (threads,) = [line for line in lines if line.startswith("option name Threads")]
    return int(threads.split()[-1])


def test_children_start_after_the_uci_reply(exe):
    with BoundEngine(exe) as engine:
        slots = list(range(1, default_threads(engine)))
        # Nothing follows "uci": the children must still come up by themselves.
        assert wait_until(lambda: sorted(children_of(engine.proc.pid)) == slots, 10.0), \
            (slots, children_of(engine.proc.pid))


def test_a_search_as_first_command_has_its_children(exe):
    with BoundEngine(exe) as engine:
        slots = list(range(1, default_threads(engine)))
    with BoundEngine(exe) as engine:
        engine.send("go infinite\n")
        # Nothing is sent while it searches, so no later command can be what starts them.
        found = wait_until(lambda: sorted(children_of(engine.proc.pid)) == slots, 10.0)
        engine.send("stop\n")
        engine.read_until(lambda line: line.startswith("bestmove"), 20.0)
        assert found, (slots, children_of(engine.proc.pid))


def test_isready_as_first_command_finds_the_tables_in_place(exe):
    with BoundEngine(exe) as engine:
        engine.send("isready\n")
        engine.read_until(lambda line: line == "readyok", 20.0)
        owner = engine.proc.pid
        assert hash_object(owner).st_size == 16 << 20
        shared = os.stat(os.path.join(SHM, "VELK_SHARED_%d" % owner))
        # Untouched so far, the PV table's pages are held all the same: reserved, not faulted in.
        assert shared.st_blocks * 512 >= shared.st_size, (shared.st_blocks * 512, shared.st_size)


if __name__ == "__main__":
    run([test_children_start_after_the_uci_reply, test_a_search_as_first_command_has_its_children,
         test_isready_as_first_command_finds_the_tables_in_place], sys.argv[1])
