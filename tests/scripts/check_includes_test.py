#!/usr/bin/env python3
"""Runs scripts/check-includes over small source trees and checks what it reports."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")


def run_check(files, *args):
    """files: {path under src: [included paths]}; returns (exit code, stdout, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                for included in includes:
                    f.write(f'#include "{included}"\n')
                f.write("#include <QString>\n")
        done = subprocess.run([sys.executable, SCRIPT, "--src", root, *args], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


class CheckIncludesTest(unittest.TestCase):
    def test_findings(self):
        cases = [
            ("downward and sideways without a cycle",
             {"services/chat/a.cpp": ["services/backend/b.h", "utils/json/json.h"],
              "services/backend/b.h": ["utils/json/json.h"],
              "utils/json/json.h": [],
              "widgets/menus/m.cpp": ["widgets/ui/button.h", "widgets/common/overlay.h"],
              "widgets/common/overlay.h": ["widgets/ui/button.h"],
              "widgets/ui/button.h": [],
              "widgets/ui/button.cpp": ["widgets/ui/button.h", "moc_button.cpp"]},
             0, []),
            ("a lower layer includes a higher one",
             {"services/chat/a.cpp": ["widgets/ui/button.h"], "widgets/ui/button.h": []},
             1, ["upward include services/chat -> widgets/ui", "services/chat/a.cpp includes widgets/ui/button.h"]),
            ("two folders of one layer include each other through a third",
             {"services/api/a.cpp": ["services/auth/b.h"],
              "services/auth/b.h": ["services/backend/c.h"],
              "services/backend/c.h": ["services/api/a.h"],
              "services/api/a.h": []},
             1, ["cycle between services/api, services/auth, services/backend:",
                 "services/backend -> services/api: services/backend/c.h includes services/api/a.h"]),
            ("a layer's root files and one of its folders",
             {"platform/host.cpp": ["platform/linux/l.h"], "platform/linux/l.h": ["platform/host.h"],
              "platform/host.h": []},
             1, ["cycle between platform, platform/linux:"]),
            ("the controls kit includes a feature folder",
             {"widgets/ui/chip.cpp": ["widgets/people/avatar.h"], "widgets/people/avatar.h": []},
             1, ["controls kit includes a feature folder widgets/ui -> widgets/people"]),
            ("a folder outside the known layers",
             {"extras/x.cpp": ["utils/json/json.h"], "utils/json/json.h": []},
             1, ["unknown layer src/extras"]),
        ]
        for name, files, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files)
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)

    def test_list_prints_each_folder_edge_with_its_include_count(self):
        code, out, _err = run_check({
            "screens/chat/a.cpp": ["widgets/ui/b.h", "widgets/ui/c.h", "screens/chat/a.h"],
            "screens/chat/a.h": [],
            "widgets/ui/b.h": ["core/theme/t.h"],
            "widgets/ui/c.h": [],
            "core/theme/t.h": [],
        }, "--list")
        self.assertEqual(code, 0)
        self.assertEqual(out.splitlines(), ["screens/chat -> widgets/ui (2)", "widgets/ui -> core/theme (1)"])

    def test_the_repository_passes(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
