"""No kept fuzz input or test data file names a folder of the machine it came from.

The fuzzers start from seeds the build writes into its own folders, so what they find names the build folder, the
corpus or the clone it ran in. Kept as it is, such an input ties the tests to that machine and tells anyone who
reads it where it was built; a kept input names invented folders instead (the same length keeps every byte of the
fault in its place).

Looked through: every fuzz target's "regressions" folder and every "tests/data" folder under the source root.
A machine's folder is any path under /work/, a path under /tmp, /home, /root and their like that passes through a
build's, a corpus' or a findings folder, and the source root, the build folder and the home folder of the machine
running the check.
"""

import argparse
import os
import re
import sys

# Characters that cannot stand right before a path's first slash (so "homework/" is no "/work/").
_START = rb"(?<![\w.~%-])"
_PART = rb"[^/\s\"'<>&;]+"
_GENERIC = [
    re.compile(_START + rb"/work/[^\s\"'<>&;]*"),
    re.compile(_START + rb"/(?:tmp|var/tmp|home|root|builds?|mnt|srv|opt|Users)/(?:" + _PART + rb"/)*?"
               rb"[^/\s\"'<>&;]*(?:build|corpus|findings)[^/\s\"'<>&;]*/", re.IGNORECASE),
]


def kept_folders(root):
    """The folders of kept inputs and test data under the root, leaving out build folders and hidden ones."""
    for folder, children, _ in os.walk(root):
        children[:] = sorted(c for c in children if not c.startswith(".") and
                             not os.path.exists(os.path.join(folder, c, "CMakeCache.txt")))
        parent = os.path.basename(os.path.dirname(folder))
        name = os.path.basename(folder)
        if (name, parent) in (("regressions", "fuzz"), ("data", "tests")):
            yield folder
            children[:] = []


def machine_paths(data, own):
    """The machine paths in a file's bytes; UTF-16 text is read with its zero bytes left out."""
    found = []
    for text in (data, data.replace(b"\0", b"")):
        for pattern in _GENERIC + own:
            found += [m.group(0).decode("latin-1") for m in pattern.finditer(text)]
    return sorted(set(found))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source root")
    parser.add_argument("--machine-folder", action="append", default=[],
                        help="a folder of this machine that no kept file may name (the build, the home folder)")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    own = []
    for folder in [root] + args.machine_folder + [os.environ.get("HOME", "")]:
        folder = folder.rstrip("/")
        # "/" or a folder the generic patterns leave to invented paths ("/tmp") says nothing of this machine.
        if folder.count("/") >= 2 or (folder.count("/") == 1 and folder not in ("/tmp", "/home", "/root")):
            own.append(re.compile(_START + re.escape(folder.encode()) + rb"(?:/|$)"))
    faults = 0
    files = 0
    for folder in kept_folders(root):
        for base, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    found = machine_paths(f.read(), own)
                files += 1
                for text in found:
                    print(f"{os.path.relpath(path, root)}: names a machine's folder: {text}")
                    faults += 1
    if files == 0:
        print(f"no kept inputs or test data found under {root}")
        return 1
    print(f"{files} kept inputs and test data files, {faults} machine paths")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
