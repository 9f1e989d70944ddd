#!/usr/bin/env python3
"""Runs scripts/check-friends over small source trees and checks what it reports."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-friends")


def run_check(files, allowed=""):
    """files: {path under src: text}. Returns (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        allowed_path = os.path.join(root, "allowed")
        with open(allowed_path, "w", encoding="utf-8") as f:
            f.write(allowed)
        done = subprocess.run(["python3", SCRIPT, "--src", os.path.join(root, "src"), "--allowed", allowed_path],
                              capture_output=True, text=True)
        return done.returncode, done.stderr


HEADER = "# the list's own header\n\n"


class Friends(unittest.TestCase):
    def test_unlisted_friends_fail_with_their_line(self):
        cases = {
            "a class": ("class Store { friend class Part; };", "friend Part"),
            "a struct": ("class Store { friend struct Part; };", "friend Part"),
            "a plain name": ("class Store { friend Part; };", "friend Part"),
            "a function": ("class Store { friend void reset(Store& s); };", "friend reset"),
            "a qualified function": ("class Store { friend void detail::poke(Store*); };", "friend detail::poke"),
        }
        for name, (code, said) in cases.items():
            with self.subTest(name):
                status, err = run_check({"a/store.h": "// one\n\n" + code + "\n"})
                self.assertEqual(status, 1, err)
                self.assertIn("src/a/store.h:3", err)
                self.assertIn(said, err)

    def test_operators_hashes_comments_and_literals_pass(self):
        text = (
            "// A friend class Part; in a comment.\n"
            "/* friend class Other; */\n"
            "auto t = \"friend class Text;\";\n"
            "struct Key {\n"
            "  friend bool operator==(const Key&, const Key&) = default;\n"
            "  friend bool operator<(const Key& a, const Key& b) { return a.k < b.k; }\n"
            "  friend size_t qHash(const Key& k, size_t seed = 0) { return seed; }\n"
            "  QString friendlyName() const;\n"
            "  int k;\n"
            "};\n"
        )
        status, err = run_check({"b/key.h": text})
        self.assertEqual(status, 0, err)

    def test_listed_friends_need_a_reason_and_a_stale_entry_fails(self):
        files = {"c/line.h": "class Line { friend class Anchor; friend class Ring; };\n"}
        reason = HEADER + "# A line and its anchors: only the one makes the other.\n"
        listed = reason + "src/c/line.h: Anchor\nsrc/c/line.h: Ring\n"
        self.assertEqual(run_check(files, listed)[0], 0)
        # One line allows only its own name.
        status, err = run_check(files, reason + "src/c/line.h: Anchor\n")
        self.assertEqual(status, 1)
        self.assertIn("friend Ring", err)
        # No reason: the header's comment is not one, and a blank line ends a reason.
        status, err = run_check(files, HEADER + "src/c/line.h: Anchor\nsrc/c/line.h: Ring\n")
        self.assertEqual(status, 1)
        self.assertIn("no `#` reason", err)
        status, err = run_check(files, reason + "src/c/line.h: Anchor\n\nsrc/c/line.h: Ring\n")
        self.assertEqual(status, 1)
        self.assertIn("src/c/line.h: Ring", err)
        # A friend gone from its file fails until its line goes.
        status, err = run_check(files, listed + "src/c/gone.h: Part\n")
        self.assertEqual(status, 1)
        self.assertIn("src/c/gone.h: Part", err)

    def test_this_repository_passes(self):
        done = subprocess.run(["python3", SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
