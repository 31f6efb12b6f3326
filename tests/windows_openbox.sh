#!/bin/bash
# Windows that never get lost, under a real window manager (openbox on a
# virtual X server of 1600x1000, with a tray host):
# - at the screen's bottom right every docked window fits on the screen;
# - a click on the player's title after the menu was closed with Escape
#   does not leave the player stuck to the pointer;
# - Minimise in the tray menu after a minimise-button cycle takes the player
#   off the screen and the taskbar, and a double click on the tray icon
#   brings it back on screen, not iconic.
#   windows_openbox.sh <cantolux> <fixture.mp3>
set -u
APP_BIN=$1; FIXTURE=$2
WORK=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }
cleanup() { kill $APP $TRAY $OB $XV 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
APP=; TRAY=; OB=; XV=
trap cleanup EXIT
. "$(dirname "$0")/openbox_session.sh"
start_openbox 1600x1000
# The tray at the top left, clear of where the player goes.
trayer --edge top --align left --widthtype request --SetDockType true > /dev/null 2>&1 & TRAY=$!
sleep 1

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
       SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL= LANGUAGE=
unset QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
# The player at the bottom right with the list, the tag and the editor, and
# one recent file so the menu has a submenu to hover.
printf '[Janelas]\nlista=true\ntag=true\neditor=true\nposicao=@Point(1220 650)\n[ListaMP3]\n0=%s\n' \
  "$FIXTURE" > "$XDG_CONFIG_HOME/Cantolux.conf"
"$APP_BIN" "$FIXTURE" 2> "$WORK/err.txt" & APP=$!

win() { xdotool search --all --onlyvisible --pid $APP --name "^$1\$" 2>/dev/null | head -1; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y $WIDTH $HEIGHT"; }
at() { read -r x y _ < <(geometry "$1"); echo "$x $y"; }
for _ in $(seq 300); do [ -n "$(win 'Editar Letra MP3')" ] && break; sleep 0.1; done
MAIN=$(win Cantolux); LIST=$(win 'Lista de MP3'); TAG=$(win 'ID3 Tag MP3'); EDIT=$(win 'Editar Letra MP3')
[ -n "$MAIN" ] && [ -n "$LIST" ] && [ -n "$TAG" ] && [ -n "$EDIT" ] || fail "the windows did not show"
sleep 1

# 1. Every docked window lies wholly on the screen.
on_screen() { # <moment>
  local w name x y wd ht
  for name in Cantolux 'Lista de MP3' 'ID3 Tag MP3' 'Editar Letra MP3'; do
    w=$(win "$name"); read -r x y wd ht < <(geometry "$w")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + wd)) -le 1600 ] && [ $((y + ht)) -le 1000 ] ||
      fail "$1: $name at $x,$y (${wd}x$ht) runs off the 1600x1000 screen"
  done
}
read -r mx my < <(at $MAIN)
[ "$mx $my" = "1220 650" ] || fail "the player is at $mx,$my, not where it was left"
on_screen "the player at the bottom right"
read -r ex ey < <(at $EDIT)
[ $((ex + 375)) -le $mx ] || fail "the editor at $ex,$ey lies over the player at $mx,$my"
# A window dragged partly off the screen comes back with a right click on
# the player.
xdotool windowmove $EDIT 1500 900
sleep 0.5
xdotool mousemove $((mx + 60)) $((my + 60)) click 3
sleep 0.5
xdotool key Escape
sleep 0.5
on_screen "after a right click on the player"

# 2. The menu opened, Recent Files hovered, Escape twice, a click on the
# player's title: the player must not follow the pointer afterwards.
xdotool windowmove $MAIN 300 300
sleep 1
read -r mx my < <(at $MAIN)
xdotool mousemove $((mx + 15)) $((my + 17)) click 1   # the option button
sleep 0.7
# Recent Files is the menu's second entry.
xdotool mousemove $((mx + 40)) $((my + 28 + 36))
sleep 0.3
xdotool mousemove $((mx + 60)) $((my + 28 + 38))
sleep 1
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.5
xdotool mousemove $((mx + 200)) $((my + 40)) click 1   # the title, once
sleep 0.7
xdotool mousemove $((mx + 400)) $((my + 250))
sleep 0.3
xdotool mousemove $((mx + 420)) $((my + 270))
sleep 1
read -r nx ny < <(at $MAIN)
[ "$nx $ny" = "$mx $my" ] || fail "after a click on the title the player followed the pointer to $nx,$ny"
read -r lx ly < <(at $LIST)
[ "$lx $ly" = "$mx $((my + 212))" ] || fail "after the click the list is at $lx,$ly, the player at $mx,$my"
xdotool mousemove $((mx + 200)) $((my + 40))

# 3. The minimise button, a restore from the taskbar (the window manager's
# activation), Minimise in the tray menu, a double click on the tray icon.
state() { xprop -id $MAIN WM_STATE 2>/dev/null | awk '/window state/ {print $3}'; }
listed() { xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' $MAIN)"; }
xdotool mousemove $((mx + 345)) $((my + 10)) click 1
for _ in $(seq 50); do [ "$(state)" = Iconic ] && break; sleep 0.2; done
[ "$(state)" = Iconic ] || fail "the minimise button left the player $(state)"
xdotool windowactivate $MAIN
for _ in $(seq 50); do [ "$(state)" = Normal ] && break; sleep 0.2; done
sleep 1
[ "$(state)" = Normal ] || fail "the restore from the taskbar left the player $(state)"
# The tray icon: the child of trayer's panel named after the program.
ICON=$(xwininfo -root -tree | grep -A6 '"panel"' | grep '"Cantolux"' | head -1 | awk '{print $1}')
[ -n "$ICON" ] || fail "no tray icon"
eval "$(xwininfo -id "$ICON" | awk '/Absolute upper-left X/ {print "IX=" $4} /Absolute upper-left Y/ {print "IY=" $4}')"
xdotool mousemove $((IX + 5)) $((IY + 5)) click 3
sleep 0.8
xdotool key Down Return   # Minimise, the menu's first entry
sleep 1.5
[ -z "$(win Cantolux)" ] || fail "Minimise in the tray menu left the player on the screen ($(state))"
! listed || [ "$(state)" = Withdrawn ] || [ -z "$(state)" ] ||
  fail "Minimise in the tray menu left the player in the taskbar ($(state))"
xdotool mousemove $((IX + 5)) $((IY + 5)) click --repeat 2 --delay 80 1
for _ in $(seq 50); do [ "$(state)" = Normal ] && [ -n "$(win Cantolux)" ] && break; sleep 0.2; done
sleep 1
[ "$(state)" = Normal ] && [ -n "$(win Cantolux)" ] ||
  fail "a double click on the tray icon left the player $(state)"
for name in 'Lista de MP3' 'ID3 Tag MP3' 'Editar Letra MP3'; do
  [ -n "$(win "$name")" ] || fail "$name did not come back from the tray"
done
on_screen "back from the tray"
echo "under openbox: docked windows fit the screen at its corner, a click on the title after the menu moves nothing, the tray's Minimise and double click after a minimise-button cycle"
