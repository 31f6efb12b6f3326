#!/usr/bin/python3
"""A test song for snapping stamps to the voice: spoken phrases from a speech
synthesiser (espeak-ng) over a steady backing with a kick drum every half
second. Writes <out>.wav (44.1 kHz stereo) and <out>.truth, the time in ms
at which each phrase starts, found on the voice alone before mixing.
Usage: make_voice_song.py <out without extension>"""
import array
import math
import random
import subprocess
import sys
import tempfile
import wave

RATE = 44100
PHRASES = ["Hello my love", "Shine on me tonight", "Every road leads home",
           "Dancing in the rain", "Never let me go", "Under the silver moon",
           "Take my hand again", "Winter turns to spring", "Sing it loud and clear",
           "Forever and a day"]


def speech(text):
    with tempfile.NamedTemporaryFile(suffix=".wav") as f:
        subprocess.run(["espeak-ng", "-s", "150", "-w", f.name, text], check=True)
        w = wave.open(f.name)
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    # To 44.1 kHz by linear interpolation.
    out = []
    step = rate / RATE
    n = int((len(samples) - 2) / step)
    for i in range(n):
        x = i * step
        j = int(x)
        t = x - j
        out.append(samples[j] * (1 - t) + samples[j + 1] * t)
    return out


def main():
    base = sys.argv[1]
    rnd = random.Random(20261217)
    starts = []  # where each phrase's audio is placed, in samples
    voices = []
    at = 1.0
    for text in PHRASES:
        v = speech(text)
        starts.append(int(at * RATE))
        voices.append(v)
        at += len(v) / RATE + 0.6 + rnd.random() * 0.5
    total = int((at + 1.0) * RATE)
    voice = [0.0] * total
    for s, v in zip(starts, voices):
        for i, x in enumerate(v):
            voice[s + i] += x
    # Where each phrase starts on the voice alone: the first sample above 3 %
    # of the phrase's peak.
    truth = []
    for s, v in zip(starts, voices):
        peak = max(abs(x) for x in v)
        first = next(i for i, x in enumerate(v) if abs(x) > 0.03 * peak)
        truth.append(round((s + first) * 1000 / RATE))
    # The backing: a kick every half second (a falling 50-120 Hz sine and a
    # short bright click), a soft chord held throughout, a little noise.
    mix = array.array("h")
    kick_every = RATE // 2
    for i in range(total):
        k = i % kick_every
        tk = k / RATE
        kick = 0.0
        if tk < 0.25:
            freq = 50 + 70 * math.exp(-tk * 30)
            kick = 9000 * math.exp(-tk * 18) * math.sin(2 * math.pi * freq * tk)
            if tk < 0.006:
                kick += 5000 * (rnd.random() * 2 - 1) * (1 - tk / 0.006)
        t = i / RATE
        pad = 900 * (math.sin(2 * math.pi * 220 * t) + math.sin(2 * math.pi * 277.2 * t) +
                     math.sin(2 * math.pi * 329.6 * t))
        noise = 150 * (rnd.random() * 2 - 1)
        x = 0.8 * voice[i] + kick + pad + noise
        x = max(-32767, min(32767, int(x)))
        mix.append(x)
        mix.append(x)
    with wave.open(base + ".wav", "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(mix.tobytes())
    with open(base + ".truth", "w") as f:
        f.write("\n".join(str(t) for t in truth) + "\n")


main()
