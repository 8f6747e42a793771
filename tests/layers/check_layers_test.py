#!/usr/bin/env python3
"""The layer check finds what runs upward and passes what runs down."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def run(*args):
    done = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
    return done.returncode, done.stdout


def tree(files):
    root = tempfile.mkdtemp(prefix="layers-")
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return root


DOWNWARD = {
    "src/platform/os/clock.h": "#pragma once\n",
    "src/shell/log.h": '#include "platform/os/clock.h"\n',
    "src/refdata/lookups.cpp": '#include "shell/log.h"\n#include <vector>\n',
    "src/engine/step.cpp": '#include "refdata/lookups.h"\n#include "feed/buffer.h"\n',
    "src/app/startup.cpp": '#include "engine/step.h"\n#include "platform/ui/window.h"\n',
    "src/main.cpp": '#include "app/startup.h"\n#include "platform/fakesim/fake_simulator.h"\n',
}


class Includes(unittest.TestCase):
    def test_a_tree_that_runs_down_passes(self):
        code, out = run("--root", tree(DOWNWARD))
        self.assertEqual(code, 0, out)
        self.assertIn("layers: ok", out)

    def test_each_upward_include_is_named_with_its_file_and_line(self):
        cases = [
            ("src/refdata/lookups.cpp", '#include "shell/log.h"\n#include "engine/random.h"\n', ":2: includes engine/random.h"),
            ("src/shell/log.cpp", '#include "app/main_window.h"\n', ":1: includes app/main_window.h"),
            ("src/feed/reader.cpp", '#include "platform/ui/window.h"\n', "includes platform/ui/window.h"),
            ("src/engine/step.cpp", '#include "platform/simapi/ids.h"\n', "includes platform/simapi/ids.h"),
            ("src/simlink/link.cpp", '#include "platform/fakesim/fake_simulator.h"\n', "includes platform/fakesim"),
            ("src/platform/os/clock.cpp", '#include "shell/log.h"\n', "includes shell/log.h"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel, text=text):
                files = dict(DOWNWARD)
                files[rel] = text
                code, out = run("--root", tree(files))
                self.assertEqual(code, 1, out)
                self.assertIn(rel + (":" if not expected.startswith(":") else ""), out)
                self.assertIn(expected, out)

    def test_a_file_in_no_layer_is_named(self):
        files = dict(DOWNWARD)
        files["src/extras/helper.cpp"] = "int x;\n"
        code, out = run("--root", tree(files))
        self.assertEqual(code, 1, out)
        self.assertIn("src/extras/helper.cpp: lies in no layer", out)


def dot(edges):
    names = sorted({n for e in edges for n in e})
    ids = {n: f"node{i}" for i, n in enumerate(names)}
    lines = ["digraph \"x\" {"]
    lines += [f'    "{ids[n]}" [ label = "{n}", shape = egg ];' for n in names]
    lines += [f'    "{ids[a]}" -> "{ids[b]}" // {a} -> {b}' for a, b in edges]
    lines.append("}")
    path = os.path.join(tempfile.mkdtemp(prefix="graph-"), "targets.dot")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return path


class Links(unittest.TestCase):
    GOOD = [("shell", "os"), ("refdata", "shell"), ("engine", "refdata"), ("app", "engine"),
            ("VNTR_P3D", "app"), ("VNTR_P3D", "fakesim"), ("refdata_tests", "refdata"),
            ("refdata_tests", "fakesim"), ("shell", "CURL::libcurl")]

    def test_a_graph_that_runs_down_passes(self):
        code, out = run("--root", tree(DOWNWARD), "--graph", dot(self.GOOD))
        self.assertEqual(code, 0, out)

    def test_upward_links_and_circles_are_named(self):
        cases = [
            ([("shell", "engine")], "target shell links engine"),
            ([("refdata", "fakesim")], "target refdata links fakesim"),
            ([("feed_tests", "engine")], "test suite feed_tests links engine"),
            ([("refdata", "airports"), ("airports", "refdata")], "targets link in a circle"),
        ]
        for extra, expected in cases:
            with self.subTest(expected=expected):
                code, out = run("--root", tree(DOWNWARD), "--graph", dot(self.GOOD + extra))
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
