#!/usr/bin/env python3
"""Runs scripts/check-catches over small source trees and checks what it reports."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-catches")


def run_check(files):
    """files: {path under src: text}. Returns (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run(["bash", SCRIPT, "--src", root], capture_output=True, text=True)
        return done.returncode, done.stderr


def wrapped(body):
    return "void f()\n{\n    try {\n        g();\n    } catch (...) " + body + "\n}\n"


class SwallowingCatchAllsFail(unittest.TestCase):
    def test_bodies_that_do_nothing_are_reported_with_their_line(self):
        cases = {
            "empty": "{}",
            "blank lines": "{\n\n    }",
            "one comment": "{ /* ignore */ }",
            "line comment": "{\n        // Best effort.\n    }",
            "several comments": "{\n        // One.\n        /* Two,\n           three. */\n    }",
            "a stray semicolon": "{ ; // nothing\n    }",
            "comment with braces": "{ /* { } */ }",
            "a bare return": "{\n        return;\n    }",
            "a bare co_return under a comment": "{\n        // The last state stays.\n        co_return;\n    }",
            "a bare continue": "{ continue; }",
            "a bare break": "{ break; // later\n    }",
        }
        for name, body in cases.items():
            with self.subTest(name):
                code, err = run_check({"a/swallow.cpp": wrapped(body)})
                self.assertEqual(code, 1, err)
                self.assertIn("src/a/swallow.cpp:5", err)

    def test_bodies_that_handle_the_failure_pass(self):
        cases = {
            "rethrow": "{ throw; }",
            "forward": "{\n        failure = std::current_exception();\n    }",
            "logged": "{\n        // Best effort.\n        logCaughtFailure(logCategory(\"x\"), \"saving\", QtDebugMsg);\n    }",
            "a fallback value": "{ return std::nullopt; }",
            "logged, then leaving": "{\n        logCaughtFailure(logCategory(\"x\"), \"reading\");\n        co_return;\n    }",
            "a failure state, then leaving": "{\n        failed = true;\n        continue;\n    }",
            "a guarded leave": "{\n        if (!alive)\n            co_return;\n        show(failed);\n    }",
        }
        for name, body in cases.items():
            with self.subTest(name):
                code, err = run_check({"a/handled.cpp": wrapped(body)})
                self.assertEqual(code, 0, err)

    def test_typed_catches_and_headers(self):
        # Only catch-alls are held to the rule; headers are read like sources.
        typed = "void f()\n{\n    try {\n        g();\n    } catch (const std::exception&) {\n    }\n}\n"
        self.assertEqual(run_check({"a/typed.cpp": typed})[0], 0)
        code, err = run_check({"a/inline.h": wrapped("{ /* ignore */ }"), "a/fine.cpp": wrapped("{ throw; }")})
        self.assertEqual(code, 1)
        self.assertIn("src/a/inline.h:5", err)
        self.assertNotIn("fine.cpp", err)

    def test_every_swallow_in_a_file_is_listed(self):
        # Six lines each: the catches sit on lines 5, 11 and 17.
        text = wrapped("{}") + wrapped("{ throw; }") + wrapped("{ // later\n    }")
        code, err = run_check({"b/two.cpp": text})
        self.assertEqual(code, 1)
        self.assertIn("src/b/two.cpp:5\n", err)
        self.assertNotIn("src/b/two.cpp:11", err)
        self.assertIn("src/b/two.cpp:17", err)

    def test_this_repository_has_none(self):
        done = subprocess.run(["bash", SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
