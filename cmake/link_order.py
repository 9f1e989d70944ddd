#!/usr/bin/env python3
"""Runs one link of an optimised build (cmake/TolvikOptions.cmake): link_order.py <nm> <link command...>

The hot-functions list (cmake/hot-functions.txt, written by scripts/hot-functions) names the
functions a start runs as one build named them. Clang names a lambda of a function that is not
inline by its place among all the lambdas of its translation unit ("3$_97"), and a unity batch is
one unit, so a lambda added anywhere earlier in the batch renames every later one: a list a few
hours old missed most of the lambdas a start runs, they landed all over the program's text, and
the settled sign-in page kept 10 MB more of it resident. Here the list is first matched to the
names the link's inputs hold: a listed lambda stands for every lambda of the same enclosing
function and signature, whatever its number now, and a name no input holds is left out. The link
runs with the matched list, written beside the output for the link's time only (an optimised tree
links over a hundred programs). If anything here fails, the link runs as it was given.
"""
import os
import re
import shlex
import subprocess
import sys

ORDER_FLAG = "-Wl,--symbol-ordering-file="
# A lambda's length-prefixed local name, e.g. "3$_97" or "4$_100".
LAMBDA = re.compile(r"\d+\$_\d+")


def lambda_key(name):
    return LAMBDA.sub("$_", name)


def matched_order(listed, defined):
    """The listed names in their order, each lambda standing for all its renumbered kin."""
    kin = {}
    for name in sorted(defined):
        if "$_" in name:
            kin.setdefault(lambda_key(name), []).append(name)
    out = []
    seen = set()
    for name in listed:
        if "$_" in name:
            names = kin.get(lambda_key(name), [])
        else:
            names = [name] if name in defined else []
        for one in names:
            if one not in seen:
                seen.add(one)
                out.append(one)
    return out


def link_inputs(command):
    """The objects and archives the link reads, response files included."""
    inputs = []
    for arg in command[1:]:
        args = [arg]
        if arg.startswith("@") and os.path.isfile(arg[1:]):
            with open(arg[1:], encoding="utf-8", errors="replace") as f:
                args = shlex.split(f.read())
        for one in args:
            if one.endswith((".o", ".a")) and os.path.isfile(one):
                inputs.append(one)
    return inputs


def rewritten(nm, command):
    """The command with the ordering file replaced by the matched one, and that file; None to
    leave the command as given."""
    at = next((i for i, arg in enumerate(command) if arg.startswith(ORDER_FLAG)), None)
    if at is None or "-o" not in command[:-1]:
        return None
    listed_path = command[at][len(ORDER_FLAG):]
    output = command[command.index("-o") + 1]
    inputs = link_inputs(command)
    if not inputs:
        return None
    with open(listed_path, encoding="utf-8") as f:
        listed = [line.strip() for line in f if line.strip()]
    result = subprocess.run([nm, "--defined-only", "--format=just-symbols", *inputs],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False)
    defined = set(result.stdout.split())
    if result.returncode != 0 or not defined:
        return None
    matched_path = "%s.hot-order.%d" % (output, os.getpid())
    with open(matched_path, "w", encoding="utf-8") as f:
        f.write("".join(name + "\n" for name in matched_order(listed, defined)))
    return command[:at] + [ORDER_FLAG + matched_path] + command[at + 1:], matched_path


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: link_order.py <nm> <link command...>\n")
        return 2
    nm, command = argv[1], argv[2:]
    matched = None
    try:
        found = rewritten(nm, command)
        if found:
            command, matched = found
    except (OSError, ValueError, subprocess.SubprocessError) as error:
        sys.stderr.write("link_order.py: linking with the list as it is: %s\n" % error)
    try:
        return subprocess.call(command)
    finally:
        if matched:
            try:
                os.remove(matched)
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main(sys.argv))
