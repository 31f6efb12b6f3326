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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mp3audio import audio_of  # noqa: E402
from mutagen.id3 import (APIC, COMM, ID3, TALB, TCON, TDRC, TDRL, TIPL, TIT2, TMCL, TMOO, TPE1,
                         TSO2, TSOA, TSOP, TSOT, TXXX, TYER, USLT)

TOOL, SOURCE = sys.argv[1], sys.argv[2]
failures = []
passed = 0


def check(name, got, expected):
    global passed
    if got != expected:
        failures.append(f"{name}: got {got!r}, expected {expected!r}")
    else:
        passed += 1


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

    # 3. Frames that only 2.4 has survive a save as 2.3, in forms 2.3 readers show.
    path = os.path.join(tmp, "only24.mp3")
    shutil.copy(SOURCE, path)
    t = ID3()
    t.add(TSOP(encoding=3, text=["Beatles, The"]))
    t.add(TSOA(encoding=3, text=["Abbey Road"]))
    t.add(TSOT(encoding=3, text=["Something"]))
    t.add(TSO2(encoding=3, text=["Beatles"]))
    t.add(TMCL(encoding=3, people=[["piano", "Ana"]]))
    t.add(TIPL(encoding=3, people=[["producer", "Bia"]]))
    t.add(TMOO(encoding=3, text=["calm"]))
    t.add(TDRL(encoding=3, text=["2005-01-02"]))
    t.add(USLT(encoding=3, lang="eng", desc="", text="00:01 = x"))
    t.save(path, v2_version=4)
    tool("save", path)
    back = ID3(path, translate=False)
    check("2.4-only saved as", back.version[:2], (2, 3))
    for frame, text in (("TSOP", "Beatles, The"), ("TSOA", "Abbey Road"), ("TSOT", "Something"),
                        ("TSO2", "Beatles")):
        check(f"2.4-only {frame}", [str(x) for x in back.getall(frame)[0].text] if back.getall(frame) else None, [text])
    people = back.getall("IPLS")
    check("2.4-only credits", sorted(map(tuple, people[0].people)) if people else None,
          [("piano", "Ana"), ("producer", "Bia")])
    check("2.4-only mood", [str(x) for x in back.getall("TXXX:TMOO")[0].text] if back.getall("TXXX:TMOO") else None, ["calm"])
    check("2.4-only release", [str(x) for x in back.getall("TXXX:TDRL")[0].text] if back.getall("TXXX:TDRL") else None, ["2005-01-02"])
    check("2.4-only lyrics", back.getall("USLT")[0].text, "00:01 = x")
    check("2.4-only audio", audio_of(path), original_audio)

    # 4. Damaged tags other taggers leave: a 2.4 tag with plain frame sizes and
    # a 2.3 tag with a stray extended-header flag. After our save mutagen
    # reads every frame.
    def frame(fid, body, plain):
        n = len(body)
        size = n.to_bytes(4, "big") if plain else bytes(
            [(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
        return fid.encode() + size + b"\0\0" + body

    def synchsafe(n):
        return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

    lyrics = b"\0eng\0" + ("00:%02d = line\r\n" % 1).encode() * 20
    frames24 = frame("TIT2", b"\0Plain sizes", True) + frame("USLT", lyrics, True) + bytes(64)
    frames23 = (b"TIT2" + (11).to_bytes(4, "big") + b"\0\0" + b"\0Stray flag" +
                b"USLT" + len(lyrics).to_bytes(4, "big") + b"\0\0" + lyrics + bytes(64))
    for name, head, frames in (("plain24", b"ID3\4\0\0", frames24),
                               ("stray23", b"ID3\3\0\x40", frames23)):
        path = os.path.join(tmp, name + ".mp3")
        open(path, "wb").write(head + synchsafe(len(frames)) + frames + original_audio)
        tool("save", path)
        back = ID3(path, translate=False)
        check(f"{name} title", back.getall("TIT2")[0].text[0] if back.getall("TIT2") else None,
              "Plain sizes" if name == "plain24" else "Stray flag")
        check(f"{name} lyrics", back.getall("USLT")[0].text if back.getall("USLT") else None,
              lyrics[5:].decode())
        check(f"{name} audio", audio_of(path), original_audio)

    # 5. A tag of many frames (20,000 user texts, each named apart, and a
    # second title that duplicates the first): every user text survives our
    # save in its order, the duplicate goes, the lyrics join them.
    path = os.path.join(tmp, "many.mp3")
    shutil.copy(SOURCE, path)
    t = ID3()
    t.add(TIT2(encoding=0, text=["first"]))
    for i in range(20000):
        t.add(TXXX(encoding=0, desc=f"key{i:05d}", text=[f"value {i}"]))
    t.save(path, v2_version=3)
    with open(path, "r+b") as f:  # a second TIT2 mutagen would not write itself
        data = f.read()
        size = int.from_bytes(data[6:10], "big")
        size = (size & 0x7F) | ((size >> 8) & 0x7F) << 7 | ((size >> 16) & 0x7F) << 14 | \
            ((size >> 24) & 0x7F) << 21
        extra = b"TIT2" + (7).to_bytes(4, "big") + b"\0\0" + b"\0second"
        frames_end = 10
        while frames_end < 10 + size and data[frames_end] != 0:
            frames_end += 10 + int.from_bytes(data[frames_end + 4:frames_end + 8], "big")
        data = data[:frames_end] + extra + data[frames_end:10 + size] + data[10 + size:]
        data = data[:6] + synchsafe(size + len(extra)) + data[10:]
        f.seek(0)
        f.write(data)
    tool("set-lyrics", path, sheet_file)
    back = ID3(path, translate=False)
    got = [(x.desc, x.text) for x in back.getall("TXXX")]
    wrong = [g for i, g in enumerate(got) if g != (f"key{i:05d}", [f"value {i}"])]
    check("many: user texts (count, first wrong)", (len(got), wrong[:1]), (20000, []))
    check("many: titles", [x.text for x in back.getall("TIT2")], [["first"]])
    check("many: lyrics", back.getall("USLT")[0].text if back.getall("USLT") else None, sheet)
    check("many: audio", audio_of(path), original_audio)

    # 6. Removing the tag leaves the audio alone.
    tool("remove", ours)
    check("removed", open(ours, "rb").read(), original_audio)

for f in failures:
    print("FAIL", f)
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
