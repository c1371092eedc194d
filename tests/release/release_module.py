"""tools/release, loaded as a module so that tests can call its steps, and
the command line of the tests that need only the project's source folder
and version."""

import argparse
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

# The project's source folder and its version, set by main() before the tests run.
SOURCE = None
VERSION = None


def load(source):
    path = os.path.join(source, "tools", "release")
    loader = importlib.machinery.SourceFileLoader("release", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("release", loader))
    loader.exec_module(module)
    return module


class ReleaseTestCase(unittest.TestCase):
    """Gives each test tools/release as self.release and a folder of its own as self.folder."""

    @classmethod
    def setUpClass(cls):
        cls.release = load(SOURCE)

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="quayline-release-test-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name


def main(description):
    """Runs the tests of the calling script, given --source and --version."""
    global SOURCE, VERSION
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--version", required=True, help="the CMake project version")
    args, rest = parser.parse_known_args()
    SOURCE, VERSION = args.source, args.version
    unittest.main(module="__main__", argv=[sys.argv[0], "-v"] + rest)
