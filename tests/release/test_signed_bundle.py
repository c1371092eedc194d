#!/usr/bin/env python3
"""tools/release --package-signed-bundle off a Mac, on a stand-in for a
signed bundle: the archive it writes (its entries, their times and modes,
and the signed install text), the SHA256SUMS it rewrites, that it says what
it could not verify, and the bundles and release folders it refuses
without touching anything."""

import hashlib
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import release_module
import signed_bundle

EPOCH = 1700000000
EXECUTABLE_MODE = 0o100755
FILE_MODE = 0o100644
FOLDER_MODE = 0o040755


def _sha256(path):
    with open(path, "rb") as content:
        return hashlib.sha256(content.read()).hexdigest()


def _snapshot(folder):
    """Every file below the folder with its content."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            with open(os.path.join(root, name), "rb") as content:
                found[os.path.relpath(os.path.join(root, name), folder)] = content.read()
    return found


class PackageSignedBundleTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="quayline-signed-bundle-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.version = release_module.VERSION
        self.stem = f"Quayline-{self.version}-macos-x86_64"
        self.bundle = signed_bundle.make(os.path.join(self.folder, "signing"), self.version)
        # A release as tools/release left it on Linux: two archives and their sums.
        self.dist = os.path.join(self.folder, "dist")
        os.mkdir(self.dist)
        self.windows = os.path.join(self.dist, f"Quayline-{self.version}-windows-x64.zip")
        for path, content in ((self.windows, b"windows archive"),
                              (os.path.join(self.dist, self.stem + ".zip"), b"unsigned macOS archive")):
            with open(path, "wb") as archive:
                archive.write(content)
        self.write_checksums()

    def write_checksums(self):
        with open(os.path.join(self.dist, "SHA256SUMS"), "w", encoding="utf-8") as sums:
            sums.writelines(f"{_sha256(os.path.join(self.dist, name))}  {name}\n"
                            for name in sorted(os.listdir(self.dist)) if name.endswith(".zip"))

    def package(self, bundle):
        environment = {name: value for name, value in os.environ.items() if not name.startswith("QUAYLINE_")}
        environment["SOURCE_DATE_EPOCH"] = str(EPOCH)
        return subprocess.run([sys.executable, "-B", os.path.join(release_module.SOURCE, "tools", "release"),
                               "--package-signed-bundle", bundle, "--dist", self.dist],
                              env=environment, capture_output=True, text=True, check=False)

    def test_writes_the_archive_as_a_release_does_with_the_signed_text(self):
        packaged = self.package(self.bundle)
        self.assertEqual(packaged.returncode, 0, packaged.stdout + packaged.stderr)
        self.assertIn("NOT verified here: that the signature of Quayline.plugin is valid", packaged.stdout)
        self.assertIn("signature and notarization NOT verified here", packaged.stdout)
        contents = self.stem + "/Quayline.plugin/Contents/"
        expected = [(self.stem + "/INSTALL.txt", FILE_MODE), (self.stem + "/Quayline.plugin/", FOLDER_MODE),
                    (contents, FOLDER_MODE), (contents + "Info.plist", FILE_MODE),
                    (contents + "MacOS/", FOLDER_MODE), (contents + "MacOS/Quayline", EXECUTABLE_MODE),
                    (contents + "Resources/", FOLDER_MODE), (contents + "Resources/Quayline.pipl", FILE_MODE),
                    (contents + "_CodeSignature/", FOLDER_MODE),
                    (contents + "_CodeSignature/CodeResources", FILE_MODE)]
        with zipfile.ZipFile(os.path.join(self.dist, self.stem + ".zip")) as archive:
            self.assertEqual([(info.filename, info.external_attr >> 16) for info in archive.infolist()], expected)
            self.assertEqual({info.date_time for info in archive.infolist()}, {time.gmtime(EPOCH)[:6]})
            text = archive.read(self.stem + "/INSTALL.txt").decode("ascii")
            with open(os.path.join(self.bundle, "Contents", "MacOS", "Quayline"), "rb") as executable:
                self.assertEqual(archive.read(contents + "MacOS/Quayline"), executable.read())
        self.assertTrue(text.startswith(f"Quayline {self.version} for macOS"), text[:60])
        self.assertNotIn("NOT SIGNED", text.upper())
        with open(os.path.join(self.dist, "SHA256SUMS"), encoding="utf-8") as sums:
            self.assertEqual(sums.read().splitlines(), [
                f"{_sha256(os.path.join(self.dist, self.stem + '.zip'))}  {self.stem}.zip",
                f"{_sha256(self.windows)}  {os.path.basename(self.windows)}"])
        self.assertEqual(sorted(os.listdir(self.dist)),
                         sorted([self.stem + ".zip", os.path.basename(self.windows), "SHA256SUMS"]))

    def test_refuses_what_it_cannot_package_as_signed_and_changes_nothing(self):
        def rewrite(*path, content, mode=0o755):
            def change(bundle, _):
                with open(os.path.join(bundle, *path), "wb") as output:
                    output.write(content)
                os.chmod(os.path.join(bundle, *path), mode)
            return change

        def other_version(bundle, _):
            path = os.path.join(bundle, "Contents", "Info.plist")
            with open(path, "rb") as info:
                values = plistlib.load(info)
            values["CFBundleShortVersionString"] = "0.0.1"
            with open(path, "wb") as info:
                plistlib.dump(values, info)

        def renamed(bundle, _):
            os.rename(bundle, os.path.join(os.path.dirname(bundle), "Other.plugin"))
            return os.path.join(os.path.dirname(bundle), "Other.plugin")

        def windows_archive(dist):
            return os.path.join(dist, f"Quayline-{self.version}-windows-x64.zip")

        def changed_archive(_, dist):
            with open(windows_archive(dist), "wb") as archive:
                archive.write(b"changed")

        def archive_of_another_version(_, dist):
            with open(os.path.join(dist, "Quayline-0.0.1-windows-x64.zip"), "wb") as archive:
                archive.write(b"older")

        executable = ("Contents", "MacOS", "Quayline")
        cases = [
            ("no seal", lambda bundle, _: shutil.rmtree(os.path.join(bundle, "Contents", "_CodeSignature")),
             "codesign has not sealed it"),
            ("arm64", rewrite(*executable, content=signed_bundle.macho(cpu=signed_bundle.CPU_ARM64)),
             "is not a 64-bit x86-64 Mach-O bundle"),
            ("a library", rewrite(*executable, content=signed_bundle.macho(file_type=signed_bundle.MACHO_DYLIB)),
             "is not a 64-bit x86-64 Mach-O bundle"),
            ("not a Mach-O file", rewrite(*executable, content=b"#!/bin/sh\n"), "too short to be a Mach-O"),
            ("executable not signed", rewrite(*executable, content=signed_bundle.macho(signed=False)),
             "no embedded code signature"),
            ("not executable", rewrite(*executable, content=signed_bundle.macho(), mode=0o644),
             "Contents/MacOS/Quayline is not executable"),
            ("a symbolic link", lambda bundle, _: os.symlink("Info.plist", os.path.join(bundle, "Contents", "Link")),
             "symbolic links, which the archive cannot keep: Contents/Link"),
            ("no property list", lambda bundle, _: os.unlink(os.path.join(bundle, "Contents", "Resources",
                                                                          "Quayline.pipl")),
             "holds no property list"),
            ("another version", other_version, "is version 0.0.1"),
            ("another name", renamed, "is not a folder named Quayline.plugin"),
            ("an archive missing", lambda _, dist: os.unlink(windows_archive(dist)), "which is not in"),
            ("an archive changed", changed_archive, "is not what .*SHA256SUMS says it is"),
            ("an archive of another version", archive_of_another_version, "which is not of version"),
        ]
        for name, change, message in cases:
            with self.subTest(case=name):
                self.setUp()
                bundle = change(self.bundle, self.dist) or self.bundle
                before = _snapshot(self.dist)
                refused = self.package(bundle)
                self.assertEqual(refused.returncode, 1, refused.stdout)
                self.assertRegex(refused.stderr, message)
                self.assertIn("nothing was packaged", refused.stderr)
                self.assertEqual(_snapshot(self.dist), before)


if __name__ == "__main__":
    release_module.main(__doc__)
