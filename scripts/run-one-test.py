#!/usr/bin/python3
"""Runs GoogleTest tests by name, though CTest registers them a suite (or part of one) at a time.

Usage: run-one-test.py BUILD_DIR FILTER [GTEST_ARGS...]
FILTER is a GoogleTest filter, e.g. Suite.Test, Suite.* or Prefix/Suite.Test/0. The test
executables whose CTest groups hold the suite run with --gtest_filter=FILTER, in the working
folder and with the environment CTest would give them; the GTEST_ARGS follow (--gtest_repeat=20).
The exit code is the first failing run's, or 1 when no test has that name."""
import fnmatch
import json
import os
import re
import subprocess
import sys


def groups(build_dir):
    """Each CTest group of a GoogleTest executable: (suite, command, environment, folder)."""
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    for test in json.loads(listing)["tests"]:
        # "<executable>:<suite>" or "<executable>:<suite>#<group>"; other tests (scripts, probes) are skipped.
        match = re.fullmatch(r"[^:]+:([^#]+)(#\d+)?", test["name"])
        if not match or not test.get("command"):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
        yield match.group(1), test["command"][0], environment, properties.get("WORKING_DIRECTORY", build_dir)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build_dir, test_filter, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    # The suites of the filter's positive patterns ("A.x:B.*-B.slow" names A and B).
    suite_patterns = [p.split(".", 1)[0] for p in test_filter.split("-", 1)[0].split(":") if p]
    runs = {}
    for suite, executable, environment, folder in groups(build_dir):
        if any(fnmatch.fnmatchcase(suite, pattern) for pattern in suite_patterns):
            runs.setdefault(executable, (environment, folder))
    status = None
    for executable, (environment, folder) in sorted(runs.items()):
        env = dict(os.environ, **environment)
        listed = subprocess.run([executable, "--gtest_list_tests", "--gtest_filter=" + test_filter], cwd=folder,
                                env=env, check=True, capture_output=True, text=True).stdout
        if not any(line.startswith("  ") for line in listed.splitlines()):
            continue
        print("== " + os.path.relpath(executable, build_dir) + " --gtest_filter=" + test_filter, flush=True)
        code = subprocess.run([executable, "--gtest_filter=" + test_filter] + extra, cwd=folder, env=env).returncode
        if status is None or (status == 0 and code != 0):
            status = code
    if status is None:
        sys.exit("No test is named " + test_filter + " (the names are Suite.Test, as --gtest_list_tests shows them)")
    sys.exit(status)


if __name__ == "__main__":
    main()
