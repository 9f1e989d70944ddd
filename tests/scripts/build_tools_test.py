#!/usr/bin/env python3
"""The build's code-generator and compiler wrappers: cmake/moc_cache.py, cmake/rcc_stable.sh,
cmake/compile_launcher.sh and cmake/pch_sum.py, each over two clones of one small tree."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

CMAKE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake")
MOC_CACHE = os.path.join(CMAKE_DIR, "moc_cache.py")
RCC_STABLE = os.path.join(CMAKE_DIR, "rcc_stable.sh")
LAUNCHER = os.path.join(CMAKE_DIR, "compile_launcher.sh")
RCC = "/usr/lib/qt6/libexec/rcc"

# A stand-in moc: writes an output naming its input by the path it was given, and a dep file
# listing the input, the project header it includes and a file outside the tree; it counts runs.
FAKE_MOC = textwrap.dedent("""\
    import os, sys
    args = sys.argv[1:]
    out = args[args.index("-o") + 1]
    src = args[-1]
    with open(os.environ["FAKE_MOC_RUNS"], "a") as f:
        f.write(src + "\\n")
    if os.environ.get("FAKE_MOC_FAIL"):
        sys.exit(3)
    extra = os.environ["FAKE_MOC_EXTRA"]
    inc = os.path.join(os.path.dirname(src), "base.h")
    with open(out, "w") as f:
        f.write("// moc of " + src + "\\n" + open(src).read())
    if "--output-dep-file" in args:
        with open(out + ".d", "w") as f:
            f.write(out + ": " + src + " \\\\\\n  " + inc + " \\\\\\n  " + extra + "\\n")
    """)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class MocCacheTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.moc = os.path.join(self.tmp, "fake_moc.py")
        write(self.moc, FAKE_MOC)
        # A Python moc needs its interpreter, so a small launcher stands in for the binary.
        self.launcher = os.path.join(self.tmp, "moc")
        write(self.launcher, f"#!/bin/sh\nexec '{sys.executable}' '{self.moc}' \"$@\"\n")
        os.chmod(self.launcher, 0o755)
        self.runs = os.path.join(self.tmp, "runs.txt")
        write(self.runs, "")
        self.extra = os.path.join(self.tmp, "system", "qobject.h")
        write(self.extra, "// Qt\n")
        self.env = dict(os.environ, FAKE_MOC_RUNS=self.runs, FAKE_MOC_EXTRA=self.extra,
                        TOLVIK_MOC_CACHE_DIR=os.path.join(self.tmp, "cache"))
        self.env.pop("TOLVIK_MOC_CACHE", None)
        self.env.pop("FAKE_MOC_FAIL", None)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def clone(self, name):
        root = os.path.join(self.tmp, name)
        write(os.path.join(root, "src", "widget.h"), "class Widget { Q_OBJECT };\n")
        write(os.path.join(root, "src", "base.h"), "// base\n")
        os.makedirs(os.path.join(root, "build", "gen"), exist_ok=True)
        return root

    def moc_run(self, root, env=None, build=None):
        build = build or os.path.join(root, "build")
        os.makedirs(os.path.join(build, "gen"), exist_ok=True)
        out = os.path.join(build, "gen", "moc_widget.cpp")
        code = subprocess.run([sys.executable, MOC_CACHE, self.launcher, root, build,
                               "-DQT_CORE_LIB", "-I" + os.path.join(root, "src"), "--output-dep-file",
                               "-o", out, os.path.join(root, "src", "widget.h")],
                              env=env or self.env).returncode
        return code, out

    def run_count(self):
        return len(read(self.runs).splitlines())

    def test_a_second_clone_replays_the_first_ones_output_with_its_own_paths(self):
        first, second = self.clone("one"), self.clone("two")
        self.assertEqual(self.moc_run(first)[0], 0)
        code, out = self.moc_run(second)
        self.assertEqual(code, 0)
        self.assertEqual(self.run_count(), 1)
        self.assertIn("// moc of " + os.path.join(second, "src", "widget.h"), read(out))
        self.assertNotIn(first, read(out))
        deps = read(out + ".d")
        self.assertIn(os.path.join(second, "src", "base.h"), deps)
        self.assertIn(self.extra, deps)
        self.assertNotIn(first, deps)

    def test_a_build_folder_elsewhere_against_its_sources_runs_moc_again(self):
        # moc writes includes relative to its output: "../../one/src/widget.h" from a folder beside
        # the tree would name another clone's file if replayed into an in-tree build.
        first, second = self.clone("one"), self.clone("two")
        self.assertEqual(self.moc_run(first, build=os.path.join(self.tmp, "one-release"))[0], 0)
        code, _ = self.moc_run(second)
        self.assertEqual(code, 0)
        self.assertEqual(self.run_count(), 2)

    def test_any_file_moc_read_that_changed_runs_moc_again(self):
        cases = [
            ("the input", lambda root: write(os.path.join(root, "src", "widget.h"), "class W { Q_OBJECT };\n")),
            ("a project header it includes", lambda root: write(os.path.join(root, "src", "base.h"), "// b2\n")),
            ("a file outside the tree", lambda root: write(self.extra, "// Qt, upgraded\n")),
        ]
        for name, change in cases:
            with self.subTest(name):
                root = self.clone("c-" + name.replace(" ", "-"))
                self.moc_run(root)
                before = self.run_count()
                change(root)
                code, out = self.moc_run(root)
                self.assertEqual(code, 0)
                self.assertEqual(self.run_count(), before + 1)
                self.moc_run(root)
                self.assertEqual(self.run_count(), before + 1, "the new state is cached too")

    def test_a_failing_moc_fails_the_step_and_stores_nothing(self):
        root = self.clone("fail")
        env = dict(self.env, FAKE_MOC_FAIL="1")
        self.assertEqual(self.moc_run(root, env)[0], 3)
        self.assertEqual(self.moc_run(root)[0], 0)
        self.assertEqual(self.run_count(), 2)

    def test_turned_off_it_always_runs_moc(self):
        root = self.clone("off")
        env = dict(self.env, TOLVIK_MOC_CACHE="0")
        self.moc_run(root, env)
        self.moc_run(root, env)
        self.assertEqual(self.run_count(), 2)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "cache")))


@unittest.skipUnless(os.path.exists(RCC), "Qt's rcc is not installed")
class RccStableTest(unittest.TestCase):
    def test_two_clones_generate_the_same_resource_unit(self):
        tmp = tempfile.mkdtemp()
        try:
            outputs = []
            for name in ("one", "two-longer"):
                root = os.path.join(tmp, name)
                build = os.path.join(root, "build")
                # Several files, one under the source folder: rcc indents the comments naming
                # later files deeper than the first.
                files = [os.path.join(build, "assets", f"greeting{i}.txt") for i in range(3)]
                files.append(os.path.join(root, "data", "farewell.txt"))
                for i, path in enumerate(files):
                    write(path, "hello %d\n" % i)
                    os.utime(path, (1000 + len(name) + i,) * 2)
                entries = "".join(f'<file alias="{os.path.basename(p)}">{p}</file>' for p in files)
                write(os.path.join(build, "res.qrc"),
                      f'<RCC><qresource prefix="/">{entries}</qresource></RCC>\n')
                out = os.path.join(build, "qrc_res.cpp")
                done = subprocess.run(["/bin/sh", RCC_STABLE, RCC, root, build, "--name", "res",
                                       "--output", out, os.path.join(build, "res.qrc")],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                outputs.append(read(out))
            self.assertEqual(outputs[0], outputs[1])
            for i in range(3):
                self.assertIn("// <build>/assets/greeting%d.txt" % i, outputs[0])
            self.assertIn("// <source>/data/farewell.txt", outputs[0])
            self.assertNotIn(tmp, outputs[0])
        finally:
            shutil.rmtree(tmp)


# A stand-in compiler for the launcher: fails if its output is already there (the launcher must
# remove an old precompiled header first), writes the output and a dep file naming its input.
FAKE_CC = textwrap.dedent("""\
    #!/bin/sh
    out= dep= src=
    while [ $# -gt 0 ]; do
      case $1 in
        -o) out=$2; shift ;;
        -MF) dep=$2; shift ;;
        -c) src=$2; shift ;;
      esac
      shift
    done
    [ -e "$out" ] && { echo "stale output seen" >&2; exit 9; }
    cat "$src" > "$out"; echo "$$" >> "$out"
    [ -n "$dep" ] && echo "$out: $src" > "$dep"
    exit 0
    """)


class CompileLauncherTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.cc = os.path.join(self.tmp, "bin", "cc")
        write(self.cc, FAKE_CC)
        os.chmod(self.cc, 0o755)
        # The launcher's first word is ccache; `env` runs the compiler the same way.
        self.ccache = shutil.which("env")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def compile(self, root, out, src_text):
        src = os.path.join(root, "pch.hxx.cxx")
        write(src, src_text)
        env = dict(os.environ, CCACHE_BASEDIR=root, TOLVIK_PCH_PYTHON=sys.executable)
        done = subprocess.run(["/bin/sh", LAUNCHER, self.ccache, self.cc, "-x", "c++-header", "-MD",
                               "-MF", out + ".d", "-o", out, "-c", src],
                              cwd=root, env=env, capture_output=True, text=True)
        return done

    def test_a_precompiled_header_gets_a_sum_of_its_inputs_the_same_in_every_clone(self):
        for header in ("pch.hxx.gch", "cmake_pch.hxx.pch"):  # GCC's and clang's
            with self.subTest(header=header):
                sums = []
                for name in ("one", "two"):
                    root = os.path.join(self.tmp, header, name)
                    out = os.path.join(root, header)
                    write(out, "old header\n")
                    write(out + ".sum", "stale\n")
                    done = self.compile(root, out, "#include <vector>\n")
                    self.assertEqual(done.returncode, 0, done.stderr)
                    sums.append(read(out + ".sum"))
                self.assertEqual(sums[0], sums[1], "the header's bytes differ (the pid), the sums must not")
                self.assertNotEqual(read(os.path.join(self.tmp, header, "one", header)),
                                    read(os.path.join(self.tmp, header, "two", header)))
                root = os.path.join(self.tmp, header, "one")
                out = os.path.join(root, header)
                self.compile(root, out, "#include <map>\n")
                self.assertNotEqual(read(out + ".sum"), sums[0], "changed inputs change the sum")

    def test_other_units_and_failures_get_no_sum(self):
        root = os.path.join(self.tmp, "plain")
        obj = os.path.join(root, "unit.o")
        done = self.compile(root, obj, "int x;\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.exists(obj + ".sum"))
        # A compile that fails leaves neither the old header nor a sum that would vouch for it.
        out = os.path.join(root, "fail.gch")
        write(out + ".sum", "stale\n")
        write(self.cc, "#!/bin/sh\nexit 4\n")
        self.assertEqual(self.compile(root, out, "x\n").returncode, 4)
        self.assertFalse(os.path.exists(out + ".sum"))


CLANG = shutil.which("clang++-14")
CCACHE = shutil.which("ccache")


@unittest.skipUnless(CLANG and CCACHE and shutil.which("ninja"), "needs clang++-14, ccache and ninja")
class ClangPrecompiledHeaderAcrossClonesTest(unittest.TestCase):
    """A small tree built with the project's own options (cmake/ copied in), in two clones sharing
    one compiler cache: the second is built after the first is gone."""

    PROJECT = textwrap.dedent("""\
        cmake_minimum_required(VERSION 3.25)
        project(pchclones LANGUAGES CXX)
        set(CMAKE_CXX_STANDARD 20)
        include(cmake/TolvikOptions.cmake)
        add_library(pchclones STATIC a.cpp b.cpp)
        target_include_directories(pchclones PRIVATE inc)
        target_precompile_headers(pchclones PRIVATE <vector> <string> <part.h>)
        """)

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.env = dict(os.environ, CXX=CLANG, CCACHE_DIR=os.path.join(self.tmp, "ccache"))
        self.env.pop("CCACHE_DISABLE", None)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def clone(self, name, b_text="std::string b() { return std::string(3, 'b'); }\n"):
        root = os.path.join(self.tmp, name)
        shutil.copytree(CMAKE_DIR, os.path.join(root, "cmake"))
        write(os.path.join(root, "CMakeLists.txt"), self.PROJECT)
        # A project header in the precompiled header that units also include by name.
        write(os.path.join(root, "inc", "part.h"), "#pragma once\nstruct Part { int v = 1; };\n")
        write(os.path.join(root, "a.cpp"),
              "#include \"part.h\"\nint a() { std::vector<Part> v(2); return int(v.size()); }\n")
        write(os.path.join(root, "b.cpp"), "#include \"part.h\"\n" + b_text)
        return root

    def build(self, root):
        for command in (["cmake", "-S", root, "-B", os.path.join(root, "build"), "-G", "Ninja"],
                        ["cmake", "--build", os.path.join(root, "build")]):
            done = subprocess.run(command, env=self.env, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def stats(self):
        done = subprocess.run([CCACHE, "--print-stats"], env=self.env, capture_output=True,
                              text=True, check=True)
        fields = dict(line.split("\t", 1) for line in done.stdout.splitlines() if "\t" in line)
        hits = int(fields.get("direct_cache_hit", 0)) + int(fields.get("preprocessed_cache_hit", 0))
        return hits, int(fields.get("cache_miss", 0))

    def test_a_clone_builds_from_another_clones_units_after_that_clone_is_gone(self):
        one = self.clone("one")
        self.build(one)
        self.assertEqual(self.stats(), (0, 2))
        shutil.rmtree(one)
        subprocess.run([CCACHE, "-z"], env=self.env, capture_output=True, check=True)
        # The second clone has one unit of its own, compiled against its own header.
        two = self.clone("two", b_text="std::string b() { return std::string(4, 'b'); }\n")
        self.build(two)
        hits, misses = self.stats()
        # The header is compiled here without the cache, so it counts as neither.
        self.assertEqual((hits, misses), (1, 1), "the unchanged unit comes from the cache")


if __name__ == "__main__":
    unittest.main()
