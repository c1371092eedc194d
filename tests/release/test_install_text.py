#!/usr/bin/env python3
"""The install texts that cmake/install_text.py writes from the templates:
every variant plain text for a reader without Markdown, each naming its own
platform's files and not the other's, saying that a bundle is unsigned
exactly when it is, and pointing to documentation by name; and the template
mistakes that it refuses instead of writing a broken text."""

import importlib.util
import os
import re
import tempfile
import unittest
from unittest import mock

import release_module

# Markdown that a plain-text reader would see as stray characters.
MARKUP = re.compile(r"`|\]\(|^#|\*\*|^={3,}$|^-{3,}$|^```", re.MULTILINE)


def _load(source):
    spec = importlib.util.spec_from_file_location("install_text", os.path.join(source, "cmake", "install_text.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class InstallTextTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.generator = _load(release_module.SOURCE)
        cls.version = release_module.VERSION

    def text(self, platform, choices, **values):
        return self.generator.install_text(platform, dict(values, VERSION=self.version), choices)

    def test_every_variant_is_plain_text_for_its_own_platform(self):
        windows, macos = "for Windows, 64-bit", "for macOS, x86-64"
        # Platform, chosen variant, what the text says and what it must not.
        cases = [
            ("windows", {"runtime": "mingw"}, [windows, "Quayline.qvl", "Confluxor.dll", "msvcrt.dll"],
             ["Quayline.plugin", "VCRUNTIME140", "SIGNED"]),
            ("windows", {"runtime": "msvc"}, [windows, "Quayline.qvl", "Confluxor.dll", "VCRUNTIME140.dll"],
             ["Quayline.plugin", "msvcrt", "SIGNED"]),
            ("macos", {"signing": "unsigned"},
             [macos, "Quayline.plugin", "macOS 11.0 or later", "NOT SIGNED", "NOT signed and NOT notarized",
              "lumetra/mac/README.md"],
             ["Quayline.qvl", "Confluxor.dll"]),
            ("macos", {"signing": "signed"}, [macos, "Quayline.plugin", "macOS 11.0 or later"],
             ["Quayline.qvl", "Confluxor.dll", "NOT SIGNED", "NOT signed"]),
        ]
        for platform, choices, said, unsaid in cases:
            with self.subTest(platform=platform, choices=choices):
                text = self.text(platform, choices, MACOS_MINIMUM="11.0")
                self.assertTrue(text.startswith(f"Quayline {self.version} "), text[:40])
                for line in text.splitlines():
                    self.assertLess(len(line), 80, line)
                    self.assertRegex(line, r"^[ -~]*$")
                self.assertIsNone(MARKUP.search(text), text)
                self.assertNotIn("@", text)
                # The ping and its one answer, and the documentation by name.
                for phrase in said + ["com.corvane.lumetra.events.PingRequestEvent",
                                      "exactly one event", "com.corvane.lumetra.events.PingResponseEvent",
                                      "docs/protocol.md", "Lumetra's own documentation"]:
                    self.assertIn(phrase, text)
                for phrase in unsaid:
                    self.assertNotIn(phrase, text)

    def test_template_mistakes_are_refused(self):
        shared = "== about ==\nQuayline @VERSION@.\n"
        cases = [
            ("== text ==\n@about@\n@missing@\n", {}, {}, 'no part "missing"'),
            ("== text ==\n@about@\n@runtime@\n== runtime: a ==\nA\n== runtime: b ==\nB\n", {}, {},
             'the part "runtime" needs a choice: a, b'),
            ("== text ==\n@runtime@\n== runtime: a ==\nA\n", {"runtime": "c"}, {}, 'has no variant "c"'),
            ("== text ==\n@text@\n", {}, {}, 'the part "text" contains itself'),
            ("== text ==\n@NOWHERE@\n", {}, {}, "no value for @NOWHERE@"),
            ("== text ==\nmacOS @MACOS_MINIMUM@\n", {}, {"MACOS_MINIMUM": ""}, "no value for @MACOS_MINIMUM@"),
            ("== text ==\n" + "x" * 80 + "\n", {}, {}, "line 1 is not printable ASCII of at most 79 columns"),
            ("== text ==\ntrailing \n", {}, {}, "without trailing blanks"),
            ("== text ==\n\u201cquoted\u201d\n", {}, {}, "not printable ASCII"),
            ("text first\n== text ==\n", {}, {}, "text before the first part heading"),
            ("== text ==\nA\n== text ==\nB\n", {}, {}, "a second part == text =="),
            ("== text ==\nA\n== about ==\nB\n", {}, {}, "repeats the shared part about"),
        ]
        for template, choices, values, message in cases:
            with self.subTest(template=template), tempfile.TemporaryDirectory() as folder:
                paths = {}
                for name, content in (("shared", shared), ("platform", template)):
                    paths[name] = self.generator.Path(folder, name)
                    paths[name].write_text(content, encoding="utf-8")
                with mock.patch.object(self.generator, "SHARED", paths["shared"]), \
                        mock.patch.dict(self.generator.TEMPLATES, {"windows": paths["platform"]}):
                    with self.assertRaisesRegex(self.generator.TemplateError, re.escape(message)):
                        self.text("windows", choices, **values)

    def test_parts_left_empty_leave_no_gap(self):
        with tempfile.TemporaryDirectory() as folder:
            platform = self.generator.Path(folder, "platform")
            platform.write_text("== text ==\nTitle\n\n@note@\n\nBody\n== note: none ==\n", encoding="utf-8")
            with mock.patch.dict(self.generator.TEMPLATES, {"windows": platform}):
                self.assertEqual(self.text("windows", {"note": "none"}), "Title\n\nBody\n")


if __name__ == "__main__":
    release_module.main(__doc__)
