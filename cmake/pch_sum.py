"""Writes <pch>.sum: a digest of what a precompiled header was made from.

usage: pch_sum.py <pch> <dep file> <ccache> <compiler> <arguments...>

The digest covers the compiler (path, size, time), its arguments and the bytes of every file the
dep file names, with the source root (CCACHE_BASEDIR) written as a token, so two clones that
compile one header from the same files get the same sum. Without a dep file no sum is written,
and ccache falls back to hashing the header itself.
"""

import hashlib
import os
import sys


def dep_paths(text):
    _, _, deps = text.partition(": ")
    deps = deps.replace("\\\n", " ")
    out, current, i = [], [], 0
    while i < len(deps):
        c = deps[i]
        if c == "\\" and i + 1 < len(deps) and deps[i + 1] == " ":
            current.append(" ")
            i += 2
            continue
        if c.isspace():
            if current:
                out.append("".join(current))
                current = []
        else:
            current.append(c)
        i += 1
    if current:
        out.append("".join(current))
    return out


def main(argv):
    pch, dep_file, command = argv[0], argv[1], argv[2:]
    if not dep_file or not os.path.exists(dep_file) or len(command) < 2:
        return 0
    base = os.environ.get("CCACHE_BASEDIR", "")

    def token(text):
        return text.replace(base, "@SRC@") if base else text

    h = hashlib.sha256(b"tolvik-pch-sum 1\n")
    compiler = command[1]
    st = os.stat(compiler if os.path.isabs(compiler) else os.path.join("/usr/bin", compiler))
    h.update(("%s\0%d\0%d\0" % (compiler, st.st_size, st.st_mtime_ns)).encode())
    for arg in command[2:]:
        h.update(token(arg).encode() + b"\0")
    with open(dep_file, "r", encoding="utf-8", errors="surrogateescape") as f:
        deps = dep_paths(f.read())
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
