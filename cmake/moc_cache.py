"""A cache in front of moc, shared by every clone on a machine.

moc preprocesses every header a header includes (Qt's and the standard library's), so one run
takes about 0.4 s, and a fresh clone runs it for every header that declares Q_OBJECT. AUTOMOC
starts this script in moc's place (cmake/TolvikMoc.cmake writes the launcher):

    moc_cache.py <moc> <source root> <build root> <moc arguments...>

An entry is found by the moc binary, the arguments (the two roots written as tokens, the output
path left out) and the input's bytes, and holds what moc wrote and read: its output, its dep file
and each file it read with that file's signature. A file under either root is signed by its bytes,
any other (Qt, the standard library) by its size and modification time, which a package upgrade
changes. An entry whose files all still match is replayed with the roots of this clone;
otherwise moc runs and its result is stored. Entries are written to a temporary file and renamed,
so builds running side by side never read half an entry.

TOLVIK_MOC_CACHE_DIR (default: $XDG_CACHE_HOME or ~/.cache, then tolvik-moc) picks the folder;
TOLVIK_MOC_CACHE=0 runs moc straight through.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from depfile import prerequisites  # noqa: E402

VERSION = b"tolvik-moc-cache 1\n"
SRC_TOKEN = "@TOLVIK_SRC@"
BUILD_TOKEN = "@TOLVIK_BUILD@"
ENTRIES_PER_KEY = 4
CACHE_LIMIT = 512 * 1024 * 1024


def cache_dir():
    explicit = os.environ.get("TOLVIK_MOC_CACHE_DIR")
    if explicit:
        return explicit
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "tolvik-moc")


class Roots:
    def __init__(self, src, build):
        # The longer root first: a build folder inside the source tree must become its own token.
        self.pairs = sorted([(os.path.normpath(src), SRC_TOKEN),
                             (os.path.normpath(build), BUILD_TOKEN)],
                            key=lambda p: -len(p[0]))
        # moc writes its includes relative to the output, so where the build folder sits against
        # the sources is part of what it wrote (a folder outside the tree reads "../../other/src").
        self.relation = os.path.relpath(os.path.normpath(src), os.path.normpath(build))

    def to_tokens(self, text):
        for root, token in self.pairs:
            text = text.replace(root, token)
        return text

    def from_tokens(self, text):
        for root, token in self.pairs:
            text = text.replace(token, root)
        return text

    def inside(self, path):
        return any(path == root or path.startswith(root + os.sep) for root, _ in self.pairs)


def parse_args(args):
    """Returns (output path, dep file path or None, input paths)."""
    output = None
    dep_file = None
    wants_dep_file = False
    inputs = []
    takes_value = {"-o", "-I", "-F", "-D", "-U", "-M", "--include", "-f", "-b",
                   "--dep-file-path", "--dep-file-rule-name", "--collect-json", "-p"}
    i = 0
    while i < len(args):
        arg = args[i]
        if arg == "-o" and i + 1 < len(args):
            output = args[i + 1]
        elif arg.startswith("-o") and len(arg) > 2:
            output = arg[2:]
        elif arg == "--output-dep-file":
            wants_dep_file = True
        elif arg == "--dep-file-path" and i + 1 < len(args):
            dep_file = args[i + 1]
        elif arg.startswith("--dep-file-path="):
            dep_file = arg.split("=", 1)[1]
        if arg in takes_value:
            i += 2
            continue
        if not arg.startswith("-") and not arg.startswith("@"):
            inputs.append(arg)
        i += 1
    if wants_dep_file and dep_file is None and output is not None:
        dep_file = output + ".d"
    if not wants_dep_file:
        dep_file = None
    return output, dep_file, inputs


def file_signature(path, roots):
    """Bytes for files of the project, size and time for the rest; None when missing."""
    try:
        if roots.inside(path):
            with open(path, "rb") as f:
                return "h:" + hashlib.sha1(f.read()).hexdigest()
        st = os.stat(path)
        return "s:%d:%d" % (st.st_size, st.st_mtime_ns)
    except OSError:
        return None


def entry_key(moc, args, output, dep_file, inputs, roots):
    h = hashlib.sha256(VERSION)
    st = os.stat(moc)
    h.update(("%s\0%d\0%d\0" % (moc, st.st_size, st.st_mtime_ns)).encode())
    skip_next = False
    for arg in args:
        if skip_next:
            skip_next = False
            continue
        if arg == "-o" or arg == "--dep-file-path":
            skip_next = True
            continue
        if arg.startswith("-o") and len(arg) > 2:
            continue
        h.update(roots.to_tokens(arg).encode() + b"\0")
    # Output and dep file names matter only by where they sit against the roots.
    h.update(roots.to_tokens(output or "").encode() + b"\0")
    h.update(roots.to_tokens(dep_file or "").encode() + b"\0")
    h.update(roots.relation.encode() + b"\0")
    for path in inputs:
        with open(path, "rb") as f:
            h.update(hashlib.sha1(f.read()).digest())
    return h.hexdigest()


def write_atomically(path, data):
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def load_entries(folder):
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return []
    entries = []
    for name in names:
        if not name.endswith(".json"):
            continue
        path = os.path.join(folder, name)
        try:
            with open(path, "r", encoding="utf-8") as f:
                entries.append((path, json.load(f)))
        except (OSError, ValueError):
            continue
    return entries


def replay(entry, output, dep_file, roots):
    for path, signature in entry["reads"]:
        if file_signature(roots.from_tokens(path), roots) != signature:
            return False
    write_atomically(output, roots.from_tokens(entry["output"]).encode("utf-8"))
    if dep_file is not None:
        if entry.get("dep_file") is None:
            return False
        write_atomically(dep_file, roots.from_tokens(entry["dep_file"]).encode("utf-8"))
    return True


def prune(root):
    files = []
    total = 0
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            try:
                st = os.stat(path)
            except OSError:
                continue
            files.append((st.st_mtime, st.st_size, path))
            total += st.st_size
    if total <= CACHE_LIMIT:
        return
    files.sort()
    for _, size, path in files:
        if total <= CACHE_LIMIT * 8 // 10:
            break
        try:
            os.unlink(path)
            total -= size
        except OSError:
            pass


def store(folder, output, dep_file, inputs, roots):
    with open(output, "r", encoding="utf-8", errors="surrogateescape") as f:
        output_text = f.read()
    dep_text = None
    reads = list(inputs)
    if dep_file is not None:
        with open(dep_file, "r", encoding="utf-8", errors="surrogateescape") as f:
            dep_text = f.read()
        reads = prerequisites(dep_text)
    signed = []
    for path in reads:
        path = os.path.normpath(os.path.abspath(path))
        signature = file_signature(path, roots)
        if signature is None:
            return
        signed.append([roots.to_tokens(path), signature])
    entry = {"output": roots.to_tokens(output_text),
             "dep_file": roots.to_tokens(dep_text) if dep_text is not None else None,
             "reads": signed}
    data = json.dumps(entry).encode("utf-8", errors="surrogateescape")
    name = hashlib.sha1(data).hexdigest()[:16] + ".json"
    write_atomically(os.path.join(folder, name), data)
    old = load_entries(folder)
    if len(old) > ENTRIES_PER_KEY:
        old.sort(key=lambda e: os.path.getmtime(e[0]))
        for path, _ in old[:len(old) - ENTRIES_PER_KEY]:
            try:
                os.unlink(path)
            except OSError:
                pass
    if int(name[:2], 16) == 0:  # about one store in 256 looks at the cache's size
        prune(os.path.dirname(os.path.dirname(folder)))


def main(argv):
    if len(argv) < 4:
        sys.stderr.write("usage: moc_cache.py <moc> <source root> <build root> <moc arguments...>\n")
        return 2
    moc, src, build, args = argv[0], argv[1], argv[2], argv[3:]
    command = [moc] + args
    output, dep_file, inputs = parse_args(args)
    if os.environ.get("TOLVIK_MOC_CACHE") == "0" or output is None or len(inputs) != 1:
        return subprocess.call(command)
    roots = Roots(src, build)
    try:
        key = entry_key(moc, args, output, dep_file, inputs, roots)
    except OSError:
        return subprocess.call(command)
    folder = os.path.join(cache_dir(), key[:2], key[2:])
    for path, entry in reversed(sorted(load_entries(folder), key=lambda e: os.path.getmtime(e[0]))):
        try:
            if replay(entry, output, dep_file, roots):
                os.utime(path)
                return 0
        except (OSError, KeyError, TypeError, ValueError):
            continue
    code = subprocess.call(command)
    if code == 0:
        try:
            store(folder, output, dep_file, inputs, roots)
        except (OSError, ValueError):
            pass  # a cache that cannot be written only costs the next build a moc run
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
