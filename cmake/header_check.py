#!/usr/bin/env python3
"""Writes the header check's units, one per project header.

Each unit includes its header alone, or a chain of headers each of which the next includes, bottom
first (the lower units then only say where they are checked): each header sees before it only
headers it includes itself. Where every header of a precompiled tier is already among what the
header includes (itself, through project headers, or inside those third-party headers), the unit
first includes that tier, whose precompiled form spares parsing Qt and the other third-party
headers again: the header sees nothing it would not see on its own. A tier holds project headers
only where hundreds of headers include them; a header never takes a tier that holds itself, so a
header that leans on another one's includes still fails.

Third-party headers also bring most of the standard library along, so a header can use
std::optional with only <QString> included. The unit of a header that names a standard library
type or function without including its standard header (itself or through project headers)
gets an #error saying which, and so does that of a header without an include guard.

Units are rewritten only when their text changes, so the build recompiles only those.
"""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]')
DIRECTIVE_RE = re.compile(r'^[ \t]*#[ \t]*(\w+)')
STD_NAME_RE = re.compile(r'\bstd::(\w+)')
# Comments, string and character literals (raw strings are rare in headers and only shield text).
STRIP_RE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)

STD_HEADERS = {
    "algorithm", "any", "array", "atomic", "bit", "bitset", "cassert", "cctype", "cerrno",
    "cfloat", "charconv", "chrono", "cinttypes", "climits", "cmath", "compare", "concepts",
    "condition_variable", "coroutine", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio",
    "cstdlib", "cstring", "ctime", "cwchar", "deque", "exception", "execution", "expected",
    "filesystem", "format", "forward_list", "fstream", "functional", "future", "initializer_list",
    "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "limits", "list", "locale",
    "map", "memory", "memory_resource", "mutex", "new", "numbers", "numeric", "optional",
    "ostream", "queue", "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore",
    "set", "shared_mutex", "source_location", "span", "sstream", "stack", "stdexcept",
    "stop_token", "streambuf", "string", "string_view", "system_error", "thread", "tuple",
    "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility",
    "valarray", "variant", "vector", "version",
}

# Standard names and the headers that declare them. Only names with a clear home are checked;
# helpers that half the library declares (std::move, std::size_t, std::swap) are left alone.
_HOMES = {
    "optional": ("optional", "nullopt", "nullopt_t", "make_optional", "bad_optional_access"),
    "functional": ("function", "bind_front", "reference_wrapper", "invoke", "hash"),
    "memory": ("unique_ptr", "shared_ptr", "weak_ptr", "make_unique", "make_shared",
               "enable_shared_from_this", "static_pointer_cast", "dynamic_pointer_cast"),
    "vector": ("vector",),
    "string": ("string", "to_string", "stoi", "stol", "stoll", "stod", "u16string", "wstring"),
    "string_view": ("string_view", "u16string_view"),
    "map": ("map", "multimap"),
    "set": ("set", "multiset"),
    "unordered_map": ("unordered_map", "unordered_multimap"),
    "unordered_set": ("unordered_set", "unordered_multiset"),
    "deque": ("deque",),
    "list": ("list",),
    "array": ("array",),
    "variant": ("variant", "monostate", "visit", "holds_alternative", "get_if",
                "bad_variant_access"),
    "any": ("any", "any_cast"),
    "tuple": ("tuple", "make_tuple", "tie", "apply", "tuple_size", "tuple_element"),
    "span": ("span",),
    "chrono": ("chrono",),
    "atomic": ("atomic", "atomic_flag"),
    "mutex": ("mutex", "recursive_mutex", "lock_guard", "unique_lock", "scoped_lock",
              "once_flag", "call_once"),
    "exception": ("exception_ptr", "current_exception", "rethrow_exception", "make_exception_ptr"),
    "stdexcept": ("runtime_error", "logic_error", "invalid_argument", "out_of_range",
                  "domain_error", "length_error", "range_error", "overflow_error"),
    "coroutine": ("coroutine_handle", "suspend_always", "suspend_never", "noop_coroutine"),
    "filesystem": ("filesystem",),
    "queue": ("queue", "priority_queue"),
    "stack": ("stack",),
    "bitset": ("bitset",),
    "type_traits": ("is_same_v", "enable_if_t", "decay_t", "remove_cvref_t", "conditional_t",
                    "is_base_of_v", "invoke_result_t", "is_enum_v", "underlying_type_t"),
    "concepts": ("same_as", "convertible_to", "derived_from", "invocable", "integral"),
    "limits": ("numeric_limits",),
    "compare": ("strong_ordering", "weak_ordering", "partial_ordering"),
}
# Headers that also declare a name (by the standard's synopses or in every implementation).
_ALSO = {
    "string": ("string_view",),          # <string> brings std::string_view along
    "hash": ("string", "string_view", "memory", "optional", "variant", "vector", "typeindex"),
    "tie": ("tuple",), "apply": ("tuple",),
    "numeric_limits": ("limits",),
    "invoke": ("functional",),
}
STD_NAMES = {}
for home, names in _HOMES.items():
    for name in names:
        STD_NAMES.setdefault(name, set()).add(home)
