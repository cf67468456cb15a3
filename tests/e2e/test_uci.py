"""The start-up banner, the "uci" reply and the command loop's handling of lines."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import Engine, banner, is_32bit_build, run  # noqa: E402


def expected_process_defaults(exe):
    cpus = len(os.sched_getaffinity(0))
    cap = 32 if is_32bit_build(exe) else 64
    maximum = min(cpus, cap)
    default = maximum
    if not is_32bit_build(exe):
        try:
            with open("/sys/devices/system/cpu/cpu0/topology/thread_siblings_list") as f:
                siblings = f.read()
            if "," in siblings or "-" in siblings:
                default = max(1, min(default, cpus // 2))
        except OSError:
            pass
    return maximum, default


def expected_uci_reply(exe):
    x86 = is_32bit_build(exe)
    maximum, default = expected_process_defaults(exe)
    return [
        "id name Velk" if x86 else "id name Velk x64",
        "id author Dravik",
        "option name Hash type spin min 1 max %d default 16" % (1024 if x86 else 65536),
        "option name Ponder type check default false",
        "option name MultiPV type spin min 1 max 64 default 1",
        "option name Clear Hash type button",
        "option name PV Hash type check default true",
        "option name Aspiration window type check default true",
        "option name Threads type spin min 1 max %d default %d" % (maximum, default),
        "option name Large memory pages type check default true",
        "option name TBPath type string default <empty>",
        "option name WdlPieces type spin min 0 max 6 default 0",
        "option name DtzPieces type spin min 0 max 6 default 0",
        "uciok",
    ]


def talk(exe, text, timeout=20, cwd=None):
    """Sends the whole text, closes input and returns (exit code, output lines)."""
    proc = subprocess.run([os.path.abspath(exe)], input=text.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=timeout, cwd=cwd)
    return proc.returncode, proc.stdout.decode(errors="replace").split("\n")


def test_banner_and_uci_reply(exe):
    code, lines = talk(exe, "uci\n")
    assert code == 0, code
    assert lines[0] == banner(exe), lines[0]
    assert lines[1:15] == expected_uci_reply(exe), lines[1:15]


def test_isready_and_quit(exe):
    with Engine(exe) as engine:
        assert engine.read_line() == banner(exe)
        engine.send("isready\n")
        assert engine.read_line() == "readyok"
        engine.send("quit\n")
        assert engine.wait() == 0


def test_end_of_input_exits_zero(exe):
    code, lines = talk(exe, "isready\n")
    assert code == 0
    assert "readyok" in lines


def test_last_line_without_line_feed_is_not_executed(exe):
    code, lines = talk(exe, "isready\nisready")
    assert code == 0
    assert lines.count("readyok") == 1, lines


def test_commands_match_whole_lines(exe):
    # More letters make it another line; blanks at the ends and a carriage return before the line
    # feed are not part of the line, so "uci " and "isready\r" are commands.
    code, lines = talk(exe, "uci \nisready \nisreadyx\nquitx\nisready\r\n")
    assert code == 0
    assert "uciok" in lines, lines
    assert lines.count("readyok") == 2, lines


def test_over_long_line_is_survived(exe):
    # A line is read 65,535 characters at a time and each piece is a command line of its own: a
    # command that starts just after the first piece runs, one that starts a character earlier is
    # cut in two and does not (its tail "ci" is no command).
    text = ("x" * 65535 + "isready\n" + "x" * 65534 + "uci\n" + "x" * 200000 + "\n" +
            "setoption name TBPath value " + "y" * 5000 + "\nisready\n")
    code, lines = talk(exe, text)
    assert code == 0, code
    assert lines.count("readyok") == 2, lines[:20]
    assert "uciok" not in lines, lines[:20]


def test_malformed_setoption_and_epd_lines(exe):
    bad = [
        "setoption", "setoption name", "setoption name Hash", "setoption name Hash value",
        "setoption name Threads", "setoption name Threads value x", "setoption name Hash value -5",
        "setoption name Hash value 99999999999999999999", "setoption name MultiPV value",
        "setoption name Ponder", "setoption name Large", "setoption name TBPath", "setoption name Clear",
        "setoption name PV", "setoption name WdlPieces value 9", "setoption  name  Hash  value  4",
        "epd", "epd ", "stop", "ponderhit", "go", "position", "ucinewgame",
    ]
    # "epd" reads op.epd from the working directory: an empty one of the test's own, so that the
    # line meets a missing file whatever lies in the folder the tests run from.
    with tempfile.TemporaryDirectory() as folder:
        code, lines = talk(exe, "\n".join(bad) + "\nisready\n", cwd=folder)
    assert code == 0, code
    assert lines.count("readyok") == 1, lines
    assert "uciok" not in lines


def test_threads_default_is_offered_after_a_restart(exe):
    maximum, _ = expected_process_defaults(exe)
    code, lines = talk(exe, "setoption name Threads value 1\nsetoption name Hash value 100\nuci\n")
    assert code == 0
    threads = [l for l in lines if l.startswith("option name Threads")]
    assert threads == ["option name Threads type spin min 1 max %d default 1" % maximum], threads
    assert lines.count(banner(exe)) == 1, "the banner is printed once, not on restart"


def test_child_without_numbers_exits(exe):
    proc = subprocess.run([exe, "child"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=10)
    assert proc.returncode == 1, proc.returncode


if __name__ == "__main__":
    run([test_banner_and_uci_reply, test_isready_and_quit, test_end_of_input_exits_zero,
         test_last_line_without_line_feed_is_not_executed, test_commands_match_whole_lines,
         test_over_long_line_is_survived, test_malformed_setoption_and_epd_lines,
         test_threads_default_is_offered_after_a_restart, test_child_without_numbers_exits],
        sys.argv[1])
