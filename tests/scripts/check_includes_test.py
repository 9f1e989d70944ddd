#!/usr/bin/env python3
"""Runs scripts/check-includes over small source trees and checks what it reports."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")


def run_check(files, *args, allowed=None, bodies=None, lists_out=None, features=None):
    """files: {path under src: [included paths]}; bodies: {path: extra text}; allowed: {list file:
    text}; features: the features table's text, if any. Returns (exit code, stdout, stderr); lists_out,
    if given, receives the lists afterwards (and the table as "features.md")."""
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as lists:
        for path, includes in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                for included in includes:
                    f.write(f'#include "{included}"\n')
                f.write("#include <QString>\n")
                f.write((bodies or {}).get(path, ""))
        for name, text in (allowed or {}).items():
            with open(os.path.join(lists, name), "w", encoding="utf-8") as f:
                f.write(text)
        table = os.path.join(lists, "features.md")
        if features is not None:
            with open(table, "w", encoding="utf-8") as f:
                f.write(features)
        done = subprocess.run([sys.executable, SCRIPT, "--src", root, "--allowed", lists, "--features", table,
                               *args], capture_output=True, text=True)
        if lists_out is not None:
            for name in ("widget-includes-allowed", "widget-callbacks-allowed", "screen-includes-allowed",
                         "class-members-allowed", "area-pairs-allowed", "features.md"):
                path = os.path.join(lists, name)
                if os.path.exists(path):
                    with open(path, encoding="utf-8") as f:
                        lists_out[name] = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        return done.returncode, done.stdout, done.stderr


class CheckIncludesTest(unittest.TestCase):
    def test_findings(self):
        cases = [
            ("downward and sideways without a cycle",
             {"services/chat/a.cpp": ["services/backend/b.h", "utils/json/json.h"],
              "services/backend/b.h": ["utils/json/json.h"],
              "utils/json/json.h": [],
              "widgets/menus/m.cpp": ["widgets/ui/button.h", "widgets/common/overlay.h"],
              "widgets/common/overlay.h": ["widgets/ui/button.h"],
              "widgets/ui/button.h": [],
              "widgets/ui/button.cpp": ["widgets/ui/button.h", "moc_button.cpp"]},
             0, []),
            ("a lower layer includes a higher one",
             {"services/chat/a.cpp": ["widgets/ui/button.h"], "widgets/ui/button.h": []},
             1, ["upward include services/chat -> widgets/ui", "services/chat/a.cpp includes widgets/ui/button.h"]),
            ("two folders of one layer include each other through a third",
             {"services/api/a.cpp": ["services/auth/b.h"],
              "services/auth/b.h": ["services/backend/c.h"],
              "services/backend/c.h": ["services/api/a.h"],
              "services/api/a.h": []},
             1, ["cycle between services/api, services/auth, services/backend:",
                 "services/backend -> services/api: services/backend/c.h includes services/api/a.h"]),
            ("a layer's root files and one of its folders",
             {"platform/host.cpp": ["platform/linux/l.h"], "platform/linux/l.h": ["platform/host.h"],
              "platform/host.h": []},
             1, ["cycle between platform, platform/linux:"]),
            ("the controls kit includes a feature folder",
             {"widgets/ui/chip.cpp": ["widgets/people/avatar.h"], "widgets/people/avatar.h": []},
             1, ["controls kit includes a feature folder widgets/ui -> widgets/people"]),
            ("a folder outside the known layers",
             {"extras/x.cpp": ["utils/json/json.h"], "utils/json/json.h": []},
             1, ["unknown layer src/extras"]),
        ]
        for name, files, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files)
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)

    def test_widget_boundary(self):
        callbacks = "struct Row {\n    std::function<void(const QMap<QString, int>&)> onPicked;\n" \
                    "    std::function<void()> _onClose = nullptr;\n    void setOn(std::function<void()> onX);\n" \
                    "    // std::function<void()> onCommented;\n    std::function<QString()> label;\n};\n"
        cases = [
            ("a widget on state outside the list",
             {"widgets/chat/bubble.cpp": ["providers/state/state_container.h"], "providers/state/state_container.h": []},
             {}, None, 1, ["widgets/chat/bubble.cpp includes providers/state/state_container.h"]),
            ("a listed widget",
             {"widgets/chat/bubble.cpp": ["services/api/api.h"], "services/api/api.h": []},
             {"widget-includes-allowed": "src/widgets/chat/bubble.cpp\n"}, None, 0, []),
            ("a listed widget that no longer needs its entry",
             {"widgets/chat/bubble.cpp": ["models/chat/m.h"], "models/chat/m.h": []},
             {"widget-includes-allowed": "src/widgets/chat/bubble.cpp\n"}, None, 1,
             ["src/widgets/chat/bubble.cpp no longer includes a lower layer"]),
            ("members past the header's count; parameters, comments and other names not counted",
             {"widgets/chat/row.h": []}, {"widget-callbacks-allowed": "src/widgets/chat/row.h 1\n"},
             {"widgets/chat/row.h": callbacks}, 1, ["keeps 2 onX std::function members (1 allowed)"]),
            ("members within the header's count",
             {"widgets/chat/row.h": []}, {"widget-callbacks-allowed": "src/widgets/chat/row.h 2\n"},
             {"widgets/chat/row.h": callbacks}, 0, []),
        ]
        for name, files, allowed, bodies, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files, allowed=allowed, bodies=bodies)
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)

    def test_screen_boundary(self):
        cases = [
            ("a screen on a service outside the list",
             {"screens/docs/pane.cpp": ["services/documents/service.h"], "services/documents/service.h": []},
             {}, 1, ["screen includes a service, database or platform header: "
                     "src/screens/docs/pane.cpp includes services/documents/service.h"]),
            ("a screen on the database",
             {"screens/chat/pane.cpp": ["database/chat/drafts.h"], "database/chat/drafts.h": []},
             {}, 1, ["src/screens/chat/pane.cpp includes database/chat/drafts.h"]),
            ("a screen on a platform seam",
             {"screens/chat/pane.cpp": ["platform/host_channels.h"], "platform/host_channels.h": []},
             {}, 1, ["src/screens/chat/pane.cpp includes platform/host_channels.h"]),
            ("a listed screen on a platform seam",
             {"screens/chat/pane.cpp": ["platform/host_channels.h"], "platform/host_channels.h": []},
             {"screen-includes-allowed": "src/screens/chat/pane.cpp  # platform: host_channels\n"}, 0, []),
            ("a screen on holders only",
             {"screens/docs/pane.cpp": ["providers/documents/reads.h"], "providers/documents/reads.h": []},
             {}, 0, []),
            ("a listed screen, its reason after the entry",
             {"screens/docs/pane.cpp": ["services/documents/service.h"], "services/documents/service.h": []},
             {"screen-includes-allowed": "src/screens/docs/pane.cpp  # service: service\n"}, 0, []),
            ("a listed screen that no longer needs its entry",
             {"screens/docs/pane.cpp": ["providers/documents/reads.h"], "providers/documents/reads.h": []},
             {"screen-includes-allowed": "src/screens/docs/pane.cpp  # service: service\n"}, 1,
             ["src/screens/docs/pane.cpp no longer includes a service, database or platform header"]),
        ]
        for name, files, allowed, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files, allowed=allowed)
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)

    def test_member_ceiling(self):
        # 81 members: data, functions declared and defined inline, a static constant and a
        # defaulted one; nested types, access labels, friends and usings are not counted.
        members = "".join(f"    int _field{i} = 0;\n" for i in range(40))
        members += "".join(f"    void step{i}(int value, std::function<void(int)> done);\n" for i in range(37))
        members += "    bool isLive() const { return true; }\n    static constexpr int kLimit = 3;\n"
        members += "    Store(const Store&) = delete;\n    QHash<QString, int> _byId{};\n"
        body = ("class Store final : public Base\n{\npublic:\n    struct Part\n    {\n        int a;\n        int b;\n"
                "    };\n    using Id = QString;\n    friend class Other;\n" + members + "};\n")
        smaller = body.replace("    int _field0 = 0;\n", "")
        cases = [
            ("a class over the ceiling", body, {}, 1, ["src/providers/tasks/store.h:Store declares 81 members (80 allowed)"]),
            ("a class at the ceiling", smaller, {}, 0, []),
            ("a listed class within its count", body,
             {"class-members-allowed": "src/providers/tasks/store.h:Store 81  # one holder\n"}, 0, []),
            ("a listed class below its count", smaller,
             {"class-members-allowed": "src/providers/tasks/store.h:Store 81  # one holder\n"}, 1,
             ["src/providers/tasks/store.h:Store is below its listed member count"]),
        ]
        for name, text, allowed, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check({"providers/tasks/store.h": []}, allowed=allowed,
                                           bodies={"providers/tasks/store.h": text})
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)
        for path in ("screens/chat/page.h", "services/chat/service.h", "widgets/tasks/row.h", "models/chat/m.h",
                     "terminal_emulator/core/terminal.h"):
            with self.subTest("every layer", path=path):
                got, _out, err = run_check({path: []}, bodies={path: body})
                self.assertEqual(got, 1, err)
                self.assertIn(f"src/{path}:Store declares 81 members (80 allowed)", err)
        lists = {}
        run_check({"providers/tasks/store.h": []}, "--update", lists_out=lists,
                  allowed={"class-members-allowed": "src/providers/tasks/store.h:Store 90  # one holder\n"},
                  bodies={"providers/tasks/store.h": body})
        self.assertEqual(lists["class-members-allowed"], ["src/providers/tasks/store.h:Store 81  # one holder"])

    TABLE = ("| area | folders | entry points | uses | rank |\n|---|---|---|---|---|\n"
             "| [chat](areas/chat.md) | `providers/chat`, `screens/chat`, `screens/chat_list` | x | tasks | 2 |\n"
             "| tasks | `providers/tasks`, `screens/tasks` | y | — | 1 |\n"
             "| state | `providers/state` | z | — | — |\n"
             "| people | `providers/people` | w | — | 1 |\n")

    def test_feature_edges(self):
        cases = [
            ("a listed neighbour, a foundation area and the area's own folders",
             {"providers/chat/a.cpp": ["providers/tasks/t.h", "providers/state/s.h"], "providers/tasks/t.h": [],
              "providers/state/s.h": [], "screens/chat/p.cpp": ["screens/chat_list/l.h", "providers/people/p.h"],
              "screens/chat_list/l.h": [], "providers/people/p.h": []},
             self.TABLE, 0, []),
            ("a neighbour the row does not list, in either layer",
             {"providers/chat/a.cpp": ["providers/tasks/t.h"], "providers/tasks/t.h": [],
              "screens/tasks/p.cpp": ["screens/chat/c.h", "screens/chat/d.h"], "screens/chat/c.h": [],
              "screens/chat/d.h": []},
             self.TABLE, 1, ["feature edge tasks -> chat not in tasks's uses column of docs/features.md: "
                             "screens/tasks/p.cpp includes screens/chat/c.h (and 1 more)"]),
            ("a listed neighbour no include needs",
             {"providers/chat/a.cpp": ["providers/state/s.h"], "providers/state/s.h": []},
             self.TABLE, 1, ["chat lists tasks in its uses column but no include needs it"]),
            ("a neighbour by a name no row has",
             {"providers/chat/a.cpp": ["providers/tasks/t.h"], "providers/tasks/t.h": []},
             self.TABLE.replace("| x | tasks |", "| x | tasks, taks |"), 1,
             ["chat lists taks in its uses column: no area of that name"]),
            ("a table without the rank column",
             {"providers/chat/a.cpp": []},
             "| area | folders | entry points | uses |\n|---|---|---|---|\n| chat | `providers/chat` | x | — |\n",
             1, ["has no rank column"]),
            ("a table without the column",
             {"providers/chat/a.cpp": []}, "| area | folders | entry points |\n|---|---|---|\n| chat | `providers/chat` | x |\n",
             1, ["has no uses column"]),
        ]
        for name, files, table, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files, features=table)
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)

    def test_feature_edges_printed_and_update_drops_only_unneeded_neighbours(self):
        table = self.TABLE.replace("| y | — |", "| y | people, chat |")
        files = {"providers/tasks/a.cpp": ["providers/people/p.h"], "providers/people/p.h": ["providers/state/s.h"],
                 "providers/state/s.h": [], "screens/chat/c.cpp": ["screens/tasks/t.h"], "screens/tasks/t.h": [],
                 "providers/people/q.cpp": ["providers/chat/c.h"], "providers/chat/c.h": []}
        lists = {}
        code, out, err = run_check(files, "--update", features=table, lists_out=lists)
        # people -> chat stays a failure: --update never adds a neighbour.
        self.assertEqual(code, 1, err)
        self.assertIn("feature edge people -> chat not in people's uses column", err)
        self.assertNotIn("no include needs", err)
        rows = {line.split("|")[1].strip(): line.split("|")[4].strip() for line in lists["features.md"]
                if line.startswith("| ") and "`" in line}
        self.assertEqual(rows["tasks"], "people")
        self.assertEqual(rows["[chat](areas/chat.md)"], "tasks")
        self.assertEqual(rows["people"], "—")
        self.assertIn("feature uses  tasks: people", out)
        self.assertIn("feature uses  people: chat", out)
        self.assertIn("providers tower: 3 floors (tasks above people above chat)", out)
        self.assertIn("screens tower: 2 floors (chat above tasks)", out)

    @staticmethod
    def ranked_table(rows):
        """A table of areas a, b and c, each with a folder in every ranked layer; rows: (area, uses, rank)."""
        return ("| area | folders | entry points | uses | rank |\n|---|---|---|---|---|\n"
                + "".join(f"| {area} | " + ", ".join(f"`{layer}/{area}`" for layer in
                                                     ("services", "providers", "widgets", "screens"))
                          + f" | x | {uses} | {rank} |\n" for area, uses, rank in rows)
                + "| state | `providers/state` | z | — | — |\n")

    # a uses b uses c, so c ranks 1 and a 3.
    RANKED = ranked_table.__func__((("a", "b, c", 3), ("b", "a, c", 2), ("c", "a, b", 1)))

    def test_a_lower_area_including_a_higher_one_fails_in_each_layer(self):
        for layer in ("services", "providers", "widgets", "screens"):
            with self.subTest(layer):
                files = {f"{layer}/a/top.cpp": [f"{layer}/b/mid.h"], f"{layer}/b/mid.h": [],
                         f"{layer}/b/back.cpp": [f"{layer}/a/top.h"], f"{layer}/a/top.h": []}
                code, _out, err = run_check(files, features=self.RANKED)
                self.assertEqual(code, 1, err)
                self.assertIn(f"areas a and b include each other: {layer}/a/top.cpp:1 includes {layer}/b/mid.h;"
                              f" {layer}/b/back.cpp:1 includes {layer}/a/top.h", err)

    def test_a_circle_of_areas_across_layers_fails_naming_each_edge(self):
        files = {"services/a/x.cpp": ["services/b/y.h"], "services/b/y.h": [],
                 "widgets/b/y.cpp": ["utils/u.h", "widgets/c/z.h"], "widgets/c/z.h": [], "utils/u.h": [],
                 "screens/c/z.cpp": ["screens/a/x.h"], "screens/a/x.h": []}
        code, _out, err = run_check(files, features=self.RANKED)
        self.assertEqual(code, 1, err)
        self.assertIn("circle of areas a, b, c:", err)
        self.assertIn("a -> b (1): services/a/x.cpp:1 includes services/b/y.h", err)
        self.assertIn("b -> c (1): widgets/b/y.cpp:2 includes widgets/c/z.h", err)
        self.assertIn("c -> a (1): screens/c/z.cpp:1 includes screens/a/x.h", err)
        self.assertNotIn("include each other", err)
        # Listing the edge that closes it lets it stand, and the ranks follow what is left.
        table = self.ranked_table((("a", "b", 3), ("b", "c", 2), ("c", "a", 1)))
        code, out, err = run_check(files, features=table, allowed={"area-pairs-allowed": "circle c -> a  1\n"})
        self.assertEqual(code, 0, err)
        self.assertIn("  rank 1: c (circle 1)\n  rank 2: b (circle 1)\n  rank 3: a (circle 1)\n", out)

    def test_allowed_pairs_only_shrink(self):
        files = {"providers/a/x.cpp": ["providers/b/y.h", "providers/b/w.h"], "providers/b/y.h": [],
                 "providers/b/w.h": [], "widgets/b/y.cpp": ["widgets/a/x.h"], "widgets/a/x.h": []}
        cases = [
            ("a listed pair as it stands", "a <-> b  2 1\n", 0, []),
            ("listed the other way round", "b <-> a  1 2\n", 0, []),
            ("a pair that grew", "a <-> b  1 1\n", 1,
             ["areas a and b include each other 2 and 1 times (1 and 1 allowed)"]),
            ("a listed pair gone, a listed circle edge gone", "a <-> c  1 1\na <-> b  2 1\ncircle b -> c  1\n", 1,
             ["areas a and c no longer include each other: run scripts/check-includes --update",
              "b -> c no longer closes a circle of areas"]),
            ("a line of neither form", "a b 1\na <-> b  2 1\n", 1, ["neither `a <-> b  n m` nor `circle a -> b  n`"]),
            ("an area no row has", "a <-> b  2 1\nx <-> a  1 1\n", 1, ["names x: no area of that name"]),
        ]
        table = self.ranked_table((("a", "b", 2), ("b", "a", 1), ("c", "—", 1)))
        for name, listed, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files, features=table, allowed={"area-pairs-allowed": listed})
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)
        lists = {}
        code, out, err = run_check(files, "--update", features=table.replace("| 2 |", "| 3 |"), lists_out=lists,
                                   allowed={"area-pairs-allowed": "a <-> b  5 1\na <-> c  1 1\n"})
        self.assertEqual(code, 0, err)
        self.assertEqual(lists["area-pairs-allowed"], ["a <-> b  2 1"])
        # The lighter direction b -> a is left out of the ranks; --update rewrote the column to match.
        ranks = {line.split("|")[1].strip(): line.split("|")[5].strip() for line in lists["features.md"]
                 if line.startswith("| ") and "`" in line}
        self.assertEqual(ranks, {"a": "2", "b": "1", "c": "1", "state": "—"})
        self.assertIn("area pairs including each other: 1 (services 0, providers 0, widgets 0, screens 0,"
                      " across layers 1)", out)

    def test_a_rank_the_includes_no_longer_give_fails(self):
        code, _out, err = run_check({"providers/b/y.cpp": ["providers/c/z.h"], "providers/c/z.h": []},
                                    features=self.RANKED)
        self.assertEqual(code, 1, err)
        self.assertIn("a's rank in docs/features.md is 3, the includes give 1: run scripts/check-includes --update",
                      err)
        self.assertNotIn("b's rank", err)

    def test_update_only_shrinks_the_lists(self):
        lists = {}
        code, _out, err = run_check(
            {"widgets/chat/a.cpp": ["services/api/api.h"], "widgets/chat/b.cpp": [], "services/api/api.h": [],
             "widgets/chat/row.h": [], "widgets/chat/new.cpp": ["providers/p.h"], "providers/p.h": []},
            "--update",
            allowed={"widget-includes-allowed": "src/widgets/chat/a.cpp\nsrc/widgets/chat/b.cpp\n",
                     "widget-callbacks-allowed": "src/widgets/chat/row.h 5\n"},
            bodies={"widgets/chat/row.h": "std::function<void()> onA;\n"}, lists_out=lists)
        # The new file's include stays a failure: --update never adds an entry.
        self.assertEqual(code, 1, err)
        self.assertIn("widgets/chat/new.cpp includes providers/p.h", err)
        self.assertEqual(lists["widget-includes-allowed"], ["src/widgets/chat/a.cpp"])
        self.assertEqual(lists["widget-callbacks-allowed"], ["src/widgets/chat/row.h 1"])

    def test_list_prints_each_folder_edge_with_its_include_count(self):
        code, out, _err = run_check({
            "screens/chat/a.cpp": ["widgets/ui/b.h", "widgets/ui/c.h", "screens/chat/a.h"],
            "screens/chat/a.h": [],
            "widgets/ui/b.h": ["core/theme/t.h"],
            "widgets/ui/c.h": [],
            "core/theme/t.h": [],
        }, "--list")
        self.assertEqual(code, 0)
        edges = [line for line in out.splitlines() if " -> " in line]
        self.assertEqual(edges, ["screens/chat -> widgets/ui (2)", "widgets/ui -> core/theme (1)"])

    def test_floating_windows_are_made_by_their_layer_alone(self):
        hint = "QWidget w(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);\n"
        cases = [
            ("a widget that sets the hint itself",
             {"widgets/calls/ring.cpp": []}, {"widgets/calls/ring.cpp": "/* one\n two */\n" + hint}, 1,
             ["floating window made outside its layer: src/widgets/calls/ring.cpp:4 names WindowStaysOnTopHint"]),
            ("the hint in a comment only",
             {"widgets/calls/ring.cpp": []}, {"widgets/calls/ring.cpp": "// not Qt::WindowStaysOnTopHint\n"}, 0, []),
            ("a longer name that only starts like it",
             {"platform/x.cpp": []}, {"platform/x.cpp": "int WindowStaysOnTopHintCount = 0;\n"}, 0, []),
        ]
        for name, files, bodies, code, messages in cases:
            with self.subTest(name):
                got, _out, err = run_check(files, bodies=bodies)
                self.assertEqual(got, code, err)
                for message in messages:
                    self.assertIn(message, err)
        # Over a checkout the layer itself may name it, and tools/ may not.
        with tempfile.TemporaryDirectory() as repo:
            for rel in ("src/widgets/ui/a.h", "plugins/floating_window/layer.cpp", "tools/tour/t.cpp"):
                os.makedirs(os.path.dirname(os.path.join(repo, rel)), exist_ok=True)
                with open(os.path.join(repo, rel), "w", encoding="utf-8") as f:
                    f.write("" if rel.startswith("src") else hint)
            done = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(repo, "src"), "--repo", repo,
                                   "--allowed", repo, "--features", os.path.join(repo, "none.md")],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("tools/tour/t.cpp:1 names WindowStaysOnTopHint", done.stderr)
            self.assertNotIn("plugins/floating_window/layer.cpp", done.stderr)

    def test_the_repository_passes(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
