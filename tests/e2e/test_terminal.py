"""The engine on a terminal, as scripts/run.sh starts it: standard input and output on a
pseudo-terminal in canonical mode (a typed line arrives whole). Commands typed during a search are
read as from a pipe, and the terminal still gets an info line for every iteration."""
import os
import pty
import select
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import Board  # noqa: E402
from uci_driver import assert_nothing_left, cpu_ms, run  # noqa: E402

START_MOVES = set(Board().legal_texts())


class TerminalEngine:
    """An engine whose standard input and output are the same pseudo-terminal. Echo is off, so
    what is typed does not come back; the terminal still turns each line feed into "\\r\\n"."""

    def __init__(self, exe):
        self.master, slave = pty.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.proc = subprocess.Popen([exe], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        self.buffer = b""

    def type(self, text):
        os.write(self.master, text.encode())

    def drain(self, timeout):
        """Reads whatever the engine printed within `timeout`; False once the terminal is closed."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.master, 65536)
        except OSError:  # every holder of the terminal's other side has gone
            chunk = b""
        self.buffer += chunk
        return bool(chunk)

    def read_until(self, predicate, timeout=20.0):
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                lines.append(line.decode(errors="replace").rstrip("\r"))
                if predicate(lines[-1]):
                    return lines
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("waited for a line; have %r and %r" % (lines, self.buffer))
            if not self.drain(remaining):
                raise EOFError("the engine closed the terminal; have %r" % lines)

    def wait(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.drain(0.05)
        return self.proc.wait(max(0.0, deadline - time.monotonic()))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        os.close(self.master)
        return False


def start_search(engine):
    """Threads 3, then an infinite search from the start position; returns once it reports."""
    engine.read_until(lambda line: line.startswith("Velk"))
    engine.type("setoption name Threads value 3\nisready\n")
    engine.read_until(lambda line: line == "readyok")
    engine.type("position startpos\ngo infinite\n")
    lines = engine.read_until(is_score_line)
    assert not_bestmove(lines), lines
    # A pipe sees its first score at depth 7; a terminal sees every iteration's from the first.
    assert lines[-1].startswith("info depth 1 "), lines[-1]


def is_score_line(line):
    return line.startswith("info depth") and " score " in line


def not_bestmove(lines):
    return [l for l in lines if l.startswith("bestmove")] == []


def test_commands_typed_during_a_search(exe):
    with TerminalEngine(exe) as engine:
        owner = engine.proc.pid
        start_search(engine)
        engine.type("isready\n")
        lines = engine.read_until(lambda line: line == "readyok")
        assert not_bestmove(lines), "readyok must come while the search runs: %r" % lines

        engine.type("stop\n")
        lines = engine.read_until(lambda line: line.startswith("bestmove"))
        move = lines[-1].split()[1]
        assert move in START_MOVES, lines[-1]

        engine.type("go infinite\n")
        engine.read_until(is_score_line)
        engine.type("quit\n")
        assert engine.wait() == 0, engine.proc.returncode
        assert_nothing_left(owner)


def test_a_line_ended_by_ctrl_d_does_not_stall_the_search(exe):
    with TerminalEngine(exe) as engine:
        start_search(engine)
        # Ctrl-D in the middle of a line hands over the text typed so far, without a line feed.
        engine.type("isre\x04")
        # The search goes on meanwhile: the engine keeps using the processor.
        used = cpu_ms(engine.proc.pid)
        deadline = time.monotonic() + 30
        while cpu_ms(engine.proc.pid) < used + 300:
            assert time.monotonic() < deadline, "the search stopped at a part of a line"
            engine.drain(0.05)
        # The rest of the line completes the command.
        engine.type("ady\n")
        lines = engine.read_until(lambda line: line == "readyok")
        assert not_bestmove(lines), lines


def test_ctrl_d_at_the_start_of_a_line_ends_the_engine(exe):
    with TerminalEngine(exe) as engine:
        owner = engine.proc.pid
        start_search(engine)
        engine.type("\x04")
        assert engine.wait() == 0, engine.proc.returncode
        assert_nothing_left(owner)


if __name__ == "__main__":
    run([test_commands_typed_during_a_search, test_a_line_ended_by_ctrl_d_does_not_stall_the_search,
         test_ctrl_d_at_the_start_of_a_line_ends_the_engine], sys.argv[1])
