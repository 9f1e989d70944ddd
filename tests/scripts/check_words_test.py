#!/usr/bin/env python3
"""Runs scripts/check-words over small source trees and checks what it reports."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-words")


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


class PlatformWords(unittest.TestCase):
    def test_texts_naming_another_platform_fail_with_their_line(self):
        cases = {
            "a Mac": 'const QString t = QStringLiteral("Recording on this Mac");',
            "split to hide it": 'const QString t = QStringLiteral("stays on this ") + QStringLiteral("Mac");',
            "macOS": 'auto t = "Needs setup on macOS.";',
            "settings path": 'auto t = "Grant access in System Settings > Privacy";',
            "a PC": 'auto t = u"on your Mac or PC";',
            "Finder": 'auto t = QStringLiteral("Show in Finder");',
            "the command key": 'auto t = QStringLiteral("⌘K to search");',
            "Windows": 'auto t = "Made on Windows";',
            "a raw literal": 'auto t = R"(Press Cmd and drag)";',
        }
        for name, line in cases.items():
            with self.subTest(name):
                code, err = run_check({"a/texts.cpp": "// one\n\n" + line + "\n"})
                self.assertEqual(code, 1, err)
                self.assertIn("src/a/texts.cpp:3", err)

    def test_code_comments_and_linux_words_pass(self):
        text = (
            "// On a Mac this came from the Finder; here it is the file manager.\n"
            "/* Windows and macOS keep it elsewhere. */\n"
            "#include \"platform/mac_compat.h\"\n"
            "class AppleTypography {};\n"
            "auto a = QStringLiteral(\"Show in the file manager\");\n"
            "auto b = QStringLiteral(\"Ctrl+K to search, on this computer\");\n"
            "auto c = QStringLiteral(\"Macro\") + QStringLiteral(\"machine\") + QStringLiteral(\"other windows\");\n"
            "int d = 3'000; char e = '\"'; auto f = \"PCM audio\";\n"
        )
        code, err = run_check({"b/fine.cpp": text})
        self.assertEqual(code, 0, err)

    def test_listed_texts_pass_and_a_stale_entry_fails(self):
        files = {"c/computers.cpp": 'auto tabs = {"macOS or Linux", "Windows"};\nauto key = R"(\nMac mode\n)";\n'}
        listed = "# platforms to pick from\nsrc/c/computers.cpp: macOS or Linux\nsrc/c/computers.cpp: Windows\n"
        self.assertEqual(run_check(files, listed)[0], 1, "one line of the raw literal is not listed")
        code, err = run_check(files, listed + "src/c/computers.cpp: Mac mode\n")
        self.assertEqual(code, 0, err)
        code, err = run_check(files, listed + "src/c/computers.cpp: Mac mode\nsrc/c/gone.cpp: Windows\n")
        self.assertEqual(code, 1)
        self.assertIn("src/c/gone.cpp: Windows", err)
        # A listed text allows only itself, not another in the same file.
        code, err = run_check({"c/computers.cpp": 'auto a = "Windows"; auto b = "Open on Windows";\n'},
                              "src/c/computers.cpp: Windows\n")
        self.assertEqual(code, 1)
        self.assertIn("Open on Windows", err)

    def test_this_repository_has_none(self):
        done = subprocess.run(["python3", SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
