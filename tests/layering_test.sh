#!/bin/bash
# The source tree keeps its layers, and the check finds each kind of offence
# in a small tree made to break them.
set -u
src="$1"
/usr/bin/python3 "$src/tests/layering.py" "$src" || { echo "the source tree breaks its layers"; exit 1; }

bad=$(mktemp -d)
trap 'rm -rf "$bad"' EXIT
mkdir -p "$bad"/{platform,id3,ui,playlist,lyrics,align,app}
# The layers as the build adds them, bottom first; a folder the build does
# not add is no layer.
printf 'add_subdirectory(%s)\n' platform id3 ui playlist lyrics align app > "$bad/CMakeLists.txt"
echo 'add_library(lyrics_core STATIC sheet.cpp index.cpp tool.cpp)' > "$bad/lyrics/CMakeLists.txt"
printf '%s\n' 'add_library(playlist_windows STATIC frm_listamp3.cpp)' \
  'set_target_properties(playlist_windows PROPERTIES AUTOMOC ON)' > "$bad/playlist/CMakeLists.txt"
echo '#include "playlist/recentfiles.h"' > "$bad/platform/recent.h"
echo '#include "ui/widgets.h"' > "$bad/id3/tag.cpp"
echo '#include <QWidget>' > "$bad/lyrics/sheet.cpp"
echo '#include "playlist/frm_listamp3.h"' > "$bad/lyrics/index.cpp"
echo '#include "align/aligntool.h"' > "$bad/lyrics/tool.cpp" # an arrow back up
echo '#include "lyrics/timeline.h"' > "$bad/align/aligner.cpp" # allowed: align is above lyrics
echo '#include "app/frm_mp3player.h"' > "$bad/ui/frm_tag.cpp"
echo '#include "ui/widgets.h"' > "$bad/playlist/frm_listamp3.cpp" # allowed: a window on ui
out=$(/usr/bin/python3 "$src/tests/layering.py" "$bad")
rc=$?
expected="id3/tag.cpp: includes ui/widgets.h, a layer above it
lyrics/index.cpp: a core file includes the window playlist/frm_listamp3.h
lyrics/sheet.cpp: a core file includes Qt <QWidget>
lyrics/tool.cpp: includes align/aligntool.h, a layer above it
platform/recent.h: includes playlist/recentfiles.h, a layer above it
ui/frm_tag.cpp: includes app/frm_mp3player.h, a layer above it"
if [ $rc -ne 1 ] || [ "$(echo "$out" | sort)" != "$expected" ]; then
  echo "the check missed or misnamed offences (status $rc):"
  echo "$out"
  exit 1
fi
echo "layers kept; every offence of the broken tree found"
