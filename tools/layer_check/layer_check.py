#!/usr/bin/env python3
"""Checks that every include of the program runs downward, and that pictures are decoded only where they are held
to the pixel budget.

The top folders stand in one order, framework < graphics < render < authoring < app; the engine stands apart and
is reached only through engine/include (tests also through the engine's test helpers, engine/tests), and only the
engine includes FFmpeg's headers. Each library's CMake names the libraries it uses. An include fails the
check when it names a header of a folder to the right of the including file's folder, or a header of a library
that the including file's target does not use, directly or through the libraries it uses.

Two sub-folders (app/shell, app/production, ...) whose program files include each other both ways fail the check
too: the libraries of a folder stand together in the order. ALLOWED_PAIRS lists the pairs still waiting to be cut.

A picture from outside the program is decoded only by the budgeted loaders (PICTURE_DECODING_FILES), a picture of
the program's own data only by the one helper for trusted pictures; a call that decodes a picture anywhere else
(outside the tests) fails the check.

The model (written by the build into layer_model.txt) has one record per line, fields apart by tabs:
    library <name> <folder>     a library and the folder it is made of
    target <name>               any target of the build
    source <target> <file>      a source file of a target
    uses <target> <name>        a target or library named in a target's link
"""

import argparse
import os
import re
import sys
from collections import defaultdict

