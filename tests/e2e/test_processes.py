"""Child processes and the two named mappings, seen from outside: what /proc and /dev/shm show while
the engine runs, after a restart, and after every way the engine can end."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import (SHM, EndingEngine, assert_nothing_left, banner, children_of, finish, is_32bit_build,  # noqa: E402
                        objects_of, run, send_and_sync, start_with_banner, wait_until)


def hash_object(owner):
    return os.stat(os.path.join(SHM, "VELK_HASH_%d" % owner))


def test_threads_4_gives_three_silent_children(exe):
    with start_with_banner(exe) as engine:
        owner = engine.proc.pid
        assert send_and_sync(engine, "setoption name Threads value 4") == []
        children = children_of(owner)
        assert sorted(children) == [1, 2, 3], children
        gui_pipes = {os.readlink("/proc/%d/fd/%d" % (owner, fd)) for fd in (0, 1)}
        for pid in children.values():
            for fd in (0, 1, 2):
                assert os.readlink("/proc/%d/fd/%d" % (pid, fd)) == "/dev/null", (pid, fd)
            held = set()
            for fd in os.listdir("/proc/%d/fd" % pid):
                try:
                    held.add(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
                except FileNotFoundError:  # a descriptor the starting child has just closed
                    pass
            assert not held & gui_pipes, "child %d holds the GUI's pipe: %r" % (pid, held)
        time.sleep(0.3)
        assert children_of(owner) == children, "children did not stay up"
        # The children printed their banners too, but only the main process's reached the pipe.
        assert send_and_sync(engine, "isready") == []
        engine.send("quit\n")
        assert engine.wait() == 0
        assert_nothing_left(owner)


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().rstrip("\n")
    except OSError:
        return None


def test_children_carry_the_engine_name_and_run_its_file(exe):
    """Process lists and name lookups (ps, top, pgrep) show the children under the name the engine
    was started by, also through a link with another name, while each child still runs the
    engine's own file."""
    folder = tempfile.mkdtemp()
    try:
        renamed = os.path.join(folder, "velk_renamed")
        os.symlink(os.path.abspath(exe), renamed)
        for path in (os.path.abspath(exe), renamed):
            with EndingEngine(path) as engine:
                assert engine.read_line() == banner(exe)  # the build is known by its own name
                owner = engine.proc.pid
                expected = os.path.basename(path)[:15]  # the kernel keeps 15 characters
                assert process_name(owner) == expected, (path, process_name(owner))
                send_and_sync(engine, "setoption name Threads value 3")
                children = children_of(owner)
                assert sorted(children) == [1, 2], children
                # A child names itself right after its start, which a loaded machine may delay.
                named = wait_until(lambda: all(process_name(pid) in (expected, None) for pid in children.values()))
                names = {slot: process_name(pid) for slot, pid in children.items()}
                assert named, "started as %s, the children are named %r" % (path, names)
                for pid in children.values():
                    assert os.path.samefile("/proc/%d/exe" % pid, exe), os.readlink("/proc/%d/exe" % pid)
    finally:
        shutil.rmtree(folder)


def test_threads_1_starts_none(exe):
    with start_with_banner(exe) as engine:
        send_and_sync(engine, "setoption name Threads value 1")
        assert children_of(engine.proc.pid) == {}


def test_threads_and_hash_changes_restart_children(exe):
    with start_with_banner(exe) as engine:
        owner = engine.proc.pid
        send_and_sync(engine, "setoption name Threads value 2")
        first = children_of(owner)
        table = hash_object(owner)
        assert sorted(first) == [1] and table.st_size == 16 << 20, (first, table.st_size)

        send_and_sync(engine, "setoption name Threads value 3")
        second = children_of(owner)
        assert sorted(second) == [1, 2] and second[1] != first[1], (first, second)
        assert hash_object(owner).st_ino == table.st_ino, "a Threads change must keep the table"

        send_and_sync(engine, "setoption name Hash value 2")
        third = children_of(owner)
        assert sorted(third) == [1, 2] and not set(third.values()) & set(second.values()), (second, third)
        assert hash_object(owner).st_size == 2 << 20

        send_and_sync(engine, "setoption name Hash value 2")
        assert children_of(owner) == third, "the same Hash again needs no restart"


