#!/usr/bin/env bash
# Builds the demo game directory from its sources with the author's tools:
#   build-demo.sh KORU_TOOL KORU_DEMO_ART DEMO_SRC_DIR OUT_DIR [KORU_DEMO_SOUND]
set -euo pipefail
tool=$1 art=$2 src=$3 out=$4 sound=${5:-}
work="$out.work"
rm -rf "$work"
mkdir -p "$work/png" "$work/pictures" "$out"
"$art" "$work/png"
for png in "$work"/png/*.png; do
  name=$(basename "$png" .png)
  "$tool" picture encode "$png" "$work/pictures/$name.kpic"
done
"$tool" pack --family pictures "$work/kr_gra.kru" "$work"/pictures/*.kpic
"$tool" config make "$src/config.ini" "$work/_CONFIG.KRU"
# The scripts are written in UTF-8; the build compiles them to cp932 and packs the archive.
"$tool" build-scripts --utf8 --config "$work/_CONFIG.KRU" "$src/scripts" "$work/kr_scr.kru"
mv -f "$work/kr_gra.kru" "$work/kr_scr.kru" "$work/_CONFIG.KRU" "$out/"
if [ -n "$sound" ]; then
  # Music encoded by our own encoder into the music archive, voices and effects as loose Ogg
  # Vorbis files in the sound folders, the movie in the movie archive.
  "$sound" "$work/sound"
  "$tool" music encode "$work/sound/music/M01.wav" "$work/sound/M01.wady" \
    --loop-start "$(cat "$work/sound/music/M01.loop")" >/dev/null
  "$tool" pack --family plain "$work/kr_bgm.kru" "$work/sound/M01.wady"
  "$tool" pack --family plain "$work/kr_anim.kru" "$work/sound/movie/OPENING.mpg"
  rm -rf "$out/kr_cv" "$out/kr_se"
  mv -f "$work/sound/kr_cv" "$work/sound/kr_se" "$out/"
  mv -f "$work/kr_bgm.kru" "$work/kr_anim.kru" "$out/"
fi
rm -rf "$work"
