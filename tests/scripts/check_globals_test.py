#!/usr/bin/env python3
"""Runs scripts/check-globals over small trees and over this repository."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(REPO, "scripts", "check-globals")

CEILINGS = """\
chat-stack src/providers/chat
chat-front src/providers/chat
process Clock  where time comes from
account ChatService  the account's rooms
"""


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(root, *args):
    done = subprocess.run([sys.executable, SCRIPT, "--root", root, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def counts(out):
    """{label: count} from the printed table."""
    found = {}
    for line in out.splitlines():
        head, _, rest = line.rpartition(" (ceiling ")
        if rest:
            label, _, value = head.rstrip().rpartition(" ")
            found[label.strip()] = int(value)
    return found


BASE = {
    "src/utils/time/clock.h": """
namespace tolvik {
class Clock
{
public:
    static Clock& instance();
    static void setInstanceForTesting(Clock* clock);
};
}
""",
    "src/utils/time/clock.cpp": """
#include "utils/time/clock.h"
namespace tolvik {
namespace {
Clock* clockOverride = nullptr;
}
Clock& Clock::instance()
{
    if (clockOverride)
        return *clockOverride;
    static Clock clock;
    return clock;
}
void Clock::setInstanceForTesting(Clock* clock) { clockOverride = clock; }
}
""",
    "src/services/chat/chat_service.h": """
namespace tolvik {
class ChatService
{
public:
    static ChatService& instance() { static ChatService s; return s; }
};
}
""",
    "src/providers/chat/room.cpp": """
#include "services/chat/chat_service.h"
namespace tolvik {
// ChatService::instance() in a comment is no call; nor is "Clock::instance()" in a string.
const char* kText = "static Foo& instance() { }";
struct Deps { ChatService* chat = nullptr; };
ChatService& chatOf(const Deps& deps)
{
    return deps.chat ? *deps.chat : ChatService::instance();
}
void touch()
{
    static const int kLimit = 3;
    static constexpr int kOther = 4;
    static int counter = 0;
    ++counter;
    auto when = Clock::instance();
}
}
""",
    "src/app_bootstrap/main.cpp": """
namespace tolvik {
void boot() { Clock::instance(); ChatService::instance(); }
}
""",
    "tests/utils/clock_test.cpp": """
void t() { tolvik::Clock::setInstanceForTesting(nullptr); }
""",
}


class CheckGlobalsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        write(self.root, BASE)
        write(self.root, {"scripts/globals-ceilings": CEILINGS})
        code, _out, err = run(self.root, "--update")
        # No ceilings yet: the first run lists them all as missing, then writes today's counts.
        self.assertEqual(code, 0, err)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_counts_of_the_small_tree(self):
        code, out, err = run(self.root)
        self.assertEqual(code, 0, err)
        got = counts(out)
        self.assertEqual(got["instance() definitions"], 2)
        self.assertEqual(got["X::instance() calls outside app_bootstrap"], 2)
        self.assertEqual(got["fallback sites (injected, else the singleton)"], 1)
        self.assertEqual(got["override pointers (namespace scope or static slot)"], 1)
        self.assertEqual(got["...ForTesting hook definitions"], 1)
        self.assertEqual(got["setInstanceForTesting calls (src and tests)"], 1)
        # `static int counter` and the singletons' own storage; the const ones are not counted.
        self.assertEqual(got["mutable function-local statics"], 3)
        self.assertEqual(got["per-account instance() calls in chat providers, widgets, screens"], 1)
        self.assertEqual(got["per-account fallbacks in chat providers, widgets, screens"], 1)
        self.assertEqual(got["classes with instance() not classified process or account"], 0)

    def test_a_rise_fails_and_names_the_new_site(self):
        cases = [
            ("a new singleton", "src/services/foo/foo.h",
             "namespace tolvik {\nclass Foo\n{\npublic:\n    static Foo& instance();\n};\n}\n"
             "inline tolvik::Foo& tolvik::Foo::instance() { static Foo foo; return foo; }\n",
             ["definitions rose above its ceiling", "unclassified rose above its ceiling",
              "src/services/foo/foo.h:8 Foo"]),
            ("an injected one else the singleton", "src/providers/chat/more.cpp",
             "namespace tolvik {\nvoid f(ChatService* s)\n{\n    ChatService& c = s ? *s : ChatService::instance();\n}\n}\n",
             ["fallbacks rose above its ceiling", "chat-account-calls rose above its ceiling",
              "src/providers/chat/more.cpp:4"]),
            ("an override pointer", "src/widgets/x/x.cpp",
             "namespace tolvik {\nnamespace {\ninline Clock* gClockOverride = nullptr;\n}\n}\n",
             ["override-pointers rose above its ceiling"]),
            ("a mutable static local", "src/widgets/x/y.cpp",
             "namespace tolvik {\nint next()\n{\n    static int n = 0;\n    return ++n;\n}\n}\n",
             ["static-locals rose above its ceiling"]),
        ]
        for name, path, text, messages in cases:
            with self.subTest(name):
                write(self.root, {path: text})
                code, _out, err = run(self.root)
                os.remove(os.path.join(self.root, path))
                self.assertEqual(code, 1, err)
                for message in messages:
                    self.assertIn(message, err)

    def test_comments_strings_and_const_statics_count_nothing(self):
        write(self.root, {"src/widgets/x/quiet.cpp": """
namespace tolvik {
/* static Foo& instance() { return Foo::instance(); } */
const char* raw = R"(x ? *x : ChatService::instance(); static int n;)";
void f()
{
    static const QString kName = "static int x;";
    static constexpr char kSep = '"';
    // static int hidden = 0; ChatService::instance();
}
}
"""})
        code, _out, err = run(self.root)
        self.assertEqual(code, 0, err)

    def test_update_lowers_and_never_raises(self):
        path = os.path.join(self.root, "src/providers/chat/room.cpp")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("return deps.chat ? *deps.chat : ChatService::instance();", "return *deps.chat;"))
        code, out, _err = run(self.root, "--update")
        self.assertEqual(code, 0)
        self.assertEqual(counts(out)["fallback sites (injected, else the singleton)"], 0)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        code, _out, err = run(self.root, "--update")
        self.assertEqual(code, 1, "an update must not raise a ceiling back")
        self.assertIn("fallbacks rose above its ceiling", err)

    def test_the_repository_passes(self):
        code, out, err = run(os.path.abspath(REPO))
        self.assertEqual(code, 0, out + err)


if __name__ == "__main__":
    unittest.main()
