#!/usr/bin/env python3
"""Runs scripts/check-lengths over small trees and checks what it reports."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-lengths")


def lines(n, last_newline=True):
    text = "".join(f"int v{i};\n" for i in range(n))
    return text if last_newline else text[:-1]


def run_check(files, allowed=""):
    """files: {path under the root: text}. Returns (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        allowed_path = os.path.join(root, "allowed")
        with open(allowed_path, "w", encoding="utf-8") as f:
            f.write(allowed)
        done = subprocess.run(["python3", SCRIPT, "--root", root, "--allowed", allowed_path],
                              capture_output=True, text=True)
        return done.returncode, done.stderr


HEADER = "# the list's own header\n\n"
REASON = HEADER + "# One parser's table; it reads best whole.\n"


class Lengths(unittest.TestCase):
    def test_the_limit_in_each_folder_and_kind(self):
        cases = {
            # (path, text, fails)
            "800 lines pass": ("src/a/ok.cpp", lines(800), False),
            "801 lines fail": ("src/a/long.cpp", lines(801), True),
            "a last line with no newline counts": ("src/a/tail.cpp", lines(801, last_newline=False), True),
            "a header": ("src/a/long.h", lines(801), True),
            "the stand-in backend": ("devbackend/src/long_routes.cpp", lines(801), True),
            "the tools": ("tools/tour/long_tour.cpp", lines(801), True),
            "not a source file": ("src/a/table.txt", lines(900), False),
            "outside the checked folders": ("tests/long_test.cpp", lines(900), False),
        }
        for name, (path, text, fails) in cases.items():
            with self.subTest(name):
                status, err = run_check({path: text})
                self.assertEqual(status, 1 if fails else 0, err)
                if fails:
                    self.assertIn(f"{path}: 801 lines", err)

    def test_a_listed_file_needs_a_reason(self):
        files = {"src/a/long.cpp": lines(801), "src/b/other.cpp": lines(900)}
        self.assertEqual(run_check(files, REASON + "src/a/long.cpp\nsrc/b/other.cpp\n")[0], 0)
        # One line allows only its own file.
        status, err = run_check(files, REASON + "src/a/long.cpp\n")
        self.assertEqual(status, 1)
        self.assertIn("src/b/other.cpp: 900 lines", err)
        # The header's comment is no reason, and a blank line ends one.
        status, err = run_check(files, HEADER + "src/a/long.cpp\nsrc/b/other.cpp\n")
        self.assertEqual(status, 1)
        self.assertIn("no `#` reason", err)
        status, err = run_check(files, REASON + "src/a/long.cpp\n\nsrc/b/other.cpp\n")
        self.assertEqual(status, 1)
        self.assertIn("`src/b/other.cpp` has no `#` reason", err)

    def test_the_list_only_shrinks(self):
        listed = REASON + "src/a/long.cpp\n"
        cases = {
            "split to the limit": {"src/a/long.cpp": lines(800)},
            "gone": {},
        }
        for name, files in cases.items():
            with self.subTest(name):
                status, err = run_check(files, listed)
                self.assertEqual(status, 1, err)
                self.assertIn("gone or now within", err)
                self.assertIn("src/a/long.cpp", err)
        status, err = run_check({"src/a/long.cpp": lines(801)}, listed + "src/a/long.cpp\n")
        self.assertEqual(status, 1)
        self.assertIn("listed twice", err)

    def test_this_repository_passes(self):
        done = subprocess.run(["python3", SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
