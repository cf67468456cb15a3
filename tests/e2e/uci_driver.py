"""Small helpers for driving a built engine over pipes, as a GUI would."""
import os
import subprocess
import sys
import time

# Sanitizer builds search several times slower; their tests get smaller work and longer bounds.
SLOW = os.environ.get("VELK_SLOW_BUILD", "OFF") not in ("", "0", "OFF")
SHM = "/dev/shm"


class Engine:
    def __init__(self, path, args=(), cwd=None):
        self.proc = subprocess.Popen([path, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=cwd, bufsize=0)
        self.buffer = b""

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def read_line(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no line from engine; have %r" % self.buffer)
            import select
            ready, _, _ = select.select([fd], [], [], remaining)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                raise EOFError("engine closed its output; have %r" % self.buffer)
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace")

    def read_until(self, predicate, timeout=10.0):
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(max(0.01, deadline - time.monotonic()))
            lines.append(line)
            if predicate(line):
                return lines

    def close_input(self):
        self.proc.stdin.close()

    def wait(self, timeout=10.0):
        return self.proc.wait(timeout)

    def rest_of_output(self, timeout=10.0):
        out, _ = self.proc.communicate(timeout=timeout)
        return (self.buffer + out).decode(errors="replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    # "with Engine(...) as engine:" kills the engine on the way out, however the block ends.
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False


def start_engine(exe, options=(("Threads", 1),), timeout=10.0):
    """An engine past its banner, with the options set and "readyok" read; one that does not get
    there is killed, so that a hanging engine never outlives the test."""
    engine = Engine(exe)
    try:
        engine.read_line()  # banner
        engine.send("".join("setoption name %s value %s\n" % option for option in options) + "isready\n")
        engine.read_until(lambda l: l == "readyok", timeout)
    except BaseException:
        engine.kill()
        raise
    return engine


def banner(exe):
    """The first line each build prints."""
    return "Velk" if is_32bit_build(exe) else "Velk x64"


class EndingEngine(Engine):
    """Leaving its with block ends the engine with finish(), the way that removes its objects."""

    def __exit__(self, *exc):
        finish(self)
        return False


def start_with_banner(exe, cwd=None):
    """An engine that ends with finish(), after checking that its first line is its build's banner."""
    engine = EndingEngine(os.path.abspath(exe), cwd=cwd)
    assert engine.read_line() == banner(exe)
    return engine


def sync(engine, timeout=20.0):
    """Sends "isready"; returns everything the engine printed before "readyok"."""
    engine.send("isready\n")
    return engine.read_until(lambda line: line == "readyok", timeout)[:-1]


def send_and_sync(engine, text, timeout=20.0):
    """Sends one command, then isready; returns the lines before readyok."""
    engine.send(text + "\nisready\n")
    return engine.read_until(lambda line: line == "readyok", timeout)[:-1]


def bestmoves(lines):
    return [l for l in lines if l.startswith("bestmove")]


def closing_score(lines):
    """The score of the line before bestmove, which every search with a result prints; a
    "mate N" counts as the score it stands for."""
    words = lines[-2].split()
    kind, number = words[words.index("score") + 1], int(words[words.index("score") + 2])
    if kind == "cp":
        return number
    return 32761 - 2 * number if number > 0 else -32760 - 2 * number


def finish(engine):
    """Ends an engine the way that removes its objects; SIGKILL only when that fails."""
    if engine.proc.poll() is None:
        engine.proc.terminate()
        try:
            engine.proc.wait(5)
        except subprocess.TimeoutExpired:
            pass
    engine.kill()


def wait_until(condition, timeout=60.0):
    """Whether `condition` came to hold within `timeout` seconds."""
    # The timeout bounds a hang only: a loaded machine may take long to run a starting child or
    # to end a killed one, and the wait ends as soon as the condition holds.
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def process_state(pid):
    """The state letter of /proc/PID/stat ("R", "S", "Z", ...), or None for a process that is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def children_of(owner):
    """Live child processes whose command line names `owner`, as {slot: pid}."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if len(argv) >= 4 and argv[1] == b"child" and argv[2] == str(owner).encode():
            if process_state(int(entry)) not in (None, "Z", "X"):
                found[int(argv[3])] = int(entry)
    return found


def objects_of(owner):
    """The engine's named shared-memory objects that exist now."""
    names = {"VELK_SHARED_%d" % owner, "VELK_HASH_%d" % owner}
    return sorted(n for n in os.listdir(SHM) if n in names)


def assert_nothing_left(owner):
    assert children_of(owner) == {}, "children left: %r" % children_of(owner)
    assert objects_of(owner) == [], "objects left: %r" % objects_of(owner)


def run(cases, exe):
    passed = failed = 0
    for case in cases:
        try:
            case(exe)
            passed += 1
            print("ok   %s" % case.__name__)
        except Exception as error:  # report and go on with the next case
            failed += 1
            print("FAIL %s: %s" % (case.__name__, error))
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


def cpu_ms(pid):
    """Processor time a process has used so far, in milliseconds (user and system). A search's
    own time use is read from this rather than from the test's wall clock: a loaded machine
    stretches the wall clock, never the engine's share of the processor."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 // os.sysconf("SC_CLK_TCK")


def run_time_ns(pid):
    """Processor time a process has used so far, in nanoseconds, from the scheduler's own account
    (finer than the clock ticks behind cpu_ms, which a short move can fall between)."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return cpu_ms(pid) * 1000000


def page_faults(pid):
    """(minor faults of the process, minor faults of its children that it has reaped) so far. A
    page that a search touches for the first time costs one fault, however loaded the machine."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[7]), int(fields[8])


def voluntary_switches(pid):
    """How often a process has given up the processor by itself (a sleep or a blocking read): a
    process that waits in a loop of short sleeps shows by this count that it has gone round."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def is_32bit_build(exe):
    return os.path.basename(exe) == "velk"
