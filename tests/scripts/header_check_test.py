#!/usr/bin/env python3
"""Runs cmake/header_check.py over small trees and checks the units it writes."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "header_check.py")
COMPILER = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
CLANG = shutil.which("clang++-14") or shutil.which("clang++")

# A stand-in third-party library: big.h brings inner.h and <optional> along.
VENDOR = {
    "vendor/big.h": "#pragma once\n#include <optional>\n#include <vendor/inner.h>\nstruct Big {};\n",
    "vendor/inner.h": "#pragma once\nstruct Inner {};\n",
    "vendor/other.h": "#pragma once\nstruct Other {};\n",
}
TIERS = [["big_other", ["vendor/big.h", "vendor/other.h"]], ["big", ["vendor/big.h"]],
         ["inner", ["vendor/inner.h"]]]


class Tree:
    def __init__(self, headers, vendor_dir=None, compiler=None, deps_cache=None, tiers=None):
        self.root = tempfile.mkdtemp()
        self.deps_cache = deps_cache
        files = {"src/" + k: v for k, v in headers.items()}
        if vendor_dir is None:
            files.update({"third_party/" + k: v for k, v in VENDOR.items()})
            vendor_dir = os.path.join(self.root, "third_party")
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        self.units = os.path.join(self.root, "build", "header_check")
        os.makedirs(self.units)
        with open(os.path.join(self.units, "tiers.json"), "w", encoding="utf-8") as f:
            json.dump(tiers or TIERS, f)
        with open(os.path.join(self.units, "flags.txt"), "w", encoding="utf-8") as f:
            f.write(f"{compiler or COMPILER}\n-std=c++20\n-I{vendor_dir}\n-I{self.root}/src\n")

    def run(self, *extra):
        done = subprocess.run([sys.executable, SCRIPT, "--source-dir", self.root, "--unit-dir", self.units,
                               "--roots", "src", "--tiers", os.path.join(self.units, "tiers.json"),
                               "--tier-dir", os.path.join(self.units, "pch"),
                               "--flags", os.path.join(self.units, "flags.txt"), *extra]
                              + (["--deps-cache-dir", self.deps_cache] if self.deps_cache else []),
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(done.stderr)

    def own_unit(self, header):
        with open(os.path.join(self.units, "src", header + ".cpp"), encoding="utf-8") as f:
            return f.read()

    def unit(self, header):
        """The unit that checks the header: its own, or that of the chain it is checked in."""
        text = self.own_unit(header)
        if " is checked in the unit of " in text:
            return self.own_unit(text.split(" is checked in the unit of ")[1].strip())
        return text

    def tier(self, header):
        first = self.unit(header).splitlines()[0]
        return os.path.basename(first.split('"')[1])[:-2] if "/pch/" in first else None

    def close(self):
        shutil.rmtree(self.root)


@unittest.skipUnless(COMPILER, "no C++ compiler")
class HeaderCheckTest(unittest.TestCase):
    def test_tier_is_what_the_header_brings_in_full(self):
        tree = Tree({
            "a/direct.h": "#pragma once\n#include <vendor/big.h>\n",
            "a/both.h": "#pragma once\n#include <vendor/other.h>\n#include \"a/direct.h\"\n",
            "a/through.h": "#pragma once\n#include \"a/direct.h\"\n",
            "a/sibling.h": "#pragma once\n#include \"direct.h\"\n",
            "a/inner_only.h": "#pragma once\n#include <vendor/inner.h>\n",
            "a/conditional.h": "#pragma once\n#ifdef WITH_BIG\n#include <vendor/big.h>\n#endif\n",
            "a/through_conditional.h": "#pragma once\n#include \"a/conditional.h\"\n",
            "a/commented.h": "#pragma once\n// #include <vendor/big.h>\nBig* leans();\n",
            "a/nothing.h": "#pragma once\nBig* leans();\n",
            "a/unknown.h": "#pragma once\n#include <vendor/missing.h>\n",
        })
        try:
            tree.run()
            cases = [
                ("a/direct.h", "big"),
                ("a/both.h", "big_other"),
                ("a/through.h", "big"),          # through a project header
                ("a/sibling.h", "big"),          # a quoted include beside the header
                ("a/inner_only.h", "inner"),     # never more than it includes
                ("a/conditional.h", None),       # an include that may not happen brings nothing
                ("a/through_conditional.h", None),
                ("a/commented.h", None),
                ("a/nothing.h", None),
                ("a/unknown.h", None),
            ]
            for header, tier in cases:
                with self.subTest(header):
                    self.assertEqual(tree.tier(header), tier)
                    self.assertIn(f'#include "{header}"', tree.unit(header).splitlines())
            # The tier's own header lies where the unit's relative include points.
            unit_dir = os.path.join(tree.units, "src", "a")
            first = tree.unit("a/both.h").splitlines()[0].split('"')[1]
            self.assertEqual(os.path.normpath(os.path.join(unit_dir, first)),
                             os.path.join(tree.units, "pch", "big_other.h"))
        finally:
            tree.close()

    def test_the_tier_that_brings_the_most_is_taken_whatever_the_order(self):
        # Listed smallest first, a first-match choice would give every header the smallest tier
        # that fits and parse the rest of what it brings again.
        tree = Tree({
            "a/direct.h": "#pragma once\n#include <vendor/big.h>\n",
            "a/both.h": "#pragma once\n#include <vendor/other.h>\n#include <vendor/big.h>\n",
            "a/inner_only.h": "#pragma once\n#include <vendor/inner.h>\n",
        }, tiers=list(reversed(TIERS)))
        try:
            tree.run()
            for header, tier in [("a/direct.h", "big"), ("a/both.h", "big_other"),
                                 ("a/inner_only.h", "inner")]:
                with self.subTest(header):
                    self.assertEqual(tree.tier(header), tier)
        finally:
            tree.close()

    def test_standard_names_need_their_header_from_the_project(self):
        tree = Tree({
            "s/via_vendor.h": "#pragma once\n#include <vendor/big.h>\nstd::optional<int> f();\n",
            "s/own.h": "#pragma once\n#include <optional>\nstd::optional<int> f();\n",
            "s/via_project.h": "#pragma once\n#include \"s/own.h\"\nstd::optional<int> g();\n",
            "s/in_text.h": "#pragma once\n// std::optional and std::vector\nconst char* t = \"std::map\";\n",
            "s/string_view.h": "#pragma once\n#include <string>\nstd::string_view v();\n",
            "s/two.h": "#pragma once\n#include <QString>\nstd::shared_ptr<int> p();\nstd::vector<int> v();\n",
            "s/chrono.h": "#pragma once\n#include <chrono>\nstd::chrono::milliseconds d();\n",
        })
        try:
            tree.run()
            cases = [
                ("s/via_vendor.h", ["std::optional but includes no <optional>"]),
                ("s/own.h", []),
                ("s/via_project.h", []),
                ("s/in_text.h", []),
                ("s/string_view.h", []),
                ("s/two.h", ["std::shared_ptr but includes no <memory>", "std::vector but includes no <vector>"]),
                ("s/chrono.h", []),
            ]
            for header, wanted in cases:
                with self.subTest(header):
                    errors = [l for l in tree.unit(header).splitlines() if l.startswith("#error")]
                    self.assertEqual(len(errors), len(wanted), errors)
                    for error, text in zip(errors, wanted):
                        self.assertIn(header, error)
                        self.assertIn(text, error)
        finally:
            tree.close()

    def test_a_header_without_an_include_guard_fails(self):
        tree = Tree({
            "g/bare.h": "struct Bare {};\n",
            "g/late.h": "struct Before {};\n#pragma once\n",
            "g/mismatched.h": "#ifndef G_ONE_H\n#define G_TWO_H\nstruct M {};\n#endif\n",
            "g/once.h": "// comment first\n#pragma once\nstruct Once {};\n",
            "g/ifndef.h": "#ifndef G_IFNDEF_H\n#define G_IFNDEF_H\nstruct I {};\n#endif\n",
        })
        try:
            tree.run()
            for header, fails in [("g/bare.h", True), ("g/late.h", True), ("g/mismatched.h", True),
                                  ("g/once.h", False), ("g/ifndef.h", False)]:
                with self.subTest(header):
                    errors = [l for l in tree.unit(header).splitlines() if "has no include guard" in l]
                    self.assertEqual(len(errors), 1 if fails else 0, tree.unit(header))
        finally:
            tree.close()

    def test_units_are_rewritten_only_when_their_text_changes(self):
        tree = Tree({"a/one.h": "#pragma once\n#include <vendor/big.h>\n",
                     "a/two.h": "#pragma once\n#include <vendor/big.h>\n"})
        try:
            tree.run()
            one = os.path.join(tree.units, "src", "a", "one.h.cpp")
            two = os.path.join(tree.units, "src", "a", "two.h.cpp")
            os.utime(one, (1, 1))
            os.utime(two, (1, 1))
            with open(os.path.join(tree.root, "src", "a", "two.h"), "w", encoding="utf-8") as f:
                f.write("#pragma once\n#include <vendor/inner.h>\n")
            tree.run()
            self.assertEqual(os.stat(one).st_mtime, 1)
            self.assertNotEqual(os.stat(two).st_mtime, 1)
            self.assertEqual(tree.tier("a/two.h"), "inner")
        finally:
            tree.close()

    def test_a_changed_third_party_header_is_asked_again(self):
        tree = Tree({"a/other.h": "#pragma once\n#include <vendor/other.h>\n"})
        try:
            tree.run()
            self.assertIsNone(tree.tier("a/other.h"))
            # An upgrade: other.h now brings inner.h along.
            with open(os.path.join(tree.root, "third_party", "vendor", "other.h"), "w", encoding="utf-8") as f:
                f.write("#pragma once\n#include <vendor/inner.h>\nstruct Other {};\n")
            tree.run()
            self.assertEqual(tree.tier("a/other.h"), "inner")
        finally:
            tree.close()

    def test_clang_units_name_their_tier_in_a_flags_file(self):
        tree = Tree({"a/direct.h": "#pragma once\n#include <vendor/big.h>\n",
                     "a/nothing.h": "#pragma once\nstruct Alone {};\n"})
        try:
            tree.run("--clang-tier-objects", "objs/pch")
            flags = {}
            for header in ("a/direct.h", "a/nothing.h"):
                with open(os.path.join(tree.units, "src", header + ".cpp.flags"), encoding="utf-8") as f:
                    flags[header] = f.read().split()
            self.assertEqual(flags["a/direct.h"], ["-include-pch", "objs/pch/big.pch.cpp.o"])
            self.assertEqual(flags["a/nothing.h"], [])
        finally:
            tree.close()

    @unittest.skipUnless(CLANG, "no clang")
    def test_clang_loads_the_tier_from_the_flags_file(self):
        tree = Tree({"a/direct.h": "#pragma once\n#include <vendor/big.h>\nBig make();\n"})
        try:
            tree.run("--clang-tier-objects", "objs")
            build = os.path.join(tree.root, "build")
            pch_dir = os.path.join(tree.units, "pch")
            # The tier's header and its precompiled twin, as the build writes them.
            os.makedirs(pch_dir)
            for name in ("big.h", "big.pch.cpp"):
                with open(os.path.join(pch_dir, name), "w", encoding="utf-8") as f:
                    f.write("#include <vendor/big.h>\n")
            os.makedirs(os.path.join(build, "objs"))
            common = [CLANG, "-std=c++20", "-I" + os.path.join(tree.root, "third_party"),
                      "-I" + os.path.join(tree.root, "src")]
            subprocess.run(common + ["-Xclang", "-fno-pch-timestamp", "-x", "c++-header", "-c",
                                     os.path.join(pch_dir, "big.pch.cpp"), "-o", "objs/big.pch.cpp.o"],
                           cwd=build, check=True)
            unit = os.path.join(tree.units, "src", "a", "direct.h.cpp")
            subprocess.run(common + ["@" + unit + ".flags", "-c", unit, "-o", "unit.o", "-MD", "-MF", "unit.d"],
                           cwd=build, check=True)
            # A unit that loaded the precompiled tier lists the tier's source among its inputs.
            with open(os.path.join(build, "unit.d"), encoding="utf-8") as f:
                self.assertIn("big.pch.cpp", f.read())
        finally:
            tree.close()

    def test_a_chain_of_includes_is_checked_in_its_top_unit_from_the_bottom_up(self):
        tree = Tree({
            "a/low.h": "#pragma once\n#include <vendor/big.h>\nBig low();\n",
            "a/mid.h": "#pragma once\n#include \"a/low.h\"\nBig mid();\n",
            "a/top.h": "#pragma once\n#include \"a/mid.h\"\nBig top();\n",
            # Brings only part of the tier of what includes it: checked on its own.
            "a/part.h": "#pragma once\n#include <vendor/big.h>\n",
            "a/over_part.h": "#pragma once\n#include <vendor/other.h>\n#include \"a/part.h\"\n",
            # Included by the top, but brings less than the top's tier: checked on its own.
            "a/bare.h": "#pragma once\nstruct Bare {};\n",
            "a/top_bare.h": "#pragma once\n#include <vendor/big.h>\n#include \"a/bare.h\"\n",
            # No include guard: never included twice in one unit.
            "a/unguarded.h": "#include <vendor/big.h>\nBig unguarded();\n",
            "a/over_unguarded.h": "#pragma once\n#include \"a/unguarded.h\"\n",
            # An include that may not happen chains nothing.
            "a/maybe.h": "#pragma once\n#ifdef X\n#include \"a/low.h\"\n#endif\n#include <vendor/big.h>\n",
        })
        try:
            tree.run("--clang-tier-objects", "objs")
            self.assertEqual(tree.own_unit("a/top.h").splitlines()[1:],
                             ['#include "a/low.h"', '#include "a/mid.h"', '#include "a/top.h"'])
            self.assertEqual(tree.tier("a/top.h"), "big")
            for lower in ("a/low.h", "a/mid.h"):
                with self.subTest(lower):
                    self.assertEqual(tree.own_unit(lower), f"// {lower} is checked in the unit of a/top.h\n")
                    with open(os.path.join(tree.units, "src", lower + ".cpp.flags"), encoding="utf-8") as f:
                        self.assertEqual(f.read().split(), [])
            for alone in ("a/bare.h", "a/unguarded.h", "a/maybe.h", "a/part.h"):
                with self.subTest(alone):
                    self.assertEqual(tree.unit(alone), tree.own_unit(alone))
                    self.assertIn(f'#include "{alone}"', tree.own_unit(alone).splitlines())
            self.assertEqual(tree.own_unit("a/bare.h").splitlines(), ['#include "a/bare.h"'])
        finally:
            tree.close()

    @unittest.skipUnless(COMPILER, "no C++ compiler")
    def test_a_header_that_leans_on_its_includer_still_fails_in_a_chain(self):
        tree = Tree({
            "a/big.h": "#pragma once\nstruct Big {};\n",
            # Uses Big from what top.h included before it.
            "a/leans.h": "#pragma once\nstruct Leans { Big big; };\n",
            "a/top.h": "#pragma once\n#include \"a/big.h\"\n#include \"a/leans.h\"\n",
        })
        try:
            tree.run()
            unit = [u for u in ("a/big.h", "a/leans.h", "a/top.h") if tree.own_unit(u) == tree.unit("a/leans.h")][0]
            done = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only",
                                   "-I" + os.path.join(tree.root, "src"),
                                   os.path.join(tree.units, "src", unit + ".cpp")], capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("leans.h", done.stderr)
        finally:
            tree.close()

    def test_clones_share_what_the_compiler_said_of_third_party_headers(self):
        shared = tempfile.mkdtemp()
        try:
            vendor = os.path.join(shared, "vendor_root")
            for path, text in VENDOR.items():
                os.makedirs(os.path.dirname(os.path.join(vendor, path)), exist_ok=True)
                with open(os.path.join(vendor, path), "w", encoding="utf-8") as f:
                    f.write(text)
            asked = os.path.join(shared, "asked.txt")
            counting = os.path.join(shared, "cxx")
            with open(counting, "w", encoding="utf-8") as f:
                f.write(f"#!/bin/sh\necho x >> '{asked}'\nexec '{COMPILER}' \"$@\"\n")
            os.chmod(counting, 0o755)
            cache = os.path.join(shared, "deps")
            headers = {"a/direct.h": "#pragma once\n#include <vendor/big.h>\n",
                       "a/own.h": "#pragma once\n#include <a/direct.h>\n"}
            first = Tree(headers, vendor, counting, cache)
            second = Tree(headers, vendor, counting, cache)
            try:
                first.run()
                with open(asked, encoding="utf-8") as f:
                    asked_first = len(f.read().splitlines())
                self.assertGreater(asked_first, 0)
                second.run()
                with open(asked, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                self.assertEqual(len(lines), asked_first, "the second clone asks nothing again")
                self.assertEqual(second.tier("a/direct.h"), "big")
                self.assertEqual(second.tier("a/own.h"), "big")
            finally:
                first.close()
                second.close()
        finally:
            shutil.rmtree(shared)


if __name__ == "__main__":
    unittest.main()