for key, extra in _ALSO.items():
    if key in STD_NAMES:
        STD_NAMES[key].update(extra)
# <string> declares std::string_view's type too.
STD_NAMES["string_view"].add("string")
STD_NAMES["u16string_view"].add("string")


class Header:
    __slots__ = ("path", "includes", "std_uses")

    def __init__(self, path, includes, std_uses):
        self.path = path
        self.includes = includes    # [(angle, spelling, conditional)]
        self.std_uses = std_uses    # standard names used


def parse_header(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    includes = []
    depth = 0
    for line in text.splitlines():
        d = DIRECTIVE_RE.match(line)
        if not d:
            continue
        word = d.group(1)
        if word in ("if", "ifdef", "ifndef"):
            depth += 1
        elif word == "endif":
            depth = max(0, depth - 1)
        elif word == "include":
            m = INCLUDE_RE.match(line)
            if m:
                includes.append((m.group(1) == "<", m.group(2), depth > 0))
    code = STRIP_RE.sub(" ", text)
    # Preprocessor lines name headers, not uses.
    code = "\n".join(l for l in code.splitlines() if not l.lstrip().startswith("#"))
    uses = {m.group(1) for m in STD_NAME_RE.finditer(code) if m.group(1) in STD_NAMES}
    return Header(path, includes, uses)


class Tree:
    def __init__(self, roots):
        self.roots = roots
        self.headers = {}

    def header(self, path):
        h = self.headers.get(path)
        if h is None:
            h = self.headers[path] = parse_header(path)
        return h

    def resolve(self, including, angle, spelling):
        """The project header a spelling names, or None."""
        dirs = ([] if angle else [os.path.dirname(including)]) + self.roots
        for d in dirs:
            p = os.path.normpath(os.path.join(d, spelling))
            if os.path.isfile(p) and any(p.startswith(r + os.sep) for r in self.roots):
                return p
        return None

    def direct(self, path):
        """The project headers path includes unconditionally, in its order."""
        out = []
        for angle, spelling, conditional in self.header(path).includes:
            if not conditional:
                target = self.resolve(path, angle, spelling)
                if target is not None and target not in out:
                    out.append(target)
        return out

    def closure(self, path, unconditional):
        """Project headers reachable from path (path included) and the outside spellings
        they include."""
        seen, outside, todo = set(), set(), [path]
        while todo:
            p = todo.pop()
            if p in seen:
                continue
            seen.add(p)
            for angle, spelling, conditional in self.header(p).includes:
                if unconditional and conditional:
                    continue
                target = self.resolve(p, angle, spelling)
                if target is not None:
                    todo.append(target)
                elif angle:
                    outside.add(spelling)
        return seen, outside


class OutsideDeps:
    """Files each third-party spelling brings in, asked of the compiler once and kept with the
    files' sizes and times, so an upgraded library is asked again."""

    def __init__(self, cache_dir, compiler, flags, source_dir):
        self.command = [compiler] + flags
        # The source folder is written as a token, so clones of one tree share what they asked;
        # an answer that names a file inside the tree stays with the tree that asked it.
        self.source_dir = os.path.realpath(source_dir)
        shared = [a.replace(self.source_dir, "@SRC@") for a in self.command]
        self.key = hashlib.sha256("\0".join(shared).encode()).hexdigest()
        self.cache_path = os.path.join(cache_dir, f"header_check_deps-{self.key[:16]}.json")
        self.entries = self._load()
        self.dirty = False

    def _load(self):
        try:
            with open(self.cache_path, encoding="utf-8") as f:
                stored = json.load(f)
            if stored.get("key") == self.key:
                return {k: v for k, v in stored["entries"].items()
                        if v["stamp"] == stamp_of(v["files"])}
        except (OSError, ValueError, KeyError, TypeError, AttributeError):
            pass
        return {}

    def _ask(self, spelling):
        run = subprocess.run(self.command + ["-M", "-MT", "x", "-x", "c++", "-"],
                             input=f"#include <{spelling}>\n", capture_output=True, text=True)
        if run.returncode != 0:
            # A spelling the compiler cannot find brings nothing we can count on.
            return spelling, {"own": None, "files": [], "stamp": stamp_of([])}
        words = [w for w in run.stdout.replace("\\\n", " ").split()[1:] if w not in ("-", "<stdin>")]
        files = sorted({os.path.realpath(w) for w in words})
        # The compiler lists what it includes on its own (stdc-predef.h) first.
        own = next((os.path.realpath(w) for w in words if w.endswith("/" + spelling)), None)
        return spelling, {"own": own, "files": files, "stamp": stamp_of(files)}

    def prepare(self, spellings):
        missing = sorted(s for s in spellings if s not in self.entries)
        if missing:
            with ThreadPoolExecutor(max_workers=4) as pool:
                for spelling, entry in pool.map(self._ask, missing):
                    self.entries[spelling] = entry
            self.dirty = True

    def files(self, spelling):
        return self.entries[spelling]["files"]

    def own_file(self, spelling):
        own = self.entries[spelling]["own"]
        if own is None:
            sys.exit(f"header_check: the tier header <{spelling}> is not found")
        return own

    def save(self):
        if not self.dirty:
            return
        inside = self.source_dir + os.sep
        entries = self._load()  # what other clones added since
        entries.update({k: v for k, v in self.entries.items()
                        if not any(f.startswith(inside) for f in v["files"])})
        os.makedirs(os.path.dirname(self.cache_path), exist_ok=True)
        tmp = f"{self.cache_path}.{os.getpid()}.tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(json.dumps({"key": self.key, "entries": entries}, sort_keys=True))
        os.replace(tmp, self.cache_path)


GUARD_RE = re.compile(r'^[ \t]*#[ \t]*(pragma[ \t]+once\b|ifndef[ \t]+(\w+)[ \t]*\n[ \t]*#[ \t]*define[ \t]+(\w+))', re.M)


def has_guard(path):
    """Whether a header keeps a second inclusion out (#pragma once, or #ifndef X / #define X
    before anything but comments)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = STRIP_RE.sub(" ", f.read())
    m = GUARD_RE.search(text)
    if not m or text[:m.start()].strip():
        return False
    return m.group(1).startswith("pragma") or m.group(2) == m.group(3)


def stamp_of(files):
    h = hashlib.sha256()
    for path in files:
        try:
            st = os.stat(path)
            h.update(f"{path}\0{st.st_mtime_ns}\0{st.st_size}\n".encode())
        except OSError:
            h.update(f"{path}\0gone\n".encode())
    return h.hexdigest()


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    return True


def missing_std(tree, path):
    """(name, headers) for each standard name the header uses whose standard header neither it
    nor a project header it includes brings."""
    headers, _ = tree.closure(path, unconditional=False)
    included = set()
    for p in headers:
        for angle, spelling, _cond in tree.header(p).includes:
            if angle and spelling in STD_HEADERS:
                included.add(spelling)
    out = []
    for name in sorted(tree.header(path).std_uses):
        homes = STD_NAMES[name]
        if not homes & included:
            out.append((name, sorted(homes)))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--unit-dir", required=True, help="where the units go (unit-dir/<root>/<header>.cpp)")
    ap.add_argument("--roots", nargs="+", required=True, help="header roots, relative to the source dir")
    ap.add_argument("--tiers", required=True, help="JSON: [[name, [spellings...]], ...], best first")
    ap.add_argument("--tier-dir", required=True, help="where <name>.h of each tier lies")
    ap.add_argument("--flags", required=True, help="file with the compiler and its flags, one a line")
    ap.add_argument("--deps-cache-dir", help="where the third-party headers' files are kept "
                    "(default: the unit dir); clones of one tree can share it")
    ap.add_argument("--clang-tier-objects",
                    help="clang: write <unit>.flags naming the tier's precompiled object in this folder")
    ap.add_argument("--report", action="store_true", help="print each unit's tier and misses")
    args = ap.parse_args()

    roots = [os.path.realpath(os.path.join(args.source_dir, r)) for r in args.roots]
    tree = Tree(roots)
    with open(args.flags, encoding="utf-8") as f:
        words = [l for l in f.read().splitlines() if l]
    deps = OutsideDeps(args.deps_cache_dir or args.unit_dir, words[0], words[1:], args.source_dir)
    with open(args.tiers, encoding="utf-8") as f:
        tiers = json.load(f)

    units = []
    for root_name, root in zip(args.roots, roots):
        for dirpath, _dirs, files in os.walk(root):
            for name in sorted(files):
                if name.endswith(".h"):
                    p = os.path.join(dirpath, name)
                    units.append((root_name, os.path.relpath(p, root).replace(os.sep, "/"), p))
    units.sort()

    outside = {}
    for _root, _rel, p in units:
        outside[p] = tree.closure(p, unconditional=True)[1]
    deps.prepare(set().union(*outside.values(), *(spellings for _n, spellings in tiers)))
    tier_files = [(name, {deps.own_file(s) for s in spellings}) for name, spellings in tiers]
    tier_own = dict(tier_files)
    tier_all = {name: {f for s in spellings for f in deps.files(s)} for name, spellings in tiers}
    # What each tier spares a unit: the bytes of all the files it brings.
    tier_weight = {name: sum(size_of(f) for f in {f for s in spellings for f in deps.files(s)})
                   for name, spellings in tiers}
    deps.save()

    def fits(name, p):
        """A tier fits a header when the header brings every file the tier is made of, and the
        tier does not bring the header itself."""
        return tier_own[name] <= brought[p] and p not in tier_all[name]

    brought, tier_of = {}, {}
    for _root, _rel, p in units:
        # The project headers it includes (a tier may hold a few, compiled once) and every file
        # of the third-party headers it includes.
        b = tree.closure(p, unconditional=True)[0] - {p}
        for spelling in outside[p]:
            b.update(deps.files(spelling))
        brought[p] = b
        # The tier that spares the most parsing among those the header brings in full (the first
        # listed on a tie).
        fitting = [name for name, _files in tier_files if fits(name, p)]
        tier_of[p] = max(fitting, key=lambda name: tier_weight[name], default=None)

    # Headers checked together: a chain of headers each of which the next includes (directly and
    # unconditionally), compiled in one unit from the bottom up over the top one's tier. Each sees
    # before it only headers it includes itself, as on its own, so the chain costs what its top
    # costs alone. (Like a tier, a member sees them from the start of its text, not from its
    # #include line.) Only headers with include guards are chained below another.
    rel_of = {p: (root_name, rel) for root_name, rel, p in units}
    guarded = {p for p in rel_of if has_guard(p)}
    size = {p: len(tree.closure(p, unconditional=True)[0]) for p in rel_of}
    chain_of, top_of = {}, {}
    for p in sorted(rel_of, key=lambda q: (-size[q], rel_of[q])):
        if p in top_of:
            continue
        chain, cur = [p], p
        top_of[p] = p
        while True:
            below = [q for q in tree.direct(cur) if q in rel_of and q not in top_of and q in guarded
                     and (tier_of[p] is None or fits(tier_of[p], q))]
            if not below:
                break
            cur = max(below, key=lambda q: (size[q], rel_of[q]))
            chain.append(cur)
            top_of[cur] = p
        chain_of[p] = list(reversed(chain))

    counts = {}
    for root_name, rel, p in units:
        unit = os.path.join(args.unit_dir, root_name, rel + ".cpp")
        top = top_of[p]
        if top != p:
            # Checked in its chain's unit, after what it includes and before what includes it.
            write_if_changed(unit, f"// {rel} is checked in the unit of {rel_of[top][1]}\n")
            if args.clang_tier_objects:
                write_if_changed(unit + ".flags", "\n")
            if args.report:
                print(f"{'(chained)':24} {root_name}/{rel} in {rel_of[top][1]}")
            continue
        tier = tier_of[p]
        counts[tier] = counts.get(tier, 0) + 1
        lines = []
        if tier:
            lines.append(f'#include "{os.path.relpath(os.path.join(args.tier_dir, tier + ".h"), os.path.dirname(unit))}"')
        all_misses = []
        if p not in guarded:
            # Chained members have guards; a top without one is included twice somewhere in time.
            lines.append(f'#error "{rel} has no include guard: start it with #pragma once"')
        for member in chain_of[p]:
            member_rel = rel_of[member][1]
            lines.append(f'#include "{member_rel}"')
            misses = missing_std(tree, member)
            all_misses += misses
            for name, homes in misses:
                wanted = " or ".join(f"<{h}>" for h in homes)
                lines.append(f'#error "{member_rel} uses std::{name} but includes no {wanted}: include it in the header"')
        write_if_changed(unit, "\n".join(lines) + "\n")
        if args.clang_tier_objects:
            # Clang finds no precompiled header through an #include; the unit's own include of
            # the tier then only meets include guards.
            pch = f"-include-pch {args.clang_tier_objects}/{tier}.pch.cpp.o" if tier else ""
            write_if_changed(unit + ".flags", pch + "\n")
        if args.report:
            chained = f"  (with {len(chain_of[p]) - 1} below)" if len(chain_of[p]) > 1 else ""
            print(f"{tier or '-':24} {root_name}/{rel}{chained}" + "".join(f"  std::{n}" for n, _ in all_misses))
    if args.report:
        for tier, n in sorted(counts.items(), key=lambda kv: -kv[1]):
            print(f"{n:6}  {tier or '(no tier)'}")


if __name__ == "__main__":
    main()
