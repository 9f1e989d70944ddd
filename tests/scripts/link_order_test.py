#!/usr/bin/env python3
"""cmake/link_order.py: a link's hot-functions list matched to the names its inputs hold, with a
stand-in nm and a stand-in linker that records what it was run with."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "link_order.py")

# Prints the names in $FAKE_NM_NAMES for the files it is given (and names them in $FAKE_NM_SEEN).
FAKE_NM = textwrap.dedent("""\
    import os, sys
    files = [a for a in sys.argv[1:] if not a.startswith("-")]
    with open(os.environ["FAKE_NM_SEEN"], "w") as f:
        f.write("\\n".join(files))
    if os.environ.get("FAKE_NM_FAIL"):
        sys.exit(1)
    sys.stdout.write(open(os.environ["FAKE_NM_NAMES"]).read())
    """)

# Writes the ordering file it was handed to $FAKE_LD_RECORD and ends with $FAKE_LD_EXIT.
FAKE_LD = textwrap.dedent("""\
    import os, sys
    order = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("-Wl,--symbol-ordering-file=")][0]
    with open(os.environ["FAKE_LD_RECORD"], "w") as f:
        f.write(order + "\\n" + open(order).read())
    sys.exit(int(os.environ.get("FAKE_LD_EXIT", "0")))
    """)

# A lambda of run() that a start ran, renumbered since the list was made (3$_97 -> 4$_100), and
# its sibling of the same signature; a plain function; one the program no longer has.
LISTED = [
    "_ZN6tolvik3appEv",
    "_ZNSt17_Function_handlerIFvvEZN6tolvik3runEvE3$_97E9_M_invokeERKSt9_Any_data",
    "_ZN6tolvik4goneEv",
    "_ZNSt17_Function_handlerIFvvEZN6tolvik4idleEvE3$_12E9_M_invokeERKSt9_Any_data",
]
DEFINED = [
    "_ZN6tolvik3appEv",
    "_ZNSt17_Function_handlerIFvvEZN6tolvik3runEvE4$_100E9_M_invokeERKSt9_Any_data",
    "_ZNSt17_Function_handlerIFvvEZN6tolvik3runEvE4$_101E9_M_invokeERKSt9_Any_data",
    "_ZNSt17_Function_handlerIFivEZN6tolvik3runEvE4$_102E9_M_invokeERKSt9_Any_data",
    "_ZNSt17_Function_handlerIFvvEZN6tolvik4idleEvE3$_12E9_M_invokeERKSt9_Any_data",
    "_ZN6tolvik4coldEv",
]


class LinkOrderTest(unittest.TestCase):
    def link(self, nm_fails=False, ld_exit=0):
        with tempfile.TemporaryDirectory() as root:
            def put(name, text):
                path = os.path.join(root, name)
                with open(path, "w") as f:
                    f.write(text)
                return path

            nm = put("nm.py", FAKE_NM)
            ld = put("ld.py", FAKE_LD)
            listed = put("hot-functions.txt", "\n".join(LISTED) + "\n")
            put("main.o", "")
            put("libapp.a", "")
            put("extra.o", "")
            put("link.rsp", "extra.o -lQt6Core\n")
            env = dict(os.environ, FAKE_NM_NAMES=put("names", "\n".join(DEFINED) + "\n"),
                       FAKE_NM_SEEN=os.path.join(root, "seen"), FAKE_LD_RECORD=os.path.join(root, "record"))
            if nm_fails:
                env["FAKE_NM_FAIL"] = "1"
            env["FAKE_LD_EXIT"] = str(ld_exit)
            # Behind small shell wrappers: the launcher runs its nm and its linker as programs.
            nm_wrapper = put("nm", "#!/bin/sh\nexec %s %s \"$@\"\n" % (sys.executable, nm))
            ld_wrapper = put("ld", "#!/bin/sh\nexec %s %s \"$@\"\n" % (sys.executable, ld))
            os.chmod(nm_wrapper, 0o755)
            os.chmod(ld_wrapper, 0o755)
            command = [sys.executable, SCRIPT, nm_wrapper, ld_wrapper, "-O3", "-Wl,--symbol-ordering-file=" + listed,
                       "main.o", "@link.rsp", "libapp.a", "/no/such/lib.a", "-o", "out/program"]
            os.makedirs(os.path.join(root, "out"))
            done = subprocess.run(command, cwd=root, env=env, capture_output=True, text=True)
            self.assertEqual(done.returncode, ld_exit, done.stderr)
            with open(os.path.join(root, "record")) as f:
                order_path, *names = f.read().split("\n")
            with open(os.path.join(root, "seen")) as f:
                seen = f.read().split("\n")
            # The matched list lives for the link only.
            self.assertEqual(sorted(os.listdir(os.path.join(root, "out"))), [])
            return order_path, [n for n in names if n], seen, listed

    def test_a_renumbered_lambda_is_found_with_its_kin_and_a_gone_name_is_left_out(self):
        order_path, names, seen, _ = self.link()
        self.assertIn("out/program.hot-order.", order_path)
        self.assertEqual(names, [
            "_ZN6tolvik3appEv",
            "_ZNSt17_Function_handlerIFvvEZN6tolvik3runEvE4$_100E9_M_invokeERKSt9_Any_data",
            "_ZNSt17_Function_handlerIFvvEZN6tolvik3runEvE4$_101E9_M_invokeERKSt9_Any_data",
            "_ZNSt17_Function_handlerIFvvEZN6tolvik4idleEvE3$_12E9_M_invokeERKSt9_Any_data",
        ])
        # The objects, the archive and the response file's object; nothing that does not exist.
        self.assertEqual(sorted(seen), ["extra.o", "libapp.a", "main.o"])

    def test_a_link_that_fails_fails_the_step_with_its_own_code(self):
        _, names, _, _ = self.link(ld_exit=3)
        self.assertIn("_ZN6tolvik3appEv", names)

    def test_without_the_inputs_names_the_link_takes_the_list_as_it_is(self):
        order_path, names, _, listed = self.link(nm_fails=True)
        self.assertEqual(order_path, listed)
        self.assertEqual(names, LISTED)


if __name__ == "__main__":
    unittest.main()
