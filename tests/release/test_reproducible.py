#!/usr/bin/env python3
"""Runs tools/release twice, in two build folders of different depth, and
shows that the archives are byte for byte the same, that SHA256SUMS names
them, and what they hold: the version, the install text, the executable bit,
one fixed time, and nothing of the machine or the build folders. Then
packages a stand-in for the signed bundle with --package-signed-bundle and
compares that archive with the release's own."""

import argparse
import hashlib
import os
import plistlib
import re
import shutil
import socket
import subprocess
import sys
import time
import unittest
import zipfile

import signed_bundle

# Set from the command line before the tests run.
ARGS = None
EXECUTABLE_MODE = 0o100755
FILE_MODE = 0o100644
FOLDER_MODE = 0o040755


def _tools_release(*arguments, **variables):
    # A signature records its own time: these releases are unsigned.
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("QUAYLINE_SIGN_", "QUAYLINE_CODESIGN_"))}
    environment.pop("SOURCE_DATE_EPOCH", None)
    environment.update(variables)
    return subprocess.run([os.path.join(ARGS.source, "tools", "release"), *arguments],
                          env=environment, capture_output=True, text=True, check=False)


def _release(build, dist, **variables):
    return _tools_release("--build-dir", build, "--dist", dist, **variables)


def _commit_time():
    return int(subprocess.run(["git", "-C", ARGS.source, "log", "-1", "--format=%ct"],
                              capture_output=True, text=True, check=True).stdout)


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dists = []
        for build in ("release-a", os.path.join("deeper", "release-b")):
            dist = os.path.join(ARGS.work, build, "dist")
            shutil.rmtree(os.path.join(ARGS.work, build), ignore_errors=True)
            made = _release(os.path.join(ARGS.work, build, "build"), dist)
            assert made.returncode == 0, made.stdout + made.stderr
            assert "Quayline.qvl is NOT signed" in made.stdout, made.stdout
            cls.dists.append(dist)
            cls.output = made.stdout
        cls.stems = {platform: f"Quayline-{ARGS.version}-{platform}"
                     for platform in ("windows-x64", "macos-x86_64")}

    def _path(self, name, dist=0):
        return os.path.join(self.dists[dist], name)

    def _archive(self, platform):
        return zipfile.ZipFile(self._path(self.stems[platform] + ".zip"))

    def test_two_releases_are_byte_identical(self):
        names = sorted(os.listdir(self.dists[0]))
        self.assertEqual(names, sorted([stem + ".zip" for stem in self.stems.values()]
                                       + ["SHA256SUMS"]))
        self.assertEqual(sorted(os.listdir(self.dists[1])), names)
        for name in names:
            with self.subTest(file=name), open(self._path(name, 0), "rb") as first, \
                    open(self._path(name, 1), "rb") as second:
                self.assertTrue(first.read() == second.read(), f"{name} differs")

    def test_checksums_name_the_archives(self):
        with open(self._path("SHA256SUMS"), encoding="utf-8") as sums:
            listed = [line.split("  ") for line in sums.read().splitlines()]
        for digest, name in listed:
            with self.subTest(file=name), open(self._path(name), "rb") as archive:
                self.assertEqual(hashlib.sha256(archive.read()).hexdigest(), digest)
        self.assertEqual(sorted(name for _, name in listed),
                         sorted(stem + ".zip" for stem in self.stems.values()))

    def test_archive_contents_and_modes(self):
        bundle = "Quayline.plugin/Contents/"
        expected = {
            "windows-x64": {"INSTALL.txt": FILE_MODE, "Quayline.qvl": EXECUTABLE_MODE},
            "macos-x86_64": {"INSTALL.txt": FILE_MODE, "Quayline.plugin/": FOLDER_MODE,
                             bundle: FOLDER_MODE, bundle + "Info.plist": FILE_MODE,
                             bundle + "MacOS/": FOLDER_MODE,
                             bundle + "MacOS/Quayline": EXECUTABLE_MODE,
                             bundle + "Resources/": FOLDER_MODE,
                             bundle + "Resources/Quayline.pipl": FILE_MODE},
        }
        for platform, entries in expected.items():
            with self.subTest(platform=platform), self._archive(platform) as archive:
                top = self.stems[platform] + "/"
                self.assertEqual([(info.filename, info.external_attr >> 16)
                                  for info in archive.infolist()],
                                 sorted((top + name, mode) for name, mode in entries.items()))

    def test_entries_carry_the_commit_time_and_nothing_of_the_machine(self):
        commit_time = time.gmtime(_commit_time())[:6]
        # Zip times have a resolution of two seconds.
        expected_time = commit_time[:5] + (commit_time[5] // 2 * 2,)
        traces = [socket.gethostname().encode(), os.path.expanduser("~").encode(),
                  ARGS.source.encode(), ARGS.work.encode()]
        for platform in self.stems:
            with self.subTest(platform=platform), self._archive(platform) as archive:
                for info in archive.infolist():
                    self.assertEqual((info.filename, info.date_time, info.extra),
                                     (info.filename, expected_time, b""))
                    content = archive.read(info)
                    self.assertEqual([trace for trace in traces if trace in content], [],
                                     info.filename)

    def test_a_failed_check_packages_nothing(self):
        # An llvm-objdump that reads every Mach-O file as empty fails the bundle's checks.
        tools = os.path.join(ARGS.work, "broken-tools")
        os.makedirs(tools, exist_ok=True)
        broken = os.path.join(tools, "llvm-objdump-14")
        with open(broken, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\nexit 0\n")
        os.chmod(broken, 0o755)
        dist = os.path.join(ARGS.work, "refused")
        shutil.rmtree(dist, ignore_errors=True)
        made = _release(os.path.join(ARGS.work, "release-a", "build"), dist,
                        PATH=tools + os.pathsep + os.environ["PATH"])
        self.assertEqual(made.returncode, 1, made.stdout + made.stderr)
        self.assertIn("the checks of Quayline.plugin failed", made.stderr)
        self.assertFalse(os.path.exists(dist) and os.listdir(dist))

    def test_the_summary_says_every_check_ran(self):
        for stem, signature in ((self.stems["windows-x64"], "NOT signed"),
                                (self.stems["macos-x86_64"], "NOT signed or notarized")):
            self.assertIn(f"release:   {stem}.zip: {signature}; every check ran and passed", self.output)

    def test_version_and_install_text(self):
        with self._archive("macos-x86_64") as archive:
            info = plistlib.loads(archive.read(
                self.stems["macos-x86_64"] + "/Quayline.plugin/Contents/Info.plist"))
        self.assertEqual((info["CFBundleShortVersionString"], info["CFBundleVersion"]),
                         (ARGS.version, ARGS.version))
        # Each archive's text is for its own platform only; the macOS bundle
        # of a release made here is unsigned, and its text says so first.
        for platform, own, other, title in (
                ("windows-x64", "Quayline.qvl", "Quayline.plugin", "Windows, 64-bit\n\nQuayline is"),
                ("macos-x86_64", "Quayline.plugin", "Quayline.qvl", "macOS, x86-64\n\nNOT SIGNED\n")):
            with self.subTest(platform=platform), self._archive(platform) as archive:
                top = self.stems[platform] + "/"
                text = archive.read(top + "INSTALL.txt").decode("ascii")
                self.assertTrue(text.startswith(f"Quayline {ARGS.version} for {title}"), text[:80])
                self.assertEqual([line for line in text.splitlines() if len(line) >= 80], [])
                # Every entry at the top of the archive is listed in the text.
                for name in {info.filename[len(top):].split("/")[0] for info in archive.infolist()}:
                    self.assertRegex(text, rf"\n {{4}}{re.escape(name)} +\S")
                self.assertNotIn(other, text)
                self.assertIn(own, text)

    def test_a_signed_bundle_is_packaged_as_the_release_packages_its_own(self):
        work = os.path.join(ARGS.work, "signed")
        shutil.rmtree(work, ignore_errors=True)
        dist = os.path.join(work, "dist")
        shutil.copytree(self.dists[0], dist)
        stem = self.stems["macos-x86_64"]
        with self._archive("macos-x86_64") as unsigned:
            unsigned.extractall(work)
            before = {info.filename: info for info in unsigned.infolist()}
            contents = {name: unsigned.read(name) for name in before if not name.endswith("/")}
        bundle = os.path.join(work, stem, "Quayline.plugin")
        signed_bundle.seal(bundle)
        made = _tools_release("--package-signed-bundle", bundle, "--dist", dist)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertIn("NOT verified here", made.stdout)

        seal = stem + "/Quayline.plugin/Contents/_CodeSignature/"
        executable = stem + "/Quayline.plugin/Contents/MacOS/Quayline"
        with zipfile.ZipFile(os.path.join(dist, stem + ".zip")) as signed:
            after = {info.filename: info for info in signed.infolist()}
            # The release's entries in the release's order, with the seal's among them.
            self.assertEqual(list(after), sorted(list(before) + [seal, seal + "CodeResources"],
                                                 key=lambda name: name.rstrip("/").split("/")))
            release_time = before[stem + "/INSTALL.txt"].date_time
            for name, info in after.items():
                model = before.get(name)
                expected = ((model.date_time, model.external_attr >> 16) if model else
                            (release_time, FOLDER_MODE if name.endswith("/") else FILE_MODE))
                self.assertEqual((name, info.date_time, info.external_attr >> 16), (name,) + expected)
            for name, content in contents.items():
                if name not in (executable, stem + "/INSTALL.txt"):
                    self.assertEqual(signed.read(name), content, name)
            signed_text = signed.read(stem + "/INSTALL.txt").decode("ascii")
        # The signed text is the unsigned one without its notice.
        paragraphs = contents[stem + "/INSTALL.txt"].decode("ascii").split("\n\n")
        notice = paragraphs.index("NOT SIGNED")
        self.assertEqual(signed_text, "\n\n".join(paragraphs[:notice] + paragraphs[notice + 2:]))

        with open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8") as sums, \
                open(self._path("SHA256SUMS"), encoding="utf-8") as released:
            listed = dict(reversed(line.split("  ")) for line in sums.read().splitlines())
            unchanged = dict(reversed(line.split("  ")) for line in released.read().splitlines())
        with open(os.path.join(dist, stem + ".zip"), "rb") as archive:
            self.assertEqual(listed, dict(unchanged, **{stem + ".zip": hashlib.sha256(archive.read()).hexdigest()}))


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--work", required=True, help="a folder for the two releases")
    parser.add_argument("--version", required=True, help="the CMake project version")
    ARGS, rest = parser.parse_known_args()
    ARGS.work = os.path.abspath(ARGS.work)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
