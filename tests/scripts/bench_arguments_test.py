#!/usr/bin/env python3
"""Runs each bench program given on the command line with an argument no bench knows: each must
turn it down as Google Benchmark's own main does (exit 1, the flag named) and run nothing."""
import os
import subprocess
import sys
import unittest

UNKNOWN = "--no-such-bench-argument=1"
PROGRAMS = []


class BenchesRejectUnknownArguments(unittest.TestCase):
    def test_every_bench_names_the_unknown_argument_and_fails(self):
        self.assertTrue(PROGRAMS, "no bench programs were given")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for program in PROGRAMS:
            with self.subTest(bench=os.path.basename(program)):
                done = subprocess.run([program, UNKNOWN], capture_output=True, text=True, env=env, timeout=300)
                self.assertEqual(done.returncode, 1, done.stderr[-2000:])
                self.assertIn("unrecognized command-line flag: " + UNKNOWN, done.stderr)
                # Turned down before any benchmark ran: no verdicts, no runs.
                self.assertNotIn("Against the targets:", done.stdout)


if __name__ == "__main__":
    PROGRAMS.extend(sys.argv[1:])
    unittest.main(argv=sys.argv[:1])
