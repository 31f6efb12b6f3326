#!/usr/bin/python3
"""A long run of the program through a private PulseAudio server, driven as a
desktop drives it: a queue of 3-second tones, and every second or two a speed
change, a seek or a track change sent through MPRIS. Every sample the sink
plays is recorded; at the end each silence longer than 50 ms before the
queue's end is printed, and the count and the longest as figures.

    soak-pulse.py <build folder> [seconds]

Needs pulseaudio, parec, dbus-run-session and dbus-send (Debian's pulseaudio,
pulseaudio-utils and dbus packages). Not part of `make test`: it takes as long
as it is told to (ten minutes by default)."""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 600
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ or os.environ.get("SOAK_INNER") != "1":
        # A session bus of its own, so MPRIS reaches only this program.
        env = dict(os.environ, SOAK_INNER="1")
        return subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
    folder = tempfile.mkdtemp(prefix="cantolux-soak-")
    run, home = os.path.join(folder, "run"), os.path.join(folder, "home")
    os.makedirs(run, mode=0o700)
    os.makedirs(home, mode=0o700)
    socket = os.path.join(folder, "native")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
         "--load=module-null-sink sink_name=nullsink",
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket],
        env=dict(os.environ, XDG_RUNTIME_DIR=run, HOME=home),
        stderr=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(socket):
            break
        time.sleep(0.01)
    time.sleep(0.3)
    pulse = dict(os.environ, PULSE_SERVER="unix:" + socket)
    pulse.pop("SDL_AUDIODRIVER", None)
    recording = os.path.join(folder, "sink.raw")
    with open(recording, "wb") as out:
        began = time.monotonic()
        recorder = subprocess.Popen(
            ["parec", "-d", "nullsink.monitor", "--latency-msec=20", "--format=s16le",
             "--rate=%d" % RATE, "--channels=2", "--raw"], env=pulse, stdout=out)
    tracks = []
    count = int(seconds / 3) + 5
    for i in range(count):
        path = os.path.join(folder, "t%03d.mp3" % i)
        shutil.copyfile(os.path.join(build, "fixtures", "beep440.mp3"), path)
        tracks.append(path)
    program = subprocess.Popen(
        [os.path.join(build, "app", "cantolux")] + tracks,
        env=dict(pulse, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=folder),
        stderr=subprocess.DEVNULL)
    time.sleep(2)
    sent = {"Rate": 0, "Seek": 0, "Next": 0}
    log = []  # when each command went, from the recording's start
    stop = time.monotonic() + seconds
    rng = random.Random(29)
    while time.monotonic() < stop and program.poll() is None:
        time.sleep(rng.uniform(0.8, 2.0))
        what = rng.choice(["Rate", "Rate", "Seek", "Next"])
        sent[what] += 1
        log.append((time.monotonic() - began, what))
        if what == "Rate":
            mpris(["org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
                   "string:Rate", "variant:double:%s" % rng.choice(["0.5", "0.75", "1.0"])])
        elif what == "Seek":
            mpris(["org.mpris.MediaPlayer2.Player.Seek",
                   "int64:%d" % rng.choice([-1500000, -500000, 500000, 1200000])])
        else:
            mpris(["org.mpris.MediaPlayer2.Player.Next"])
    program.send_signal(signal.SIGTERM)
    program.wait()
    time.sleep(0.3)
    recorder.terminate()
    recorder.wait()
    server.terminate()
    server.wait()
    report(recording, sent, log)
    shutil.rmtree(folder, ignore_errors=True)
    return 0


def mpris(call):
    subprocess.call(["dbus-send", "--session", "--dest=org.mpris.MediaPlayer2.cantolux",
                     "--type=method_call", "/org/mpris/MediaPlayer2"] + call,
                    stderr=subprocess.DEVNULL)


def report(recording, sent, log):
    import array
    samples = array.array("h")
    with open(recording, "rb") as f:
        samples.frombytes(f.read())
    left = samples[0::2]
    first = next((i for i, v in enumerate(left) if abs(v) > 1000), None)
    if first is None:
        print("no sound was recorded")
        return
    last = len(left) - 1
    while last > first and abs(left[last]) <= 1000:
        last -= 1
    gaps = []
    quiet = 0
    for i in range(first, last + 1):
        if abs(left[i]) <= 1000:
            quiet += 1
        else:
            if quiet > RATE * 50 // 1000:
                gaps.append((i - quiet, quiet))
            quiet = 0
    for start, length in gaps:
        at = start / RATE
        # The command sent last before it (the recording starts a little
        # after the clock used for the commands: give it 0.2 s).
        before = [c for c in log if c[0] <= at + 0.2]
        cause = "%s %.0f ms before" % (before[-1][1], (at - before[-1][0]) * 1000) if before else "-"
        print("silence of %d ms at %.2f s (%s)" % (length * 1000 // RATE, at, cause))
    print("commands sent: %s" % ", ".join("%s %d" % kv for kv in sorted(sent.items())))
    print("soak_heard_seconds: %.0f s" % ((last - first) / RATE))
    print("soak_silences_over_50ms: %d" % len(gaps))
    print("soak_longest_silence_ms: %d ms" % (max((g[1] for g in gaps), default=0) * 1000 // RATE))


if __name__ == "__main__":
    sys.exit(main())
