"""The audio of an MP3 file: what follows its ID3v2 tag, for the scripts
that check a save never touched it."""


def audio_of(path):
    data = open(path, "rb").read()
    if data[:3] == b"ID3":
        size = 0
        for b in data[6:10]:
            size = size * 128 + (b & 0x7F)
        data = data[10 + size:]
    return data