def test_quit_end_of_input_and_a_vanished_gui_leave_nothing(exe):
    for ending in ("quit", "end of input", "GUI gone"):
        with start_with_banner(exe) as engine:
            owner = engine.proc.pid
            send_and_sync(engine, "setoption name Threads value 3")
            children, objects = children_of(owner), objects_of(owner)
            assert len(children) == 2 and len(objects) == 2, (ending, children, objects)
            if ending == "quit":
                engine.send("quit\n")
            elif ending == "end of input":
                engine.close_input()
            else:
                # A GUI that vanished closes both pipes; a write then must not kill the engine.
                engine.proc.stdout.close()
                engine.send("isready\n")
                engine.close_input()
            assert engine.wait() == 0, ending
            assert_nothing_left(owner)


def test_exit_signals_leave_nothing(exe):
    # The engine dies of the signal as it would have, so SIGQUIT dumps core where the limit
    # allows; the engine and its children start with no core allowed, in a directory of their own.
    soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (0, hard))
    try:
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with tempfile.TemporaryDirectory() as directory, start_with_banner(exe, cwd=directory) as engine:
                owner = engine.proc.pid
                send_and_sync(engine, "setoption name Threads value 3")
                engine.proc.send_signal(number)
                assert engine.wait() == -number, (number, engine.proc.returncode)
                assert_nothing_left(owner)
                assert os.listdir(directory) == [], (number, os.listdir(directory))
    finally:
        resource.setrlimit(resource.RLIMIT_CORE, (soft, hard))


def test_sigkill_leaves_no_child_and_next_start_removes_objects(exe):
    with start_with_banner(exe) as engine:
        owner = engine.proc.pid
        send_and_sync(engine, "setoption name Threads value 3")
        engine.proc.kill()
        engine.wait()
        assert wait_until(lambda: children_of(owner) == {}), children_of(owner)
        # The killed engine could not remove its objects; any engine started since (tests run in
        # parallel) may already have done so.
    with start_with_banner(exe) as successor:
        send_and_sync(successor, "isready")
        assert objects_of(owner) == [], objects_of(owner)
        assert len(objects_of(successor.proc.pid)) == 2


def test_two_engines_use_disjoint_objects(exe):
    first, second = start_with_banner(exe), start_with_banner(exe)
    try:
        for engine in (first, second):
            send_and_sync(engine, "setoption name Threads value 2")
        owners = (first.proc.pid, second.proc.pid)
        for own, other in (owners, owners[::-1]):
            (child,) = children_of(own).values()

            def maps():
                with open("/proc/%d/maps" % child) as f:
                    return f.read()
            # The child maps the hash once its own tables are built.
            assert wait_until(lambda: "VELK_HASH_%d" % own in maps()), maps()
            assert "VELK_SHARED_%d" % own in maps()
            for name in ("VELK_SHARED_%d", "VELK_HASH_%d"):
                assert name % other not in maps(), "child of %d maps objects of %d" % (own, other)
        assert not set(objects_of(owners[0])) & set(objects_of(owners[1]))
    finally:
        finish(first)
        finish(second)


def test_hash_the_machine_cannot_provide(exe):
    megabytes = 1024 if is_32bit_build(exe) else 65536
    fs = os.statvfs(SHM)
    room = fs.f_bavail * fs.f_frsize
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    if megabytes << 20 <= min(room, memory):
        print("skip test_hash_the_machine_cannot_provide: this machine can provide %d MB" % megabytes)
        return
    with start_with_banner(exe) as engine:
        owner = engine.proc.pid
        send_and_sync(engine, "setoption name Threads value 2")
        said = send_and_sync(engine, "setoption name Hash value %d" % megabytes)
        assert len(said) == 1 and said[0].startswith("info string Hash"), said
        size = hash_object(owner).st_size
        assert 0 < size < megabytes << 20, size
        assert sorted(children_of(owner)) == [1], "children must run on the smaller table"
        assert send_and_sync(engine, "setoption name Threads value 3") == []
        assert sorted(children_of(owner)) == [1, 2]


def test_child_started_by_hand_exits_with_1(exe):
    with start_with_banner(exe) as engine:
        for args in (["child", "1", "1"], ["child", str(engine.proc.pid), "1"], ["child"]):
            done = subprocess.run([exe, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=10)
            assert done.returncode == 1 and done.stdout == b"", (args, done.returncode, done.stdout)


if __name__ == "__main__":
    run([test_threads_4_gives_three_silent_children, test_children_carry_the_engine_name_and_run_its_file,
         test_threads_1_starts_none,
         test_threads_and_hash_changes_restart_children, test_quit_end_of_input_and_a_vanished_gui_leave_nothing,
         test_exit_signals_leave_nothing, test_sigkill_leaves_no_child_and_next_start_removes_objects,
         test_two_engines_use_disjoint_objects, test_hash_the_machine_cannot_provide,
         test_child_started_by_hand_exits_with_1], sys.argv[1])
