"""Writes <pch>.sum: a digest of what a precompiled header was made from.

usage: pch_sum.py <pch> <dep file> <ccache> <compiler> <arguments...>

The digest covers the compiler (path, size, time), its arguments and the bytes of every file the
dep file names, with the source root (CCACHE_BASEDIR) written as a token, so two clones that
compile one header from the same files get the same sum. Without a dep file no sum is written,
and ccache falls back to hashing the header itself.
"""

import hashlib
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from depfile import prerequisites  # noqa: E402


def main(argv):
    pch, dep_file, command = argv[0], argv[1], argv[2:]
    if not dep_file or not os.path.exists(dep_file) or len(command) < 2:
        return 0
    base = os.environ.get("CCACHE_BASEDIR", "")

    def token(text):
        return text.replace(base, "@SRC@") if base else text

    h = hashlib.sha256(b"tolvik-pch-sum 1\n")
    compiler = command[1]
    st = os.stat(shutil.which(compiler) or compiler)
    h.update(("%s\0%d\0%d\0" % (compiler, st.st_size, st.st_mtime_ns)).encode())
    for arg in command[2:]:
        h.update(token(arg).encode() + b"\0")
    with open(dep_file, "r", encoding="utf-8", errors="surrogateescape") as f:
        deps = prerequisites(f.read())
    for path in deps:
        full = os.path.normpath(os.path.abspath(path))
        if full == os.path.normpath(os.path.abspath(pch)):
            continue
        with open(full, "rb") as f:
            h.update(token(full).encode() + b"\0" + hashlib.sha1(f.read()).digest())
    tmp = pch + ".sum.tmp"
    with open(tmp, "w") as f:
        f.write(h.hexdigest() + "\n")
    os.replace(tmp, pch + ".sum")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
