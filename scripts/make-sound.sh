#!/usr/bin/env bash
# Makes the counter's voice files resources/Sound/<word>.wav with espeak-ng's
# Mandarin voice: the words the counter announces and every character of an
# amount in capital numerals. The text is given in pinyin with tone numbers,
# which the voice reads reliably (its own reading of capital numerals is not).
# Needs espeak-ng (apt-get install espeak-ng).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/Sound}
command -v espeak-ng >/dev/null || { echo "espeak-ng is missing (apt-get install espeak-ng)" >&2; exit 1; }
mkdir -p "$out"
while read -r name pinyin; do
  [ -n "$name" ] || continue
  espeak-ng -v cmn-latn-pinyin -s 150 -w "$out/$name.wav" "$pinyin"
done <<'LIST'
总计 zong3ji4
收款 shou1kuan3
找零 zhao3ling2
零 ling2
壹 yi1
贰 er4
叁 san1
肆 si4
伍 wu3
陆 liu4
柒 qi1
捌 ba1
玖 jiu3
拾 shi2
佰 bai3
仟 qian1
万 wan4
亿 yi4
元 yuan2
角 jiao3
分 fen1
整 zheng3
负 fu4
LIST
echo "voice files in $out"
