#!/usr/bin/python3
"""Checks that no source folder includes a folder above it.

The layers, bottom up: platform; the sound engine (audio) and the formats
(mpeg, store, i18n); id3; the
cores of playlist and lyrics; ui; the windows of playlist and lyrics; app.
A core file is one that is not a window: it includes no Qt header and no
window, which keeps the formats, tags and lyrics usable without a screen.
Usage: layering.py <source folder>; prints each offence, exit 1 if any.
"""
import os
import re
import sys

FOLDERS = ["platform", "audio", "mpeg", "store", "i18n", "id3", "playlist", "lyrics", "align", "ui", "app"]
CORE_RANK = {"platform": 0, "audio": 1, "mpeg": 1, "store": 1, "i18n": 1, "id3": 2,
             "playlist": 3, "lyrics": 3, "align": 3, "ui": 4, "app": 6}
WINDOW_RANK = 5  # the windows of playlist/ and lyrics/
# platform/'s own layer over the desktop uses Qt, and is still the bottom.
PLATFORM_DESKTOP = {"dialogs", "cursors", "singleinstance", "mpris", "settings"}
WINDOW_FILES = {"lyriceditor", "lyrichighlighter", "recentstorage", "waveformstrip"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def is_window(folder, stem):
    if folder in ("ui", "app"):
        return True
    if folder == "platform":
        return False
    return stem.startswith("frm_") or stem in WINDOW_FILES


def rank(folder, stem):
    if folder in ("playlist", "lyrics") and is_window(folder, stem):
        return WINDOW_RANK
    return CORE_RANK[folder]


def offences(root):
    found = []
    for folder in FOLDERS:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            own = rank(folder, stem)
            window = is_window(folder, stem)
            where = f"{folder}/{name}"
            for kind, target in INCLUDE.findall(text):
                if kind == "<":
                    if target.startswith("Q") and not window and not (
                            folder == "platform" and stem in PLATFORM_DESKTOP):
                        found.append(f"{where}: a core file includes Qt <{target}>")
                    continue
                parts = target.split("/")
                if len(parts) != 2 or parts[0] not in CORE_RANK:
                    continue
                other_folder, other_stem = parts[0], os.path.splitext(parts[1])[0]
                if folder == "platform" and other_folder != "platform":
                    found.append(f"{where}: platform/ includes {target}")
                elif rank(other_folder, other_stem) > own:
                    found.append(f"{where}: includes {target}, a layer above it")
                elif not window and is_window(other_folder, other_stem):
                    found.append(f"{where}: a core file includes the window {target}")
    return found


if __name__ == "__main__":
    problems = offences(sys.argv[1] if len(sys.argv) > 1 else ".")
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)
