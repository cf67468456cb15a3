"""The three builds search alike: the fixed searches of the unit tests (to depth 10, and the deep
search that reaches the self-search, the singular test and the PV-table probe) give the same node
counts and scores in every unit-test program built beside the engine."""
import os
import re
import subprocess
import sys

BUILDS = ["velk", "velk_x64", "velk_x64_bmi2"]
SEARCHES = ":".join(["Search.SameSearchTwiceGivesTheSameNodesAndScore",
                     "DeepSearch.SameDeepSearchTwiceGivesTheSameNodesAndScore"])


def node_counts(program):
    out = subprocess.run([program, "--gtest_filter=" + SEARCHES],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        print(out.stdout[-3000:])
        sys.exit(f"{program} failed")
    # Each line names its position; the builds may register the test suites in another order.
    return sorted(re.findall(r"^search node count: (.*)$", out.stdout, re.M))


def main():
    directory = os.path.dirname(os.path.abspath(sys.argv[1]))
    programs = [os.path.join(directory, "unit_tests_" + b) for b in BUILDS]
    programs = [p for p in programs if os.path.exists(p)]
    if len(programs) < 2:
        print("skipped: fewer than two unit-test programs built here")
        return
    results = {p: node_counts(p) for p in programs}
    first = results[programs[0]]
    if not first:
        sys.exit("no node counts printed")
    for p, counts in results.items():
        print(os.path.basename(p), counts)
        if counts != first:
            sys.exit(f"node counts differ: {os.path.basename(p)} against {os.path.basename(programs[0])}")
    print("ok: identical node counts in", len(programs), "builds")


if __name__ == "__main__":
    main()
