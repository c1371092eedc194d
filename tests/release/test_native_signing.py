#!/usr/bin/env python3
"""The release's signing steps for Windows (signtool) and for a Mac (codesign,
notarytool, stapler), run against stand-ins of those tools that record how
they are called: which settings sign, which stop the release, that the
password stays out of the log, that a bundle the notary refuses is never
stapled or packaged as signed, that a signed bundle's archive carries the
signed install text, and that a bundle signed by hand is checked with
codesign and stapler before it is packaged on a Mac. The real tools run
only on their own systems; these tests show what the release asks of them."""

import contextlib
import io
import json
import os
import sys
import tempfile

from unittest import mock

import release_module
import signed_bundle

STAND_IN = """#!{python}
import json, os, sys
with open(os.environ["QUAYLINE_TEST_CALLS"], "a", encoding="utf-8") as calls:
    calls.write(json.dumps([os.path.basename(sys.argv[0])] + sys.argv[1:]) + "\\n")
if sys.argv[1:3] == ["notarytool", "submit"]:
    print(json.dumps({{"id": "42", "status": os.environ["QUAYLINE_TEST_NOTARY_STATUS"],
                       "message": "stand-in"}}))
"""
NOTARY_KEY = {"QUAYLINE_NOTARY_KEY": "AuthKey.p8", "QUAYLINE_NOTARY_KEY_ID": "KEYID",
              "QUAYLINE_NOTARY_ISSUER": "issuer"}


class StandInTools(release_module.ReleaseTestCase):
    """Puts recording stand-ins of the signing tools first on the PATH."""

    def setUp(self):
        super().setUp()
        tools = os.path.join(self.folder, "tools")
        os.mkdir(tools)
        for tool in ("signtool", "codesign", "ditto", "xcrun"):
            path = os.path.join(tools, tool)
            with open(path, "w", encoding="utf-8") as script:
                script.write(STAND_IN.format(python=sys.executable))
            os.chmod(path, 0o755)
        self.calls = os.path.join(self.folder, "calls")
        variables = {"PATH": tools + os.pathsep + os.environ["PATH"],
                     "QUAYLINE_TEST_CALLS": self.calls,
                     "QUAYLINE_TEST_NOTARY_STATUS": "Accepted"}
        saved = {name: os.environ.get(name) for name in variables}
        os.environ.update(variables)
        self.addCleanup(self._restore, saved)
        self.target = self.release.Path(self.folder, "Quayline.plugin")
        self.target.mkdir()

    @staticmethod
    def _restore(saved):
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value

    def recorded(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls, encoding="utf-8") as calls:
            return [json.loads(line) for line in calls]

    def logged(self, call):
        """What call prints, and what it answers."""
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            answer = call()
        return output.getvalue(), answer


class SigntoolTest(StandInTools):
    def test_signs_with_sha256_and_a_time_stamp_and_keeps_the_password_out_of_the_log(self):
        dll = self.release.Path(self.folder, "Quayline.qvl")
        dll.write_bytes(b"MZ")
        log, signed = self.logged(lambda: self.release.sign_windows_dll(dll, {
            "QUAYLINE_SIGN_PFX": "codesign.pfx", "QUAYLINE_SIGN_PASSWORD": "s3cret-word",
            "QUAYLINE_TIMESTAMP_URL": "http://timestamp.invalid"}, host="Windows"))
        self.assertTrue(signed)
        (call,) = self.recorded()
        self.assertEqual(call, ["signtool", "sign", "/fd", "sha256", "/f", "codesign.pfx",
                                "/d", "Quayline", "/p", "s3cret-word",
                                "/tr", "http://timestamp.invalid", "/td", "sha256", str(dll)])
        self.assertNotIn("s3cret-word", log)

    def test_settings_that_stop_the_release_on_windows(self):
        for environment in ({"QUAYLINE_SIGN_CERT": "c.pem", "QUAYLINE_SIGN_KEY": "k.pem"},
                            {"QUAYLINE_SIGN_CERT": "c.pem"}):
            with self.subTest(environment=environment):
                self.assertRaises(self.release.ReleaseError, self.release.sign_windows_dll,
                                  self.release.Path(self.folder, "Quayline.qvl"), environment,
                                  host="Windows")
        self.assertEqual(self.recorded(), [])


