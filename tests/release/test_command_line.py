#!/usr/bin/env python3
"""tools/release where it builds nothing: --help, the settings it refuses
before building, --checksums, which combines the archives that separate
per-platform releases wrote, and how it runs a build's checks, where a
skipped check stops the release as a failed one does."""

import functools
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

import release_module


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="quayline-release-cli-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.build = os.path.join(self.folder, "build")

    def release(self, *arguments, **variables):
        # No signing settings of the caller's, and no cmake: nothing here may build.
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith("QUAYLINE_")}
        environment.update(variables, PATH=self.folder)
        return subprocess.run([sys.executable, "-B", os.path.join(release_module.SOURCE, "tools", "release"),
                               "--build-dir", self.build, "--dist", os.path.join(self.folder, "dist"),
                               *arguments],
                              env=environment, capture_output=True, text=True, check=False)

    def test_help_tells_the_usage_and_builds_nothing(self):
        shown = self.release("--help")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertTrue(shown.stdout.startswith("usage: tools/release"), shown.stdout)
        self.assertTrue(shown.stdout.rstrip().endswith("it did NOT sign."), shown.stdout)
        self.assertEqual(os.listdir(self.folder), [])

    def test_refused_before_anything_is_built(self):
        cases = [
            (["--only", "windows", "--preset", "windows-msvc"], {}, "builds on Windows only"),
            (["--only", "macos", "--preset", "macos"], {}, "builds on Darwin only"),
            (["--preset", "macos-cross"], {}, "--preset needs --only"),
            (["--only", "windows", "--preset", "macos-cross"], {}, "does not build the windows"),
            (["--sign"], {}, "--sign: nothing to sign the windows deliverable"),
            ([], {"QUAYLINE_SIGN_KEY": "key.pem"}, "needs both"),
            (["--only", "macos"], {"QUAYLINE_CODESIGN_IDENTITY": "Developer ID Application"},
             "only on a Mac"),
            (["--checksums", self.folder, "--only", "windows"], {}, "takes no --only"),
        ]
        for arguments, variables, message in cases:
            with self.subTest(arguments=arguments, variables=variables):
                refused = self.release(*arguments, **variables)
                self.assertNotEqual(refused.returncode, 0)
                self.assertIn(message, refused.stderr)
                self.assertEqual(os.listdir(self.folder), [])

    def test_checksums_combine_the_archives_of_separate_releases(self):
        names = ["Quayline-1.2.3-macos-x86_64.zip", "Quayline-1.2.3-windows-x64.zip"]
        for name in names:
            with open(os.path.join(self.folder, name), "wb") as archive:
                archive.write(name.encode())
        summary = os.path.join(self.folder, "summary.md")
        combined = self.release("--checksums", self.folder, "--summary", summary)
        self.assertEqual(combined.returncode, 0, combined.stderr)
        with open(os.path.join(self.folder, "SHA256SUMS"), encoding="utf-8") as sums:
            self.assertEqual(sums.read(), "".join(
                f"{hashlib.sha256(name.encode()).hexdigest()}  {name}\n" for name in names))
        with open(summary, encoding="utf-8") as table:
            self.assertEqual([line.split(" | ")[0] for line in table.read().splitlines()[2:4]],
                             ["| " + name for name in names])

    def test_checksums_refuse_what_is_no_one_release(self):
        cases = [
            ([], "holds no Quayline-*.zip"),
            (["Quayline-1.2.3-windows-x64.zip", "Quayline-1.2.4-macos-x86_64.zip"],
             "different versions: 1.2.3, 1.2.4"),
            (["Quayline-1.2.3-linux.zip"], "not named as a release archive"),
        ]
        for names, message in cases:
            with self.subTest(names=names), tempfile.TemporaryDirectory(dir=self.folder) as dist:
                for name in names:
                    open(os.path.join(dist, name), "wb").close()
                refused = self.release("--checksums", dist)
                self.assertEqual(refused.returncode, 1)
                self.assertIn(message, refused.stderr)
                self.assertFalse(os.path.exists(os.path.join(dist, "SHA256SUMS")))


class ChecksTest(unittest.TestCase):
    """run_checks on a small CMake project whose tests pass, fail and skip."""

    TESTS = """cmake_minimum_required(VERSION 3.25)
project(checks NONE)
enable_testing()
add_test(NAME windows.deliverable COMMAND ${CMAKE_COMMAND} -E true)
add_test(NAME windows.scenario COMMAND ${CMAKE_COMMAND} -E false)
add_test(NAME "macos.bundle (needs llvm-objdump)" COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: no tool")
set_tests_properties("macos.bundle (needs llvm-objdump)" PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
"""

    @classmethod
    def setUpClass(cls):
        cls.release = release_module.load(release_module.SOURCE)
        folder = tempfile.TemporaryDirectory(prefix="quayline-checks-")
        cls.addClassCleanup(folder.cleanup)
        with open(os.path.join(folder.name, "CMakeLists.txt"), "w", encoding="utf-8") as project:
            project.write(cls.TESTS)
        cls.build = os.path.join(folder.name, "build")
        made = subprocess.run(["cmake", "-S", folder.name, "-B", cls.build],
                              capture_output=True, text=True, check=False)
        assert made.returncode == 0, made.stdout + made.stderr

    def test_only_checks_that_ran_and_passed_let_the_release_go_on(self):
        cases = [
            (r"^windows\.deliverable", None),
            (r"^windows\.", "the checks of Quayline.qvl failed"),
            (r"^macos\.", "did not all run: macos.bundle \\(needs llvm-objdump\\)"),
            (r"^linux\.", "the checks of Quayline.qvl failed"),
        ]
        for pattern, refusal in cases:
            with self.subTest(pattern=pattern):
                check = functools.partial(self.release.run_checks, self.release.Path(self.build),
                                          pattern, "Quayline.qvl")
                if refusal is None:
                    check()
                else:
                    self.assertRaisesRegex(self.release.ReleaseError, refusal, check)


if __name__ == "__main__":
    release_module.main(__doc__)
