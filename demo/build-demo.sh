#!/usr/bin/env bash
# Builds the demo game directory from its sources with the author's tools:
#   build-demo.sh KORU_TOOL KORU_DEMO_ART DEMO_SRC_DIR OUT_DIR [KORU_DEMO_SOUND]
# The generators write the pictures and sounds into a source tree beside the configuration and
# the scripts; `koru-tool build` turns that tree into the game (encoding only what changed).
set -euo pipefail
tool=$1 art=$2 src=$3 out=$4 sound=${5:-}
tree="$out.src"
rm -rf "$tree"
mkdir -p "$tree/pictures" "$out"
cp "$src/config.ini" "$tree/"
cp -r "$src/scripts" "$tree/scripts"
"$art" "$tree/pictures"
if [ -n "$sound" ]; then
  # Music by our own encoder, voices and effects as loose Ogg Vorbis files, the movie as MPEG-1.
  "$sound" "$tree/sound"
  mv "$tree/sound/music" "$tree/music"
  mv "$tree/sound/kr_cv" "$tree/voice"
  mv "$tree/sound/kr_se" "$tree/effects"
  mv "$tree/sound/movie" "$tree/movies"
  rm -rf "$tree/sound"
fi
"$tool" build "$tree" "$out" >/dev/null
rm -rf "$tree"
