#!/usr/bin/python3
"""A test song for timing lyrics by the voice, as hard as real music: two
synthetic voices (espeak-ng) taking turns over drums (kick, snare, closed and
open hats), a bass line and held chords. Writes <out>.wav and <out>-loud.wav
(44.1 kHz stereo; in the loud one the band is 12 dB louder), <out>.txt (the
sung lines) and <out>.truth, the time in ms at which each line starts, found
on the voice alone before mixing.
Usage: make_band_song.py <out without extension> <language: en, pt, fr, de, es or it>"""
import array
import math
import random
import subprocess
import sys
import tempfile
import wave

RATE = 44100
LINES = {
    "en": ["Walking down the empty street tonight", "Every window shows a different light",
           "I will carry you along the river", "Hold my hand and never let it go",
           "The summer rain is falling on the town", "We are dancing till the morning comes",
           "Tell me everything you want to say", "All the stars are shining over me",
           "Nothing in the world can break us now", "Sing it one more time before we leave"],
    "pt": ["Eu vou cantar a noite inteira", "O sol nasceu na beira do mar",
           "Meu coração bate mais forte", "A chuva cai sobre a cidade",
           "Vem dançar comigo até o dia", "Tudo que eu quero é você aqui",
           "As estrelas brilham no céu", "Nada vai separar a gente",
           "Canta comigo mais uma vez", "A vida é bela quando você vem"],
    "fr": ["Je marche seul dans la nuit", "La lumière danse sur la mer",
           "Ta voix me ramène à la maison", "Le vent emporte nos secrets",
           "Nous chantons jusqu'au matin", "Dis-moi tout ce que tu veux",
           "Les étoiles brillent pour nous", "Rien ne pourra nous séparer",
           "Chante encore une fois avec moi", "La vie est belle quand tu viens"],
    "de": ["Ich gehe allein durch die Nacht", "Das Licht tanzt auf dem Wasser",
           "Deine Stimme bringt mich heim", "Der Wind trägt unsere Träume",
           "Wir singen bis zum Morgen", "Sag mir alles was du willst",
           "Die Sterne leuchten über mir", "Nichts kann uns jetzt trennen",
           "Sing es noch einmal mit mir", "Das Leben ist schön mit dir"],
    "es": ["Camino solo por la noche", "La luz baila sobre el mar",
           "Tu voz me lleva a casa", "El viento guarda los secretos",
           "Cantamos hasta la mañana", "Dime todo lo que quieres",
           "Las estrellas brillan para ti", "Nada nos puede separar",
           "Canta conmigo otra vez", "La vida es bella cuando vienes"],
    "it": ["Cammino solo nella notte", "La luce danza sul mare",
           "La tua voce mi porta a casa", "Il vento porta i nostri sogni",
           "Cantiamo fino al mattino", "Dimmi tutto quello che vuoi",
           "Le stelle brillano per noi", "Niente ci potrà separare",
           "Canta con me ancora una volta", "La vita è bella quando vieni"],
}
VOICES = {"en": ["en-us", "en-us+f3"], "pt": ["pt-br", "pt-br+f3"], "fr": ["fr", "fr+f3"],
          "de": ["de", "de+f3"], "es": ["es", "es+f3"], "it": ["it", "it+f3"]}


def speech(text, voice):
    with tempfile.NamedTemporaryFile(suffix=".wav") as f:
        subprocess.run(["espeak-ng", "-v", voice, "-s", "150", "-w", f.name, text], check=True)
        w = wave.open(f.name)
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    out = []
    step = rate / RATE
    n = int((len(samples) - 2) / step)
    for i in range(n):
        x = i * step
        j = int(x)
        t = x - j
        out.append(samples[j] * (1 - t) + samples[j + 1] * t)
    return out


def band(total, rnd):
    """Drums, bass and chords at 120 beats a minute, in A minor."""
    beat = RATE // 2
    bar = beat * 4
    out = [0.0] * total
    roots = [55.0, 43.65, 65.41, 49.0]  # A, F, C, G
    chords = [[220.0, 261.6, 329.6], [174.6, 220.0, 261.6], [261.6, 329.6, 392.0],
              [196.0, 246.9, 293.7]]
    hat_state = 0.0
    for i in range(total):
        b = i % beat
        nbeat = (i // beat) % 4
        nbar = (i // bar) % 4
        tb = b / RATE
        x = 0.0
        # kick on 1 and 3, snare (a tone and a noise burst) on 2 and 4
        if nbeat in (0, 2) and tb < 0.3:
            f = 48 + 80 * math.exp(-tb * 35)
            x += 12000 * math.exp(-tb * 14) * math.sin(2 * math.pi * f * tb)
        if nbeat in (1, 3) and tb < 0.25:
            x += 6000 * math.exp(-tb * 22) * math.sin(2 * math.pi * 190 * tb)
            x += 9000 * math.exp(-tb * 28) * (rnd.random() * 2 - 1)
        # hats on every eighth: white noise, crudely high-passed; open on the
        # last eighth of a bar
        e = i % (beat // 2)
        te = e / RATE
        open_hat = nbeat == 3 and b >= beat // 2
        decay = 9 if open_hat else 60
        if te < (0.2 if open_hat else 0.05):
            n = rnd.random() * 2 - 1
            hp = n - hat_state
            hat_state = n
            x += 3500 * math.exp(-te * decay) * hp
        # bass: the root on every eighth, a plucked saw
        t = i / RATE
        root = roots[nbar]
        ph = (t * root) % 1.0
        x += 5000 * math.exp(-te * 6) * (2 * ph - 1)
        # chords held through the bar
        for f in chords[nbar]:
            x += 700 * (2 * ((t * f) % 1.0) - 1) * 0.5 + 700 * math.sin(2 * math.pi * f * 1.003 * t)
        out[i] = x
    return out


def main():
    base, language = sys.argv[1], sys.argv[2]
    rnd = random.Random(20261217)
    starts, voices = [], []
    at = 2.0
    for k, text in enumerate(LINES[language]):
        v = speech(text, VOICES[language][k % 2])
        starts.append(int(at * RATE))
        voices.append(v)
        at += len(v) / RATE + 0.5 + rnd.random() * 0.8
    total = int((at + 1.5) * RATE)
    voice = [0.0] * total
    for s, v in zip(starts, voices):
        for i, x in enumerate(v):
            voice[s + i] += x
    # Each line's start on the voice alone: the first sample above 3 % of its peak.
    truth = []
    for s, v in zip(starts, voices):
        peak = max(abs(x) for x in v)
        first = next(i for i, x in enumerate(v) if abs(x) > 0.03 * peak)
        truth.append(round((s + first) * 1000 / RATE))
    music = band(total, rnd)
    for suffix, gain in (("", 1.0), ("-loud", 4.0)):
        mixed = [voice[i] + gain * 0.5 * music[i] for i in range(total)]
        peak = max(abs(x) for x in mixed)
        scale = 30000 / peak
        frames = array.array("h")
        for x in mixed:
            y = int(x * scale)
            frames.append(y)
            frames.append(y)
        with wave.open(base + suffix + ".wav", "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(frames.tobytes())
    with open(base + ".truth", "w") as f:
        f.write("\n".join(str(t) for t in truth) + "\n")
    with open(base + ".txt", "w", encoding="utf-8") as f:
        f.write("\n".join(LINES[language]) + "\n")


main()
