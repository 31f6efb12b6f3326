"""Interoperability of our ID3v2 writer and reader with an independent one.

Files we save must read the same in mutagen; tags mutagen writes (ID3v2.3 and
2.4, several encodings, pictures, user texts) must read right in ours and
survive our save. The audio after the tag never changes.

    interop_mutagen.py <id3tool> <some.mp3>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TXXX, TYER, USLT

TOOL, SOURCE = sys.argv[1], sys.argv[2]
failures = []
passed = 0


def check(name, got, expected):
    global passed
    if got != expected:
        failures.append(f"{name}: got {got!r}, expected {expected!r}")
    else:
        passed += 1


def audio_of(path):
    data = open(path, "rb").read()
    if data[:3] == b"ID3":
        size = 0
        for b in data[6:10]:
            size = size * 128 + (b & 0x7F)
        data = data[10 + size:]
    return data


def tool(*args):
    out = subprocess.run([TOOL, *args], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"id3tool {args}: {out.stderr}")
    return out.stdout


with tempfile.TemporaryDirectory() as tmp:
    original_audio = audio_of(SOURCE)

    # 1. Our save read by mutagen.
    ours = os.path.join(tmp, "ours.mp3")
    shutil.copy(SOURCE, ours)
    sheet = "00:01 = Olá\r\n00:02 = Привет €\r\n00:03 = blank"
    sheet_file = os.path.join(tmp, "sheet.txt")
    open(sheet_file, "wb").write(sheet.encode("utf-8"))
    tool("set-lyrics", ours, sheet_file)
    tags = ID3(ours, translate=False)
    check("our version", tags.version[:2], (2, 3))
    uslt = tags.getall("USLT")
    check("our USLT count", len(uslt), 1)
    check("our USLT text", uslt[0].text, sheet)
    check("our USLT lang", uslt[0].lang, "XXX")
    check("our USLT desc", uslt[0].desc, "")
    check("our audio", audio_of(ours), original_audio)

    # 2. Mutagen's tags read and saved by us, in both versions.
    for version in (3, 4):
        path = os.path.join(tmp, f"mutagen{version}.mp3")
        shutil.copy(SOURCE, path)
        t = ID3()
        t.add(TIT2(encoding=3 if version == 4 else 1, text=["Título €"]))
        t.add(TPE1(encoding=1, text=["Ana", "Bia"]))
        t.add(TXXX(encoding=1, desc="Mood", text=["calmo"]))
        t.add(COMM(encoding=0, lang="eng", desc="note", text="a comment"))
        t.add(USLT(encoding=1, lang="por", desc="letra", text="00:05 = Canção\r\n00:09 = blank"))
        t.add(APIC(encoding=0, mime="image/png", type=3, desc="capa",
                   data=b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4))
        t.save(path, v2_version=version, v23_sep="/")

        dump = json.loads(tool("dump", path))
        frames = {f["id"]: f for f in dump["frames"]}
        check(f"v{version} read version", dump["version"], version)
        check(f"v{version} TIT2", frames["TIT2"]["values"], ["Título €"])
        expected_artists = ["Ana", "Bia"] if version == 4 else ["Ana/Bia"]
        check(f"v{version} TPE1", frames["TPE1"]["values"], expected_artists)
        check(f"v{version} TXXX", (frames["TXXX"]["desc"], frames["TXXX"]["values"]),
              ("Mood", ["calmo"]))
        check(f"v{version} USLT", (frames["USLT"]["lang"], frames["USLT"]["desc"],
                                   frames["USLT"]["text"]),
              ("por", "letra", "00:05 = Canção\r\n00:09 = blank"))
        check(f"v{version} APIC", (frames["APIC"]["mime"], frames["APIC"]["type"],
                                   frames["APIC"]["desc"], bytes.fromhex(frames["APIC"]["data"])),
              ("image/png", 3, "capa", b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4))

        # What the tag window shows for a file without an ID3v1 tag.
        t = ID3(path, translate=False)
        t.add(TALB(encoding=1, text=["Álbum"]))
        t.add(TCON(encoding=0, text=["(17)"]))
        if version == 4:
            t.add(TDRC(encoding=3, text=["2021-05-01"]))
        else:
            t.add(TYER(encoding=0, text=["2019"]))
        t.save(path, v2_version=version, v23_sep="/")
        fields = json.loads(tool("fields", path))
        check(f"v{version} fields", fields,
              {"artist": "Ana/Bia", "title": "Título €",
               "album": "Álbum", "year": "2021" if version == 4 else "2019", "genre": "Rock",
               "comment": "a comment"})

        tool("save", path)
        back = ID3(path, translate=False)
        check(f"v{version} saved as", back.version[:2], (2, 3))
        check(f"v{version} saved TIT2", back.getall("TIT2")[0].text, ["Título €"])
        check(f"v{version} saved TPE1", back.getall("TPE1")[0].text, ["Ana/Bia"])
        check(f"v{version} saved TXXX", back.getall("TXXX")[0].text, ["calmo"])
        c = back.getall("COMM")[0]
        check(f"v{version} saved COMM", (c.lang, c.desc, c.text), ("eng", "note", ["a comment"]))
        u = back.getall("USLT")[0]
        check(f"v{version} saved USLT", (u.lang, u.desc, u.text),
              ("por", "letra", "00:05 = Canção\r\n00:09 = blank"))
        p = back.getall("APIC")[0]
        check(f"v{version} saved APIC", (p.mime, p.type, p.desc, p.data),
              ("image/png", 3, "capa", b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4))
        check(f"v{version} audio", audio_of(path), original_audio)

    # 3. Removing the tag leaves the audio alone.
    tool("remove", ours)
    check("removed", open(ours, "rb").read(), original_audio)

for f in failures:
    print("FAIL", f)
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
