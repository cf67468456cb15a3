"""The "epd" speed test: its output lines, the running geometric mean, a missing or empty file,
lines that are not positions, the engine's state after the test, and equal results in the three
builds. Each case runs in its own temporary directory holding the test's "op.epd"."""
import math
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import Engine, run  # noqa: E402

POSITION_LINE = re.compile(r"^Position (\d+): (\d+) \[(\d+), (\d+)\]$")
EXE = None

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 b - - 0 10",
]


def epd_run(lines_text, commands, exe=None, threads=1, timeout=30.0):
    """Writes op.epd (unless lines_text is None), runs the commands, returns all output lines."""
    with tempfile.TemporaryDirectory() as work:
        if lines_text is not None:
            with open(os.path.join(work, "op.epd"), "w", newline="") as f:
                f.write(lines_text)
        with Engine(exe or EXE, cwd=work) as engine:
            engine.send("setoption name Threads value %d\n" % threads)
            engine.send("".join(c + "\n" for c in commands) + "quit\n")
            return engine.rest_of_output(timeout).splitlines()


def position_lines(output):
    return [line for line in output if line.startswith("Position")]


def check_format_and_mean(lines, count):
    assert len(lines) == count, "want %d position lines, got %r" % (count, lines)
    logs = 0.0
    for i, line in enumerate(lines, 1):
        m = POSITION_LINE.match(line)
        assert m, "bad line %r" % line
        number, t, mean, _speed = (int(g) for g in m.groups())
        assert number == i, line
        assert t >= 1, line
        logs += math.log(t)
        expected = math.exp(logs / i)
        assert abs(mean - expected) <= 0.5 + 1e-6, "%r: geometric mean of the times is %.3f" % (line, expected)


def case_output_format_and_running_mean(exe):
    text = "".join(p + "\n" for p in POSITIONS)
    check_format_and_mean(position_lines(epd_run(text, ["epd 3"])), len(POSITIONS))


def case_last_line_without_line_feed_is_searched_once(exe):
    text = "\n".join(POSITIONS)  # no line feed after the last
    check_format_and_mean(position_lines(epd_run(text, ["epd 2"])), len(POSITIONS))


def case_file_not_found(exe):
    out = epd_run(None, ["epd 2", "isready"])
    assert "File not found" in out, out
    assert not position_lines(out), out


def case_empty_file(exe):
    out = epd_run("", ["epd 2", "isready"])
    assert "Empty file" in out, out
    assert not position_lines(out), out


def case_bad_and_overlong_lines_are_skipped(exe):
    long_tail = "x" * 70000
    text = "".join([
        POSITIONS[0] + "\n",
        "\n",                                          # blank
        "hello world\n",                               # not a position
        "8/8/8/8/8/8/8/8 w - - 0 1\n",                 # no kings
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1\n",  # seven ranks
        POSITIONS[1] + " " + long_tail + "\n",         # a position, but longer than the buffer
        long_tail + " " + POSITIONS[2] + "\n",         # its tail is no line of its own
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n",            # stalemate: a position without moves
        "6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1\n",          # mate
        POSITIONS[3] + "\n",
    ])
    out = epd_run(text, ["epd 2", "isready"])
    assert "readyok" in out, "the engine did not survive the file: %r" % out[-5:]
    check_format_and_mean(position_lines(out), 4)


def case_ignored_during_a_search_and_later_search_still_answers(exe):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "op.epd"), "w") as f:
            f.write("".join(p + "\n" for p in POSITIONS[:2]))
        with Engine(EXE, cwd=work) as engine:
            engine.send("setoption name Threads value 1\nisready\n")
            engine.read_until(lambda l: l == "readyok")
            engine.send("epd 2\nisready\n")
            got = engine.read_until(lambda l: l == "readyok", timeout=20)
            check_format_and_mean(position_lines(got), 2)
            # A later infinite search on a pipe still prints info lines and stops on "stop".
            engine.send("position startpos\ngo infinite\n")
            engine.read_until(lambda l: l.startswith("info depth"), timeout=10)
            engine.send("epd 2\n")  # ignored while searching
            engine.send("stop\n")
            got = engine.read_until(lambda l: l.startswith("bestmove"), timeout=10)
            assert not position_lines(got), got
            engine.send("isready\n")
            got = engine.read_until(lambda l: l == "readyok", timeout=10)
            assert not position_lines(got), got
            engine.send("quit\n")
            engine.wait(10)


TIMING = re.compile(r" (time|nps|hashfull) \d+")


def build_results(exe):
    """What a single-process run prints that does not depend on the clock."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "op.epd"), "w") as f:
            f.write("".join(p + "\n" for p in POSITIONS))
        with Engine(exe, cwd=work) as engine:
            engine.send("setoption name Threads value 1\nepd 3\nisready\n")
            out = engine.read_until(lambda l: l == "readyok", timeout=20)
            # A fixed-depth search after the test reads the tables the test left behind.
            engine.send("position startpos moves e2e4\ngo depth 7\n")
            out += engine.read_until(lambda l: l.startswith("bestmove"), timeout=20)
            engine.send("quit\n")
            engine.wait(10)
    matches = [POSITION_LINE.match(l) for l in position_lines(out)]
    numbers = [m.group(1) for m in matches]
    # The speed is the node total so far × 1000 / the time so far (1 ms + the times printed), cut
    # to an integer: it leaves the node total in a range, a single number while the time so far is
    # at most a second.
    node_ranges = []
    total_time = 1
    for m in matches:
        total_time += int(m.group(2))
        speed = int(m.group(4))
        low = (speed * total_time + 999) // 1000
        high = ((speed + 1) * total_time + 999) // 1000 - 1
        assert low <= high, "no node total gives the speed in %r" % m.group(0)
        node_ranges.append((low, high))
    search = [TIMING.sub("", l) for l in out if l.startswith("info depth") or l.startswith("bestmove")]
    return numbers, node_ranges, search


def case_three_builds_print_the_same_results(exe):
    folder = os.path.dirname(os.path.abspath(EXE))
    builds = [os.path.join(folder, n) for n in ("velk", "velk_x64", "velk_x64_bmi2")]
    present = [b for b in builds if os.access(b, os.X_OK)]
    if len(present) < 3:
        print("skip: the three builds are not all beside %s" % EXE)
        return
    results = [build_results(b) for b in present]
    numbers, node_ranges, search = results[0]
    assert numbers == [str(i) for i in range(1, len(POSITIONS) + 1)], numbers
    assert search, "the search after the test printed nothing"
    assert node_ranges[0][1] > 0, node_ranges
    for b, (other_numbers, other_ranges, other_search) in zip(present[1:], results[1:]):
        assert other_numbers == numbers, "%s: %r" % (b, other_numbers)
        # The fixed-depth searches of the test visit the same nodes in every build.
        for i, ((low, high), (other_low, other_high)) in enumerate(zip(node_ranges, other_ranges), 1):
            assert max(low, other_low) <= min(high, other_high), \
                "position %d: %s searched %r nodes, %s %r" % (i, b, (other_low, other_high), present[0], (low, high))
        assert other_search == search, "%s differs from %s:\n%r\n%r" % (b, present[0], other_search, search)


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    run([case_output_format_and_running_mean, case_last_line_without_line_feed_is_searched_once,
         case_file_not_found, case_empty_file, case_bad_and_overlong_lines_are_skipped,
         case_ignored_during_a_search_and_later_search_still_answers,
         case_three_builds_print_the_same_results], EXE)
