#!/usr/bin/env python3
"""Runs scripts/build-figures over a small build folder and checks its job-seconds."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "build-figures")

# (start ms, end ms, output, command hash); a step with several outputs logs each with its span.
LOG = [
    (0, 4000, "CMakeFiles/lib_a.dir/a.cpp.o", "h1"),
    (0, 2000, "CMakeFiles/lib_a.dir/b.cpp.o", "h2"),
    (1000, 11000, "header_check/src/x.h.cpp", "w1"),
    (1000, 11000, "header_check/src/y.h.cpp", "w1"),
    (1000, 11000, "/abs/build/header_check/src/x.h.cpp", "w1"),
    (11000, 12000, "CMakeFiles/tolvik_header_check.dir/header_check/src/x.h.cpp.o", "c1"),
    # Rebuilt later: only the latest record counts.
    (0, 9000, "CMakeFiles/lib_b.dir/c.cpp.o", "h3"),
    (20000, 23000, "CMakeFiles/lib_b.dir/c.cpp.o", "h3"),
]
NINJA = """\
build CMakeFiles/lib_a.dir/a.cpp.o: CXX a.cpp
build CMakeFiles/lib_a.dir/b.cpp.o: CXX b.cpp
build header_check/src/x.h.cpp header_check/src/y.h.cpp /abs/build/header_check/src/x.h.cpp: CUSTOM x.h
build CMakeFiles/tolvik_header_check.dir/header_check/src/x.h.cpp.o: CXX header_check/src/x.h.cpp
build CMakeFiles/lib_b.dir/c.cpp.o: CXX c.cpp
"""


def run_figures(log, ninja, files=None):
    with tempfile.TemporaryDirectory() as build:
        for path, (text, mtime) in (files or {}).items():
            full = os.path.join(build, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
            os.utime(full, (mtime, mtime))
        with open(os.path.join(build, ".ninja_log"), "w", encoding="utf-8") as f:
            f.write("# ninja log v5\n")
            for s, e, o, h in log:
                f.write(f"{s}\t{e}\t0\t{o}\t{h}\n")
        with open(os.path.join(build, "build.ninja"), "w", encoding="utf-8") as f:
            f.write(ninja)
        return subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)


def job_seconds_per_target(stdout):
    return dict((name, float(secs)) for secs, name in
                re.findall(r"^\s+([\d.]+)\s+(\S+)$", stdout.split("Ten heaviest")[0], re.M))


class BuildFiguresTest(unittest.TestCase):
    def test_job_seconds_count_each_step_once(self):
        done = run_figures(LOG, NINJA)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(job_seconds_per_target(done.stdout),
                         {"lib_a": 6.0, "tolvik_header_check": 11.0, "lib_b": 3.0})
        self.assertIn("Job-seconds: 20 in all", done.stdout)
        # The writer's ten seconds lie on the longest chain once, then the unit built from it.
        self.assertIn("Critical path: 11.0 s over 2 steps", done.stdout)

    def test_outputs_gone_from_the_graph_do_not_count(self):
        # A folder that has seen builds of an older layout: its unity batches were cut
        # differently, and their records stay in the log though build.ninja no longer has them.
        log = [
            (0, 40000, "tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_f2fa.cpp.o", "o1"),
            (0, 30000, "tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_f168.cpp.o", "o2"),
            (0, 50000, "old_tool", "o3"),
            (100000, 105000, "tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_0a1b.cpp.o", "n1"),
            (100000, 102000, "tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_3c4d.cpp.o", "n2"),
            (105000, 106000, "tests/ui_tests", "n3"),
        ]
        ninja = """\
build tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_0a1b.cpp.o: CXX unity_0a1b.cpp
build tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_3c4d.cpp.o: CXX unity_3c4d.cpp
build tests/ui_tests: LINK tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_0a1b.cpp.o $
    tests/CMakeFiles/ui_tests.dir/unity/ui_tests/unity_3c4d.cpp.o
"""
        done = run_figures(log, ninja)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(job_seconds_per_target(done.stdout), {"ui_tests": 8.0})
        self.assertIn("Job-seconds: 8 in all", done.stdout)
        self.assertIn("(3 steps, 3 outputs)", done.stdout)
        heaviest = done.stdout.split("Ten heaviest units")[1].split("Critical path")[0]
        self.assertNotIn("unity_f2fa", heaviest)
        self.assertIn("Critical path: 6.0 s over 2 steps", done.stdout)


    def test_test_seconds_come_from_the_newer_log_that_records_tests(self):
        def ctest_log(*tests):
            return "".join(f'1/1 Test: t\nCommand: "/b/{p}" "--x"\nTest time =   {t:.2f} sec\n' for p, t in tests)
        empty = "Start testing: Jan 02 02:46 UTC\n----\nEnd testing: Jan 02 02:46 UTC\n"
        whole = ("Testing/WholeRun/LastTest.log", ctest_log(("ui_tests", 30.0), ("ui_tests", 12.5), ("db_tests", 4.0)))
        # A whole run, then `ctest -N`: the kept log is read.
        done = run_figures(LOG, NINJA, {whole[0]: (whole[1], 1000), "Testing/Temporary/LastTest.log": (empty, 2000)})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Test-seconds per program (Testing/WholeRun/LastTest.log): 46.5 in all", done.stdout)
        self.assertRegex(done.stdout, r"42\.5  ui_tests \(2 entries\)")
        # A later run of one program: the newer log.
        done = run_figures(LOG, NINJA, {whole[0]: (whole[1], 1000),
                                        "Testing/Temporary/LastTest.log": (ctest_log(("db_tests", 3.0)), 2000)})
        self.assertIn("Test-seconds per program (Testing/Temporary/LastTest.log): 3.0 in all", done.stdout)
        # Neither records a test.
        done = run_figures(LOG, NINJA, {"Testing/Temporary/LastTest.log": (empty, 2000)})
        self.assertIn("No ctest run recorded", done.stdout)
        self.assertIn("Disk: ", done.stdout)


if __name__ == "__main__":
    unittest.main()
