#!/usr/bin/python3
"""Cantolux beside the players people would pick instead, through one private
PulseAudio server on a virtual X display: CPU per minute while playing a
three-minute song, and peak memory (the start to the first sound beside
mpv's is bench_player's "pulse" figure). Peers that are not installed are left
out (qmmp, audacious and mpv are Debian packages; none is needed to build or
test Cantolux).

    bench-peers.py <build folder>      (run under xvfb-run)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

WARM_UP = 4
SECONDS = 20


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    folder = tempfile.mkdtemp(prefix="cantolux-peers-")
    try:
        return run(build, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(build, folder):
    server, pulse = start_server(folder)
    song = os.path.join(folder, "song.mp3")
    shutil.copyfile(os.path.join(build, "fixtures", "song.mp3"), song)
    beep = os.path.join(folder, "beep.mp3")
    shutil.copyfile(os.path.join(build, "fixtures", "beep440.mp3"), beep)
    cantolux = os.path.abspath(os.path.join(build, "app", "cantolux"))
    players = [("cantolux", lambda f: [cantolux, f])]
    if shutil.which("qmmp"):
        players.append(("qmmp", lambda f: ["qmmp", f]))
    if shutil.which("audacious"):
        players.append(("audacious", lambda f: ["audacious", f]))
    if shutil.which("mpv"):
        players.append(("mpv", lambda f: ["mpv", "--no-video", "--no-terminal", "--ao=pulse",
                                          "--force-window=no", f]))
    cpu, rss = {}, {}
    for name, command in players:
        home = os.path.join(folder, "home-" + name)
        os.makedirs(home, exist_ok=True)
        env = dict(pulse, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=os.path.join(folder, "run"))
        env.pop("SDL_AUDIODRIVER", None)
        env.pop("QT_QPA_PLATFORM", None)
        p = subprocess.Popen(command(song), env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(WARM_UP)
        before = ticks(p.pid)
        time.sleep(SECONDS)
        after = ticks(p.pid)
        cpu[name] = (after - before) / os.sysconf("SC_CLK_TCK") * 60 / SECONDS
        rss[name] = peak_rss_mb(p.pid)
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        print("peer_playback_cpu_s_per_min_%s: %.2f s" % (name, cpu[name]))
        print("peer_peak_rss_mb_%s: %.1f MB" % (name, rss[name]))
    windowed = [n for n in ("qmmp", "audacious") if n in cpu]
    if windowed:
        cheapest = min(windowed, key=lambda n: cpu[n])
        print("playback_cpu_vs_cheapest_windowed_peer: %.2f" % (cpu["cantolux"] / cpu[cheapest]))
        smallest = min(windowed, key=lambda n: rss[n])
        print("peak_rss_vs_smallest_windowed_peer: %.2f" % (rss["cantolux"] / rss[smallest]))
    server.terminate()
    server.wait()
    return 0


def start_server(folder):
    run, home = os.path.join(folder, "run"), os.path.join(folder, "server-home")
    os.makedirs(run, mode=0o700)
    os.makedirs(home, mode=0o700)
    socket = os.path.join(folder, "native")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
         "--load=module-null-sink sink_name=nullsink",
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket],
        env=dict(os.environ, XDG_RUNTIME_DIR=run, HOME=home), stderr=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(socket):
            break
        time.sleep(0.01)
    time.sleep(0.3)
    return server, dict(os.environ, PULSE_SERVER="unix:" + socket)


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime: the player and helpers it waited for
    return sum(int(v) for v in fields[11:15])


def peak_rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


if __name__ == "__main__":
    sys.exit(main())
