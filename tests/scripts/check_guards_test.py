#!/usr/bin/env python3
"""Runs scripts/check-guards over small source trees and checks what it counts."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-guards")

FLAGGED = {
    "member": "    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);\n",
    "initialised in a constructor": "    : _alive(std::make_shared<bool>(true))\n",
    "weak copy": "    std::weak_ptr<bool> alive = _alive;\n",
    "parameter": "QCoro::Task<void> load(std::shared_ptr<const bool> alive);\n",
}
GUARDED = (
    "    AliveToken _alive;\n"
    "    const AliveGuard alive = _alive.guard();\n"
    "    QPointer<Screen> self(this);\n"
    "    std::shared_ptr<int> count;\n"
)


def run(files, ceiling, *extra):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        ceiling_path = os.path.join(root, "ceiling")
        with open(ceiling_path, "w", encoding="utf-8") as f:
            f.write(f"# the most\n{ceiling}\n")
        done = subprocess.run(["python3", SCRIPT, "--src", os.path.join(root, "src"), "--ceiling", ceiling_path,
                               *extra], capture_output=True, text=True)
        with open(ceiling_path, encoding="utf-8") as f:
            return done.returncode, done.stdout + done.stderr, f.read()


class HandMadeFlags(unittest.TestCase):
    def test_each_hand_made_flag_counts_and_the_guard_does_not(self):
        for name, line in FLAGGED.items():
            with self.subTest(name):
                code, out, _ = run({"a/owner.h": GUARDED + line}, 0)
                self.assertEqual(code, 1, out)
                self.assertIn("flags: 1 (ceiling 0)", out)
        code, out, _ = run({"a/owner.h": GUARDED}, 0)
        self.assertEqual(code, 0, out)

    def test_the_ceiling_only_lowers(self):
        files = {"a/one.cpp": FLAGGED["member"], "b/two.h": FLAGGED["weak copy"]}
        code, out, ceiling = run(files, 5, "--update")
        self.assertEqual(code, 0, out)
        self.assertTrue(ceiling.startswith("# the most\n"))
        self.assertTrue(ceiling.endswith("\n2\n"), ceiling)
        code, out, ceiling = run(files, 1, "--update")
        self.assertEqual(code, 1, out)
        self.assertTrue(ceiling.endswith("\n1\n"), "never raised")

    def test_list_names_each_line(self):
        code, out, _ = run({"a/one.cpp": "int x;\n" + FLAGGED["member"]}, 9, "--list")
        self.assertEqual(code, 0)
        self.assertEqual(out.strip(), "src/a/one.cpp:2")

    def test_this_repository_is_within_its_ceiling(self):
        done = subprocess.run(["python3", SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
