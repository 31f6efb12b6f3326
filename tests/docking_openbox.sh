#!/bin/bash
# Docked windows under a real window manager (openbox on a virtual X server):
# the satellites dock at start, follow the player when the window manager
# moves it (a drag by its background, or a move from outside), one the user
# dragged away stays there, and a right click on the player docks them again.
#   docking_openbox.sh <cantolux> <fixture.mp3>
set -u
APP_BIN=$1; FIXTURE=$2
WORK=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }
cleanup() { kill $APP $OB $XV 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
APP=; OB=; XV=
trap cleanup EXIT
. "$(dirname "$0")/openbox_session.sh"
start_openbox 1400x1100

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
       SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL= LANGUAGE=
unset QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
printf '[Janelas]\nlista=true\ntag=true\neditor=true\nposicao=@Point(120 100)\n' \
  > "$XDG_CONFIG_HOME/Cantolux.conf"
"$APP_BIN" "$FIXTURE" 2> "$WORK/err.txt" & APP=$!

win() { xdotool search --all --onlyvisible --pid $APP --name "^$1\$" 2>/dev/null | head -1; }
at() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y"; }
# A sanitizer build beside other tests may take a while to show them.
for _ in $(seq 300); do [ -n "$(win 'Editar Letra MP3')" ] && break; sleep 0.1; done
MAIN=$(win Cantolux); LIST=$(win 'Lista de MP3'); TAG=$(win 'ID3 Tag MP3'); EDIT=$(win 'Editar Letra MP3')
[ -n "$MAIN" ] && [ -n "$LIST" ] && [ -n "$TAG" ] && [ -n "$EDIT" ] || fail "the windows did not show"
sleep 0.5

# Each satellite at its offset from the player (or, for "free", anywhere else).
expect_docked() { # <moment> <list: docked|free>
  read -r mx my < <(at $MAIN)
  read -r lx ly < <(at $LIST); read -r tx ty < <(at $TAG); read -r ex ey < <(at $EDIT)
  if [ "$2" = docked ]; then
    [ "$lx $ly" = "$mx $((my + 212))" ] || fail "$1: list at $lx,$ly, player at $mx,$my"
  else
    [ "$lx $ly" != "$mx $((my + 212))" ] || fail "$1: the list the user put away was docked"
  fi
  [ "$tx $ty" = "$mx $((my + 371))" ] || fail "$1: tag at $tx,$ty, player at $mx,$my"
  [ "$ex $ey" = "$((mx + 375)) $my" ] || fail "$1: editor at $ex,$ey, player at $mx,$my"
}
expect_docked "start" docked

# A drag with the mouse from x,y by dx,dy, in two moves as a hand makes it.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1 sleep 0.2 \
    mousemove $(($1 + 20)) $(($2 + 20)) sleep 0.1 mousemove $(($1 + $3)) $(($2 + $4)) sleep 0.3 \
    mouseup 1
  sleep 1
}

# The window manager's move: a drag by the player's background.
read -r mx my < <(at $MAIN)
drag $((mx + 200)) $((my + 20)) 130 70
read -r nx ny < <(at $MAIN)
[ "$nx $ny" != "$mx $my" ] || fail "the window manager did not move the player"
expect_docked "after a drag" docked

# The user drags the list away: it stays there when the player is moved
# from outside; the others follow.
read -r lx ly < <(at $LIST)
drag $((lx + 300)) $((ly + 8)) 200 152
read -r ux uy < <(at $LIST)
[ "$ux $uy" != "$lx $ly" ] || fail "the list could not be dragged away"
xdotool windowmove $MAIN 60 40
sleep 1
[ "$(at $MAIN)" = "60 40" ] || fail "the player was not moved from outside"
[ "$(at $LIST)" = "$ux $uy" ] || fail "the list the user put away moved with the player"
expect_docked "after a move from outside" free

# A right click on the player docks them all again.
xdotool mousemove 260 60 click 3
sleep 0.5
xdotool key Escape
sleep 0.5
expect_docked "after a right click" docked
# Against the screen's right edge the editor docks to the left of the
# player, and at its bottom the list and the tag stack above it: a docked
# window never lies over the player, nor off the screen.
xdotool windowmove $MAIN 1017 100
sleep 1
read -r mx my < <(at $MAIN)
read -r ex ey < <(at $EDIT)
[ "$ex $ey" = "$((mx - 375)) $my" ] || fail "at the right edge: editor at $ex,$ey, player at $mx,$my"
xdotool windowmove $MAIN 100 880
sleep 1
read -r mx my < <(at $MAIN)
read -r lx ly < <(at $LIST); read -r tx ty < <(at $TAG); read -r ex ey < <(at $EDIT)
[ "$lx $ly" = "$mx $((my - 159))" ] || fail "at the bottom: list at $lx,$ly, player at $mx,$my"
[ "$tx $ty" = "$mx $((my - 318))" ] || fail "at the bottom: tag at $tx,$ty, player at $mx,$my"
# The editor, taller than the room below the player's top, moves up to end
# at the screen's bottom.
eval "$(xdotool getwindowgeometry --shell $EDIT)"
[ "$ex $ey" = "$((mx + 375)) $((1100 - HEIGHT))" ] ||
  fail "at the bottom: editor at $ex,$ey (${HEIGHT} high), player at $mx,$my"
# The minimise button: the player becomes iconic with its satellites, and the
# window manager brings all of them back.
state() { xprop -id $MAIN WM_STATE | awk '/window state/ {print $3}'; }
xdotool windowmove $MAIN 120 100
sleep 1
xdotool mousemove $((120 + 345)) $((100 + 10)) click 1
for _ in $(seq 50); do [ "$(state)" = Iconic ] && break; sleep 0.2; done
sleep 0.5
[ "$(state)" = Iconic ] || fail "the minimise button left the player $(state)"
[ -z "$(win 'Editar Letra MP3')" ] || fail "the editor stayed on screen while the player was minimised"
xdotool windowactivate $MAIN
# The window manager takes its time on a busy machine: up to 10 s.
for _ in $(seq 50); do [ "$(state)" = Normal ] && break; sleep 0.2; done
# and it stays so once its satellites are back.
sleep 1
if [ "$(state)" != Normal ]; then
  # What the window manager and the program make of it, for whoever reads
  # the failure.
  xprop -id $MAIN WM_STATE _NET_WM_STATE WM_HINTS _NET_WM_DESKTOP WM_TRANSIENT_FOR
  kill -0 $OB 2>/dev/null && echo "openbox runs" || echo "openbox is gone"
  tail -n 5 "$WORK/openbox.log" "$WORK/err.txt"
  # Once seen on a busy machine: a satellite shown again while it still
  # held the iconic state was mapped iconic, and openbox iconified the
  # player along with it.
  fail "the window manager left the player $(state) after its activation"
fi
for name in 'Lista de MP3' 'ID3 Tag MP3' 'Editar Letra MP3'; do
  [ -n "$(win "$name")" ] || fail "$name did not come back with the player"
done
echo "docked under openbox: at start, after a drag, after a move from outside; a freed list stays; a right click docks again; at the screen's edges on the other side; minimised and restored with every satellite"

