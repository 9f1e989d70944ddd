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


class BuildFiguresTest(unittest.TestCase):
    def test_job_seconds_count_each_step_once(self):
        with tempfile.TemporaryDirectory() as build:
            with open(os.path.join(build, ".ninja_log"), "w", encoding="utf-8") as f:
                f.write("# ninja log v5\n")
                for s, e, o, h in LOG:
                    f.write(f"{s}\t{e}\t0\t{o}\t{h}\n")
            with open(os.path.join(build, "build.ninja"), "w", encoding="utf-8") as f:
                f.write(NINJA)
            done = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            per_target = dict((name, float(secs)) for secs, name in
                              re.findall(r"^\s+([\d.]+)\s+(\S+)$", done.stdout.split("Ten heaviest")[0], re.M))
            self.assertEqual(per_target, {"lib_a": 6.0, "tolvik_header_check": 11.0, "lib_b": 3.0})
            self.assertIn("Job-seconds: 20 in all", done.stdout)
            # The writer's ten seconds lie on the longest chain once, then the unit built from it.
            self.assertIn("Critical path: 11.0 s over 2 steps", done.stdout)


if __name__ == "__main__":
    unittest.main()
