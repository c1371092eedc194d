#!/usr/bin/env python3
"""Shows that the checks of check_workflows.py fail on broken copies of the
project's CI workflow and of a shell script, one fault at a time, and pass on
an unbroken copy; prints what each check says about each fault."""

import argparse
import shutil
import sys
import unittest
from pathlib import Path

import check_workflows

# Set from the command line before the tests run.
ARGS = None
BROKEN_WORKFLOW = Path(".github", "workflows", "ci.yml")
PINNED_CHECKOUT = "actions/checkout@11bd71901bbe5b1630ceea73d27597364c9af683"
# Each fault: a step put first into the workflow's first job, and what the
# findings must say about it.
WORKFLOW_FAULTS = [
    ("expression", ['- run: echo "${{ github.no_such_property }}"'],
     'property "no_such_property" is not defined'),
    ("yaml_syntax", ["- run: [unclosed"], "could not parse as YAML"),
    ("unknown_step_key", ["- name: Misspelt", "  rnu: echo typo"], 'unexpected key "rnu"'),
    ("shell_syntax", ["- run: if true; then echo the fi is missing"], "SC1073"),
    ("unquoted_variable", ["- run: rm -rf $RUNNER_TEMP/work"], "SC2086"),
    ("bash_test_under_sh", ["- shell: sh", "  run: '[[ -n \"$HOME\" ]] && echo home'"], "SC3010"),
    ("unpinned_action", ["- uses: actions/checkout@v4"], "is not pinned to a full commit SHA"),
    ("pin_without_version", [f"- uses: {PINNED_CHECKOUT}"], "has no '# vX.Y.Z' comment"),
]


def _with_first_step(text, step):
    """The workflow text with the step first in the first job's steps."""
    lines = text.splitlines(keepends=True)
    at = next(number for number, line in enumerate(lines) if line.strip() == "steps:")
    indent = " " * (len(lines[at]) - len(lines[at].lstrip()) + 2)
    return "".join(lines[:at + 1] + [indent + line + "\n" for line in step] + lines[at + 1:])


class WorkflowBreakageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tools = check_workflows.Tools(ARGS.node, ARGS.shellcheck,
                                          check_workflows.installed_actionlint(ARGS.source))

    def _findings(self, name, step=None):
        copy = ARGS.work / name
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(ARGS.source / ".github", copy / ".github")
        if step:
            workflow = copy / BROKEN_WORKFLOW
            workflow.write_text(_with_first_step(workflow.read_text(encoding="utf-8"), step),
                                encoding="utf-8")
        findings, _ = check_workflows.workflow_findings(copy, self.tools)
        print(f"--- {name}:", *findings, sep="\n    ")
        return findings

    def test_an_unbroken_copy_passes(self):
        self.assertEqual(self._findings("unbroken"), [])

    def test_each_fault_fails_the_checks(self):
        for name, step, expected in WORKFLOW_FAULTS:
            with self.subTest(fault=name):
                findings = self._findings(name, step)
                self.assertTrue(any(expected in finding and str(BROKEN_WORKFLOW) in finding
                                    for finding in findings), findings)


class ScriptBreakageTest(unittest.TestCase):
    def test_a_broken_script_fails_and_a_sound_one_passes(self):
        tree = ARGS.work / "scripts"
        shutil.rmtree(tree, ignore_errors=True)
        (tree / "tools").mkdir(parents=True)
        (tree / "tools" / "sound.sh").write_text('#!/bin/sh\necho "$1"\n', encoding="utf-8")
        (tree / "tools" / "broken").write_text("#!/usr/bin/env bash\ncd $1\n", encoding="utf-8")
        (tree / "notes.txt").write_text("cd $1\n", encoding="utf-8")
        findings = check_workflows.script_findings(tree, ARGS.shellcheck)
        print("--- scripts:", *findings, sep="\n    ")
        self.assertEqual(sorted({finding.split(":")[0] for finding in findings}),
                         [str(tree / "tools" / "broken")])
        self.assertTrue(any("SC2086" in finding for finding in findings), findings)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=Path, required=True, help="the project's source folder")
    parser.add_argument("--work", type=Path, required=True, help="a folder for the broken copies")
    parser.add_argument("--node", default="node")
    parser.add_argument("--shellcheck", default="shellcheck")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
