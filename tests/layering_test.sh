#!/bin/bash
# The source tree keeps its layers, and the check finds each kind of offence
# in a small tree made to break them.
set -u
src="$1"
/usr/bin/python3 "$src/tests/layering.py" "$src" || { echo "the source tree breaks its layers"; exit 1; }

bad=$(mktemp -d)
trap 'rm -rf "$bad"' EXIT
mkdir -p "$bad"/{platform,id3,lyrics,ui,playlist}
echo '#include "playlist/recentfiles.h"' > "$bad/platform/recent.h"
echo '#include "ui/widgets.h"' > "$bad/id3/tag.cpp"
echo '#include <QWidget>' > "$bad/lyrics/sheet.cpp"
echo '#include "playlist/frm_listamp3.h"' > "$bad/lyrics/index.cpp"
echo '#include "app/frm_mp3player.h"' > "$bad/ui/frm_tag.cpp"
echo '#include "ui/widgets.h"' > "$bad/playlist/frm_listamp3.cpp" # allowed: a window on ui
out=$(/usr/bin/python3 "$src/tests/layering.py" "$bad")
rc=$?
expected="id3/tag.cpp: includes ui/widgets.h, a layer above it
lyrics/index.cpp: includes playlist/frm_listamp3.h, a layer above it
lyrics/sheet.cpp: a core file includes Qt <QWidget>
platform/recent.h: platform/ includes playlist/recentfiles.h
ui/frm_tag.cpp: includes app/frm_mp3player.h, a layer above it"
if [ $rc -ne 1 ] || [ "$(echo "$out" | sort)" != "$expected" ]; then
  echo "the check missed or misnamed offences (status $rc):"
  echo "$out"
  exit 1
fi
echo "layers kept; every offence of the broken tree found"
