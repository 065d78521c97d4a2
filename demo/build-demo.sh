#!/usr/bin/env bash
# Builds the demo game directory from its sources with the author's tools:
#   build-demo.sh KORU_TOOL KORU_DEMO_ART DEMO_SRC_DIR OUT_DIR
set -euo pipefail
tool=$1 art=$2 src=$3 out=$4
work="$out.work"
rm -rf "$work"
mkdir -p "$work/png" "$work/pictures" "$out"
"$art" "$work/png"
for png in "$work"/png/*.png; do
  name=$(basename "$png" .png)
  "$tool" picture encode "$png" "$work/pictures/$name.kpic"
done
"$tool" pack --family pictures "$work/kr_gra.kru" "$work"/pictures/*.kpic
# No scripts yet: the script archive is empty until the compiler exists.
"$tool" pack --family scripts "$work/kr_scr.kru"
"$tool" config make "$src/config.ini" "$work/_CONFIG.KRU"
mv -f "$work/kr_gra.kru" "$work/kr_scr.kru" "$work/_CONFIG.KRU" "$out/"
rm -rf "$work"
