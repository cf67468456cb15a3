"""What the benchmarks read from /proc about an engine and its children. A script in bench/ finds this
module beside itself, from whatever directory it is started."""
import os


def stat_fields(pid):
    """The fields of /proc/PID/stat after the process name (the state first, then the parent)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def children_of(owner):
    """Pids of the processes whose parent is `owner`; one that ends while being read is left out."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if int(stat_fields(int(name))[1]) == owner:
                    found.append(int(name))
            except (OSError, IndexError, ValueError):
                pass
    return found
