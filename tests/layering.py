#!/usr/bin/python3
"""Checks that no source folder includes a folder above it.

The layers are the build's own: the top CMakeLists.txt adds the folders from
the bottom layer up, and a folder may include only itself and the folders
added before it. Within a folder, the windows may include the core and not
the other way round: a file is a window when the build compiles it into a
library or program that uses Qt (a header goes with its .cpp), and a file
the build does not list is a window when it includes Qt. So the cores of the
formats, tags and lyrics stay usable without a screen.
Usage: layering.py <source folder>; prints each offence, exit 1 if any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SUBDIRECTORY = re.compile(r'^\s*add_subdirectory\(\s*([\w./-]+)', re.M)
TARGET = re.compile(r'\b(?:add_library|add_executable)\(\s*([\w-]+)([^)]*)\)')
LINKS = re.compile(r'\btarget_link_libraries\(\s*([\w-]+)([^)]*)\)')
AUTOMOC = re.compile(r'\bset_target_properties\(([^)]*?)\bPROPERTIES\b[^)]*\bAUTOMOC\s+ON')
SOURCE = re.compile(r'^[\w./-]+\.(?:cpp|h)$')


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def folders_in_order(root):
    """The folders the top CMakeLists.txt adds, bottom layer first."""
    listing = os.path.join(root, "CMakeLists.txt")
    order = []
    for name in SUBDIRECTORY.findall(read(listing)) if os.path.isfile(listing) else []:
        name = name.strip("/")
        if "/" not in name and name not in order and os.path.isdir(os.path.join(root, name)):
            order.append(name)
    return order


def build_targets(root, folders):
    """Per folder, {source file: target}; and the set of targets that use Qt."""
    sources, links, qt = {}, {}, set()
    for folder in folders:
        listing = os.path.join(root, folder, "CMakeLists.txt")
        text = read(listing) if os.path.isfile(listing) else ""
        automoc_everywhere = re.search(r'\bset\(\s*CMAKE_AUTOMOC\s+ON', text)
        own = sources.setdefault(folder, {})
        for name, args in TARGET.findall(text):
            for word in args.split():
                if SOURCE.match(word):
                    own.setdefault(word, name)
            if automoc_everywhere:
                qt.add(name)
        for names in AUTOMOC.findall(text):
            qt.update(names.split())
        for name, args in LINKS.findall(text):
            links.setdefault(name, set()).update(args.split())
    # A target that links Qt, or one of ours that does, uses Qt.
    changed = True
    while changed:
        changed = False
        for name, linked in links.items():
            if name not in qt and any(l.startswith("Qt6::") or l in qt for l in linked):
                qt.add(name)
                changed = True
    return sources, qt


def classify(root, folders):
    """{(folder, stem): (text, is window)} for every .h and .cpp of the folders."""
    sources, qt = build_targets(root, folders)
    files = {}
    for folder in folders:
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp") or not os.path.isfile(os.path.join(path, name)):
                continue
            text = read(os.path.join(path, name))
            listed = sources[folder]
            target = listed.get(name) or listed.get(stem + ".cpp") or listed.get(stem + ".h")
            if target is not None:
                window = target in qt
            else:
                window = any(kind == "<" and t.startswith("Q") for kind, t in INCLUDE.findall(text))
            files[(folder, name)] = (text, window)
    return files


def offences(root):
    folders = folders_in_order(root)
    rank = {folder: i for i, folder in enumerate(folders)}
    files = classify(root, folders)
    windows = {(folder, os.path.splitext(name)[0])
               for (folder, name), (_, window) in files.items() if window}
    found = []
    for (folder, name), (text, window) in sorted(files.items()):
        where = f"{folder}/{name}"
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                if target.startswith("Q") and not window:
                    found.append(f"{where}: a core file includes Qt <{target}>")
                continue
            parts = target.split("/")
            if len(parts) != 2 or parts[0] not in rank:
                continue
            other, other_stem = parts[0], os.path.splitext(parts[1])[0]
            if rank[other] > rank[folder]:
                found.append(f"{where}: includes {target}, a layer above it")
            elif not window and (other, other_stem) in windows:
                found.append(f"{where}: a core file includes the window {target}")
    return found


if __name__ == "__main__":
    problems = offences(sys.argv[1] if len(sys.argv) > 1 else ".")
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)
