#!/usr/bin/env python3
"""tools/release where it builds nothing: --help, the settings it refuses
before building, --checksums, which combines the archives that separate
per-platform releases wrote, how it runs a build's checks and finds those
that were skipped, whole or in part, and how a skipped check stops the
release unless --waive-skipped names it, as the summary then says."""

import contextlib
import functools
import hashlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

import release_module

# A unittest script that skips two of its three tests, one of them with a
# description, which unittest's verbose output shows on a line of its own.
UNIT_TESTS = """import unittest


class Bundle(unittest.TestCase):
    def test_runs(self):
        pass

    @unittest.skip("no tool here")
    def test_plain(self):
        pass

    @unittest.skip("a Mac decides")
    def test_described(self):
        \"\"\"A test with a description.\"\"\"


unittest.main()
"""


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
        for option in ("--waive-skipped CHECK", "--package-signed-bundle BUNDLE"):
            self.assertIn(option, shown.stdout)
        self.assertTrue(shown.stdout.rstrip().endswith("nothing checked them."), shown.stdout)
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
            (["--checksums", self.folder, "--waive-skipped", "windows.deliverable"], {}, "takes no --only"),
            (["--package-signed-bundle", "Quayline.plugin", "--sign"], {}, "takes no --only"),
            (["--package-signed-bundle", "Quayline.plugin", "--checksums", self.folder], {},
             "do not go together"),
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
    """run_checks on a small CMake project whose tests pass, fail and skip,
    as a whole or in part."""

    TESTS = """cmake_minimum_required(VERSION 3.25)
project(checks NONE)
enable_testing()
add_test(NAME windows.deliverable COMMAND ${CMAKE_COMMAND} -E true)
add_test(NAME windows.scenario COMMAND ${CMAKE_COMMAND} -E false)
add_test(NAME "macos.bundle (needs llvm-objdump)" COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: no tool")
set_tests_properties("macos.bundle (needs llvm-objdump)" PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
add_test(NAME macos.unit COMMAND "PYTHON" ${CMAKE_SOURCE_DIR}/unit.py -v)
add_test(NAME macos.quiet COMMAND "PYTHON" ${CMAKE_SOURCE_DIR}/unit.py)
"""

    @classmethod
    def setUpClass(cls):
        cls.release = release_module.load(release_module.SOURCE)
        folder = tempfile.TemporaryDirectory(prefix="quayline-checks-")
        cls.addClassCleanup(folder.cleanup)
        for name, content in (("CMakeLists.txt", cls.TESTS.replace("PYTHON", sys.executable)),
                              ("unit.py", UNIT_TESTS)):
            with open(os.path.join(folder.name, name), "w", encoding="utf-8") as written:
                written.write(content)
        cls.build = os.path.join(folder.name, "build")
        made = subprocess.run(["cmake", "-G", "Ninja", "-S", folder.name, "-B", cls.build],
                              capture_output=True, text=True, check=False)
        assert made.returncode == 0, made.stdout + made.stderr

    def test_checks_fail_or_answer_what_was_skipped(self):
        skipped = self.release.SkippedCheck
        cases = [
            (r"^windows\.deliverable", []),
            (r"^windows\.", "the checks of Quayline.qvl failed"),
            (r"^linux\.", "the checks of Quayline.qvl failed"),
            (r"^macos\.bundle", [skipped("macos.bundle (needs llvm-objdump)", "no tool")]),
            (r"^macos\.unit", [skipped("macos.unit: Bundle.test_described", "a Mac decides"),
                               skipped("macos.unit: Bundle.test_plain", "no tool here")]),
            # Without -v, unittest counts its skips but does not name them.
            (r"^macos\.quiet", [skipped("macos.quiet", "2 skipped tests that its output does not name")]),
        ]
        for pattern, expected in cases:
            with self.subTest(pattern=pattern):
                check = functools.partial(self.release.run_checks, self.release.Path(self.build),
                                          pattern, "Quayline.qvl")
                if isinstance(expected, list):
                    self.assertEqual(check(), expected)
                else:
                    self.assertRaisesRegex(self.release.ReleaseError, expected, check)

    def test_a_bundle_check_that_cannot_run_is_a_skipped_check(self):
        # A cross build that built nothing: check_bundle.py says that it skipped itself.
        with tempfile.TemporaryDirectory(prefix="quayline-empty-build-") as build:
            mac = self.release.MacOS("macos-cross", self.release.Path(build))
            mac.configure = mac.compile = lambda *options: None
            with contextlib.redirect_stdout(io.StringIO()):
                mac.build_and_check()
        self.assertEqual([check.name for check in mac.skipped], ["tests/macos/check_bundle.py"])
        self.assertRegex(mac.skipped[0].reason, "no bundle in|none of")


class WaiverTest(release_module.ReleaseTestCase):
    """release() on a deliverable that builds nothing and reports skipped checks."""

    def deliverable(self, skipped, staged):
        release = self.release

        class Skipping(release.Deliverable):
            def build_and_check(self):
                self.skipped = list(skipped)

            def stage(self, folder):
                staged.append(folder)
                (folder / "Quayline.qvl").write_bytes(b"MZ")
                return "NOT signed"

            def archive_name(self):
                return release.archive_stem("windows", "1.2.3")

        return Skipping("windows", "windows-mingw", release.Path(self.folder, "build"))

    def test_a_skipped_check_stops_the_release_unless_waived(self):
        pefile = self.release.SkippedCheck("windows.deliverable (needs python3-pefile)", "not run")
        wine = self.release.SkippedCheck("windows.scenarios (needs wine64)", "not run")
        # What is skipped, what is waived, and what the release refuses for or the summary says.
        cases = [
            ([pefile], [], [pefile.name]),
            ([pefile, wine], [pefile.name], [wine.name]),
            ([pefile, wine], [pefile.name, wine.name],
             "checks SKIPPED, waived: windows.deliverable (needs python3-pefile) (not run); "
             "windows.scenarios (needs wine64) (not run)"),
            ([], ["windows.deliverable"], "every check ran and passed"),
        ]
        for skipped, waived, outcome in cases:
            with self.subTest(skipped=skipped, waived=waived):
                dist = self.release.Path(tempfile.mkdtemp(dir=self.folder), "dist")
                staged = []
                made = functools.partial(self.release.release, [self.deliverable(skipped, staged)], dist, waived)
                output = io.StringIO()
                if isinstance(outcome, list):
                    with self.assertRaises(self.release.ReleaseError) as stopped:
                        made()
                    listed = str(stopped.exception).splitlines()[1:-1]
                    self.assertEqual([line.strip() for line in listed if not line.startswith("      ")], outcome)
                    self.assertEqual((staged, dist.exists()), ([], False))
                    continue
                with contextlib.redirect_stdout(output):
                    archives = made()
                    self.release.print_summary(archives)
                self.assertEqual(list(archives.values()), [self.release.Packaged("NOT signed", outcome)])
                self.assertIn(f"Quayline-1.2.3-windows-x64.zip: NOT signed; {outcome}", output.getvalue())
                for name in set(waived) - {check.name for check in skipped}:
                    self.assertIn(f"--waive-skipped {name}: no check of that name was skipped", output.getvalue())


if __name__ == "__main__":
    release_module.main(__doc__)