FOLDER_ORDER = ["framework", "graphics", "render", "authoring", "app"]
ENGINE = "engine"
ENGINE_INTERFACE = "engine/include/"
# The engine's test helpers, which the program's tests may use beside its interface.
ENGINE_TEST_HELPERS = "engine/tests/"
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".cpp", ".cc", ".c", ".inl", ".ipp")
LINK_ONLY = re.compile(r"^\$<LINK_ONLY:(.*)>$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# FFmpeg's own headers: only the engine links the video library.
FFMPEG_INCLUDE = re.compile(r"^\s*#\s*include\s*<(lib(?:avcodec|avformat|avutil|avfilter|avdevice|swscale|swresample|"
                            r"postproc)/[^>]+)>")

# Sub-folders that may still include each other both ways, each with why: {(a, b): "why"}. None is left; a new pair
# is cut by moving the code, not listed here.
ALLOWED_PAIRS = {}

# The only files that decode pictures: the budgeted loaders (the checks the engine and the program share, the
# program's toolkit loader and the engine's own), and the program's helper for trusted pictures (its own data and the
# system's icons).
PICTURE_DECODING_FILES = {
    "engine/pictures/picture_source.cpp",
    "graphics/document/picture_file.cpp",
    "framework/core/toolkit/trusted_picture.cpp",
    "engine/media/picture_loader.cpp",
}
PICTURE_DECODERS = [
    (re.compile(r"\bLoadFile\s*\("), "loads a picture with the toolkit"),
    (re.compile(r"\bwx(?:Bitmap|Image|Icon|Cursor)\s*\w*\s*\((?:[^()]|\([^()]*\))*,\s*wxBITMAP_TYPE_\w+"),
     "makes a toolkit picture from a file or stream"),
    (re.compile(r"\bwxBitmapBundle::From(?:Files|SVGFile|Resources)\s*\("), "loads a picture with the toolkit"),
    (re.compile(r"\bwxBitmapDataObject\s+\w+\s*[;{]"), "lets the toolkit decode a picture of the clipboard"),
    (re.compile(r"\bFreeImage_(?:Load\w*|OpenMultiBitmap\w*|LockPage)\s*\("), "decodes a picture with FreeImage"),
    (re.compile(r"\bgdk_pixbuf_(?:new_from_\w+|loader_\w+)\s*\("), "decodes a picture with gdk-pixbuf"),
]
# The rich-text handlers' LoadFile reads XML, not a picture.
RICH_TEXT_HANDLER = re.compile(r"\bwxRichText\w*Handler\s+(\w+)\s*[({;]")
LINE_COMMENT = re.compile(r"//.*$")


class Model:
    def __init__(self):
        self.libraries = {}  # name -> folder
        self.targets = set()
        self.sources = defaultdict(set)  # file -> targets
        self.uses = defaultdict(set)  # target -> names
        self.closures = {}

    @staticmethod
    def read(path):
        model = Model()
        with open(path, encoding="utf-8") as lines:
            for number, line in enumerate(lines, 1):
                fields = line.rstrip("\n").split("\t")
                if fields == [""]:
                    continue
                kind, rest = fields[0], fields[1:]
                if kind == "library" and len(rest) == 2:
                    model.libraries[rest[0]] = rest[1].strip("/")
                    model.targets.add(rest[0])
                elif kind == "target" and len(rest) == 1:
                    model.targets.add(rest[0])
                elif kind == "source" and len(rest) == 2:
                    model.sources[rest[1]].add(rest[0])
                elif kind == "uses" and len(rest) == 2:
                    # A static library's private links reach its users as $<LINK_ONLY:name>.
                    model.uses[rest[0]].add(LINK_ONLY.sub(r"\1", rest[1]))
                else:
                    raise ValueError(f"{path}:{number}: not a record of the model: {line.strip()}")
        return model

    def closure(self, target):
        """The target and every target it uses, directly or through them."""
        if target not in self.closures:
            seen = {target}
            todo = [target]
            while todo:
                for used in self.uses.get(todo.pop(), ()):
                    if used in self.targets and used not in seen:
                        seen.add(used)
                        todo.append(used)
            self.closures[target] = seen
        return self.closures[target]


def top_folder(path):
    return path.split("/", 1)[0]


def folder_rank(path):
    top = top_folder(path)
    return FOLDER_ORDER.index(top) if top in FOLDER_ORDER else None


def in_tests(path, below):
    """True when path lies in a tests folder of the folder below (or of one of its sub-folders)."""
    rest = path[len(below):].lstrip("/") if below else path
    return "tests" in rest.split("/")[:-1]


def sub_folder(path):
    """The folder two levels down a path names (app/shell for app/startup/x.cpp), or None above it."""
    parts = path.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else None


class Checker:
    def __init__(self, root, model):
        self.root = root
        self.model = model
        self.edges = defaultdict(dict)  # sub-folder -> {sub-folder it includes: the first such include}
        # The deepest folder first, so that a sub-folder that is a library of its own wins over its parent.
        self.folders = sorted(((folder, name) for name, folder in model.libraries.items()),
                              key=lambda entry: -len(entry[0]))
        self.test_sources = defaultdict(set)  # tests folder -> targets with a source in it
        for path, targets in model.sources.items():
            tests = self.tests_folder(path)
            if tests:
                self.test_sources[tests] |= targets

    @staticmethod
    def tests_folder(path):
        parts = path.split("/")
        if "tests" not in parts[:-1]:
            return None
        return "/".join(parts[: parts.index("tests") + 1])

    def library_of(self, path):
        for folder, name in self.folders:
            if path.startswith(folder + "/"):
                return name, folder
        return None, None

    def owner(self, path):
        """The library a header belongs to, or None for test helpers and files of no library."""
        name, folder = self.library_of(path)
        if name is None or in_tests(path, folder):
            return None
        return name

    def allowed(self, path):
        """The libraries a file may include from, or None when no target of the build holds it."""
        targets = set(self.model.sources.get(path, ()))
        if not targets:
            tests = self.tests_folder(path)
            name, folder = self.library_of(path)
            if tests and (name is None or tests.startswith(folder + "/")):
                targets = set(self.test_sources.get(tests, ()))
            if not targets and name is not None:
                targets = {name}
        if not targets:
            return None
        allowed = set()
        for target in targets:
            allowed |= self.model.closure(target)
        return allowed

    def resolve(self, path, included):
        for candidate in (included, os.path.normpath(os.path.join(os.path.dirname(path), included))):
            if not candidate.startswith("..") and os.path.isfile(os.path.join(self.root, candidate)):
                return candidate.replace(os.sep, "/")
        return None

    def check_file(self, path):
        problems = []
        rank = folder_rank(path)
        in_engine = top_folder(path) == ENGINE
        allowed = None if in_engine else self.allowed(path)
        user = (self.model.sources.get(path) and sorted(self.model.sources[path])[0]) or self.library_of(path)[0]
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                ffmpeg = None if in_engine else FFMPEG_INCLUDE.match(line)
                if ffmpeg:
                    problems.append(f"{path}:{number}: includes <{ffmpeg.group(1)}>; only the engine uses FFmpeg")
                    continue
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = self.resolve(path, match.group(1))
                if header is None:
                    continue
                where = f"{path}:{number}: "
                header_rank = folder_rank(header)
                # An include to the right is a fault of its own, not half of a pair.
                if (not in_engine and self.tests_folder(path) is None and header_rank is not None
                        and rank is not None and header_rank <= rank):
                    here, there = sub_folder(path), sub_folder(header)
                    if here and there and here != there:
                        self.edges[here].setdefault(there, f'{path}:{number} includes "{header}"')
                if in_engine:
                    if header_rank is not None:
                        problems.append(where + f'the engine includes "{header}" of the program')
                    continue
                if top_folder(header) == ENGINE:
                    if header.startswith(ENGINE_INTERFACE):
                        continue
                    if self.tests_folder(path) is None:
                        problems.append(where + f'"{header}" is inside the engine; the program reaches it only '
                                        f"through {ENGINE_INTERFACE}")
                    elif not header.startswith(ENGINE_TEST_HELPERS):
                        problems.append(where + f'"{header}" is inside the engine; tests reach it only through '
                                        f"{ENGINE_INTERFACE} and the engine's test helpers ({ENGINE_TEST_HELPERS})")
                    continue
                if rank is not None and header_rank is not None and header_rank > rank:
                    problems.append(where + f'includes "{header}" of {top_folder(header)}/, which stands right of '
                                    f"{top_folder(path)}/")
                    continue
                owner = self.owner(header)
                if owner is None or allowed is None or owner in allowed:
                    continue
                problems.append(where + f'includes "{header}" of {owner}, which {user} does not use')
        return problems

    def check_picture_decoding(self, path):
        """Calls that decode a picture outside the budgeted loaders and the helper for trusted pictures."""
        if path in PICTURE_DECODING_FILES or self.tests_folder(path) is not None:
            return []
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as text:
            lines = [LINE_COMMENT.sub("", line) for line in text]
        handlers = set(RICH_TEXT_HANDLER.findall("".join(lines)))
        problems = []
        for number, line in enumerate(lines, 1):
            for pattern, what in PICTURE_DECODERS:
                for match in pattern.finditer(line):
                    receiver = re.search(r"(\w+)\s*(?:\.|->)\s*$", line[: match.start()])
                    if what.startswith("loads") and receiver and receiver.group(1) in handlers:
                        continue
                    problems.append(f"{path}:{number}: {what} outside the budgeted picture loaders "
                                    "(graphics/document/picture_file.h; pictures of the program's own data: "
                                    "framework/core/toolkit/trusted_picture.h)")
        return problems

    def files(self):
        for top in FOLDER_ORDER + [ENGINE]:
            for folder, subfolders, names in os.walk(os.path.join(self.root, top)):
                subfolders.sort()
                for name in sorted(names):
                    if name.endswith(SOURCE_SUFFIXES):
                        yield os.path.relpath(os.path.join(folder, name), self.root).replace(os.sep, "/")

    def two_way_pairs(self):
        """Pairs of sub-folders whose program files include each other both ways (after run)."""
        return sorted((a, b) for a, targets in self.edges.items() for b in targets if a < b and a in self.edges.get(b, ()))

    def pair_problems(self, allowed=None):
        """The two-way pairs that are not allowed, each with one include of either way (after run)."""
        allowed = ALLOWED_PAIRS if allowed is None else allowed
        return [f"{a} <-> {b}: the sub-folders include each other both ways ({self.edges[a][b]}; "
                f"{self.edges[b][a]})" for a, b in self.two_way_pairs() if (a, b) not in allowed]

    def run(self, allowed_pairs=None):
        problems = []
        count = 0
        for path in self.files():
            count += 1
            problems += self.check_file(path)
            problems += self.check_picture_decoding(path)
        return count, problems + self.pair_problems(allowed_pairs)


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True, help="the project's source folder")
    parser.add_argument("--model", required=True, help="the build's layer_model.txt")
    parser.add_argument("--pairs", action="store_true",
                        help="also list the sub-folders that include each other both ways, the allowed ones too")
    options = parser.parse_args(arguments)
    checker = Checker(options.root, Model.read(options.model))
    count, problems = checker.run()
    if options.pairs:
        pairs = checker.two_way_pairs()
        for a, b in pairs:
            why = ALLOWED_PAIRS.get((a, b))
            print(f"{a} <-> {b}" + (f" (allowed: {why})" if why else ""))
        print(f"include check: {len(pairs)} pair(s) of sub-folders include each other both ways")
    for a, b in sorted(set(ALLOWED_PAIRS) - set(checker.two_way_pairs())):
        print(f"include check: {a} and {b} no longer include each other both ways; take the pair out of ALLOWED_PAIRS")
    for problem in problems:
        print(problem)
    if problems:
        print(f"include check: {len(problems)} fault(s) in {count} files: includes against the order "
              f"{' < '.join(FOLDER_ORDER)} or past the libraries their target uses, sub-folders that include each "
              "other both ways, or pictures decoded outside the budgeted loaders")
        return 1
    waiting = len(checker.two_way_pairs())
    print(f"include check: {count} files, every include runs downward, no two sub-folders include each other both "
          f"ways{f' but {waiting} allowed pair(s)' if waiting else ''}, every picture is decoded within the budget")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
