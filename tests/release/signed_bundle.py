"""A stand-in for a Quayline.plugin that codesign signed: the bundle's
layout, an executable that is only the header and load commands of an
x86-64 Mach-O bundle, one of them the embedded signature's, and the folder
of codesign's seal. Nothing in it is a real signature."""

import os
import plistlib
import struct

MACHO_MAGIC_64 = 0xFEEDFACF
CPU_X86_64 = 0x01000007
CPU_ARM64 = 0x0100000C
MACHO_BUNDLE = 8
MACHO_DYLIB = 6
LC_UUID = 0x1B
LC_CODE_SIGNATURE = 0x1D


def macho(cpu=CPU_X86_64, file_type=MACHO_BUNDLE, signed=True):
    commands = [struct.pack("<II16s", LC_UUID, 24, bytes(16))]
    if signed:
        commands.append(struct.pack("<IIII", LC_CODE_SIGNATURE, 16, 4096, 272))
    body = b"".join(commands)
    return struct.pack("<IiiIIIII", MACHO_MAGIC_64, cpu, 3, file_type, len(commands), len(body), 0, 0) + body


def _write(path, content, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as output:
        output.write(content)
    os.chmod(path, mode)


def seal(bundle):
    """Gives a bundle the signed executable and the seal's folder."""
    _write(os.path.join(bundle, "Contents", "MacOS", "Quayline"), macho(), 0o755)
    _write(os.path.join(bundle, "Contents", "_CodeSignature", "CodeResources"), b"<plist/>\n")


def make(folder, version):
    """A signed bundle of the version in the folder; answers its path."""
    bundle = os.path.join(folder, "Quayline.plugin")
    info = {"CFBundleExecutable": "Quayline", "CFBundleName": "Quayline", "CFBundlePackageType": "QVLZ",
            "CFBundleShortVersionString": version, "CFBundleVersion": version,
            "LSMinimumSystemVersion": "11.0", "KXPlugInPropertyList": "Quayline.pipl"}
    _write(os.path.join(bundle, "Contents", "Info.plist"), plistlib.dumps(info))
    _write(os.path.join(bundle, "Contents", "Resources", "Quayline.pipl"), b"property list")
    seal(bundle)
    return bundle
