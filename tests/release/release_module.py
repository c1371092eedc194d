"""tools/release, loaded as a module so that tests can call its steps."""

import importlib.machinery
import importlib.util
import os


def load(source):
    path = os.path.join(source, "tools", "release")
    loader = importlib.machinery.SourceFileLoader("release", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("release", loader))
    loader.exec_module(module)
    return module
