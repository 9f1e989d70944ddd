#!/usr/bin/env python3
"""scripts/check-alone over a small build folder: a file that uses a precompiled project header's
name without including it fails, with clang's and GCC's precompiled-header flags alike."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

CHECK_ALONE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                           "check-alone")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def compilers():
    found = []
    if shutil.which("clang++-14"):
        found.append(("clang", "clang++-14"))
    if shutil.which("g++"):
        found.append(("gcc", "g++"))
    return found


class CheckAloneTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp, True)
        src = os.path.join(self.tmp, "src")
        write(os.path.join(src, "proj/record.h"), "#pragma once\nstruct Record { int id = 0; };\n")
        write(os.path.join(src, "proj/other.h"), "#pragma once\nstruct Other { int n = 0; };\n")
        # Uses Record without including it; Other comes from the third-party part of the header.
        write(os.path.join(src, "proj/leans.cpp"), "int leans() { Record r; Other o; return r.id + o.n; }\n")
        write(os.path.join(src, "proj/includes.cpp"),
              "#include \"proj/record.h\"\nint includes() { Record r; Other o; return r.id + o.n; }\n")
        self.src = src

    def configure(self, kind, cxx, listed):
        build = os.path.join(self.tmp, "build-" + kind)
        hxx = os.path.join(build, "pch/cmake_pch.hxx")
        write(hxx, "#include <proj/other.h>\n#include <proj/record.h>\n")
        write(os.path.join(build, "tolvik_pch_project_headers.txt"), "\n".join(listed) + "\n")
        base = [cxx, "-std=c++20", "-I" + self.src, "-Winvalid-pch"]
        if kind == "clang":
            pch = hxx + ".pch"
            subprocess.run(base + ["-x", "c++-header", hxx, "-o", pch], check=True)
            flags = ["-Xclang", "-include-pch", "-Xclang", pch, "-Xclang", "-include", "-Xclang", hxx]
        else:
            subprocess.run(base + ["-x", "c++-header", hxx, "-o", hxx + ".gch"], check=True)
            flags = ["-include", hxx]
        batch = os.path.join(build, "unity/lib/unity_0123456789.cpp")
        write(batch, "".join(f"#include \"{os.path.relpath(os.path.join(self.src, 'proj', f), os.path.dirname(batch))}\"\n"
                             for f in ("includes.cpp", "leans.cpp")))
        command = base + flags + ["-o", "unit.o", "-c", batch]
        write(os.path.join(build, "compile_commands.json"),
              json.dumps([{"directory": build, "command": " ".join(command), "file": batch}]))
        return build

    def check(self, build, *files):
        env = dict(os.environ, TOLVIK_BUILD_DIR=build)
        paths = [os.path.join(self.src, "proj", f) for f in files]
        return subprocess.run([CHECK_ALONE] + paths, env=env, capture_output=True, text=True)

    def test_precompiled_project_header_must_be_included(self):
        if not compilers():
            self.skipTest("no compiler")
        for kind, cxx in compilers():
            with self.subTest(kind):
                build = self.configure(kind, cxx, ["<proj/record.h>"])
                leans = self.check(build, "leans.cpp")
                self.assertEqual(leans.returncode, 1, leans.stdout + leans.stderr)
                self.assertIn("FAIL", leans.stdout)
                self.assertIn("Record", leans.stdout)
                includes = self.check(build, "includes.cpp")
                self.assertEqual(includes.returncode, 0, includes.stdout + includes.stderr)
                self.assertIn("0 failing alone", includes.stdout)

    def test_unlisted_headers_still_come_from_the_precompiled_header(self):
        # Only the listed project headers are taken out; without a list the batch's header is whole.
        if not compilers():
            self.skipTest("no compiler")
        for kind, cxx in compilers():
            with self.subTest(kind):
                build = self.configure(kind, cxx, [])
                leans = self.check(build, "leans.cpp")
                self.assertEqual(leans.returncode, 0, leans.stdout + leans.stderr)


if __name__ == "__main__":
    unittest.main()