class MacSigningTest(StandInTools):
    def sign(self, environment, host="Darwin"):
        return self.logged(lambda: self.release.sign_macos_bundle(self.target, environment, host))

    def test_signs_verifies_notarizes_and_staples_in_that_order(self):
        identity = {"QUAYLINE_CODESIGN_IDENTITY": "Developer ID Application: Test (TEAM)"}
        for credentials, notary_options in (
                ({"QUAYLINE_NOTARY_PROFILE": "quayline"}, ["--keychain-profile", "quayline"]),
                (NOTARY_KEY, ["--key", "AuthKey.p8", "--key-id", "KEYID", "--issuer", "issuer"])):
            with self.subTest(notary=notary_options[0]):
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(self.calls)
                _, signed = self.sign(dict(identity, **credentials))
                self.assertTrue(signed)
                calls = self.recorded()
                self.assertEqual([call[:3] for call in calls], [
                    ["codesign", "--force", "--timestamp"], ["codesign", "--verify", "--strict"],
                    ["ditto", "-c", "-k"], ["xcrun", "notarytool", "submit"],
                    ["xcrun", "stapler", "staple"], ["xcrun", "stapler", "validate"]])
                self.assertEqual(calls[0][3:], ["--options", "runtime", "--sign",
                                                identity["QUAYLINE_CODESIGN_IDENTITY"],
                                                str(self.target)])
                self.assertEqual(calls[3][-len(notary_options):], notary_options)

    def test_a_refused_notarization_stops_before_stapling(self):
        os.environ["QUAYLINE_TEST_NOTARY_STATUS"] = "Invalid"
        with self.assertRaisesRegex(self.release.ReleaseError, "Invalid"):
            self.sign(dict(NOTARY_KEY, QUAYLINE_CODESIGN_IDENTITY="Developer ID Application"))
        tools = [call[:3] for call in self.recorded()]
        self.assertIn(["xcrun", "notarytool", "log"], tools)
        self.assertNotIn(["xcrun", "stapler", "staple"], tools)

    def test_settings(self):
        identity = {"QUAYLINE_CODESIGN_IDENTITY": "Developer ID Application"}
        incomplete_key = dict(identity, QUAYLINE_NOTARY_KEY="AuthKey.p8")
        cases = [
            ({}, "Darwin", False),
            (NOTARY_KEY, "Darwin", False),
            (identity, "Darwin", "must be notarized"),
            (incomplete_key, "Darwin", "must be notarized"),
            (dict(identity, **NOTARY_KEY), "Linux", "only on a Mac"),
        ]
        for environment, host, expected in cases:
            with self.subTest(environment=environment, host=host):
                if expected is False:
                    log, signed = self.sign(environment, host)
                    self.assertFalse(signed)
                    self.assertIn("Quayline.plugin is NOT signed or notarized", log)
                else:
                    with self.assertRaisesRegex(self.release.ReleaseError, expected):
                        self.sign(environment, host)
        self.assertEqual(self.recorded(), [])


class MacPackagingTest(StandInTools):
    def test_the_archive_of_a_signed_bundle_has_the_signed_install_text(self):
        mac = self.release.MacOS("macos", self.release.Path(self.folder, "build"))
        unsigned_text = "Quayline for macOS, NOT SIGNED\n"

        def install(folder):
            # As cmake --install leaves it: the bundle and the unsigned bundle's text.
            signed_bundle.make(str(folder), release_module.VERSION)
            (folder / "INSTALL.txt").write_text(unsigned_text, encoding="utf-8")

        mac.install = install
        identity = dict(NOTARY_KEY, QUAYLINE_CODESIGN_IDENTITY="Developer ID Application")
        for environment, signature in ((identity, "signed and notarized"), ({}, "NOT signed or notarized")):
            with self.subTest(signature=signature), mock.patch.dict(os.environ, environment), \
                    mock.patch.object(self.release.platform, "system", return_value="Darwin"):
                if not environment:
                    os.environ.pop("QUAYLINE_CODESIGN_IDENTITY", None)
                staged = self.release.Path(tempfile.mkdtemp(dir=self.folder))
                self.assertEqual(self.logged(lambda: mac.stage(staged))[1], signature)
                text = (staged / "INSTALL.txt").read_text(encoding="ascii")
                if environment:
                    self.assertTrue(text.startswith(f"Quayline {release_module.VERSION} for macOS"), text[:60])
                    self.assertNotIn("NOT SIGNED", text.upper())
                else:
                    self.assertEqual(text, unsigned_text)

    def test_a_bundle_signed_by_hand_is_verified_before_it_is_packaged_on_a_mac(self):
        bundle = self.release.Path(signed_bundle.make(os.path.join(self.folder, "signing"),
                                                      release_module.VERSION))
        dist = self.release.Path(self.folder, "dist")
        log, archives = self.logged(lambda: self.release.package_signed_bundle(bundle, dist, host="Darwin"))
        self.assertEqual(self.recorded(), [["codesign", "--verify", "--strict", "--verbose=2", str(bundle)],
                                           ["xcrun", "stapler", "validate", str(bundle)]])
        self.assertEqual([packaged.signature for packaged in archives.values()],
                         ["signed and notarized, as codesign and stapler confirm"])
        self.assertNotIn("NOT verified", log)


if __name__ == "__main__":
    release_module.main(__doc__)
