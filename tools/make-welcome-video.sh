#!/usr/bin/env bash
# Writes the welcome video the program plays on a first start: title cards
# drawn by ffmpeg (a plain colour source with text in DejaVu), H.264 with a
# quiet AAC track, ready to stream from its start. Nothing is downloaded.
# Usage: make-welcome-video.sh OUTPUT.mp4 (left alone when newer than this script)
set -euo pipefail

out="${1:?usage: make-welcome-video.sh OUTPUT.mp4}"
script="${BASH_SOURCE[0]}"
if [ -f "$out" ] && [ "$out" -nt "$script" ]; then
    exit 0
fi
if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "Warning: ffmpeg is missing, so no welcome video was made." >&2
    exit 1
fi

fonts=/usr/share/fonts/truetype/dejavu
bold="$fonts/DejaVuSans-Bold.ttf"
plain="$fonts/DejaVuSans.ttf"
card_seconds=3

# Title, then one card per area of the program. Texts hold no ':' or quote,
# which the filter syntax would need escaped.
titles=(
    "Welcome to Quillory"
    "Read and Study"
    "Write Your Sermon"
    "Build Slides"
    "Plan Your Ministry"
    "Ask the AI Assistant"
    "Sync Securely"
)
lines=(
    "Bible study and sermon preparation in one place"
    "Bible tabs, notes, search, word study and commentaries"
    "Manuscripts, preparation sheets and Bible quotations"
    "Slides from your sermon, presented full screen"
    "Preaching calendar, day planner and bulletins"
    "A local model or an online provider, aware of your tab"
    "End-to-end encrypted, on every computer you use"
)

filters="drawbox=x=0:y=ih-12:w=iw:h=12:color=0x007acc:t=fill"
for i in "${!titles[@]}"; do
    start=$((i * card_seconds))
    end=$((start + card_seconds))
    on="enable='gte(t,$start)*lt(t,$end)'"
    filters+=",drawtext=fontfile=$bold:text='${titles[$i]}':fontsize=64:fontcolor=0x569cd6"
    filters+=":x=(w-text_w)/2:y=(h/2)-90:$on"
    filters+=",drawtext=fontfile=$plain:text='${lines[$i]}':fontsize=30:fontcolor=0xcccccc"
    filters+=":x=(w-text_w)/2:y=(h/2)+10:$on"
done
duration=$((${#titles[@]} * card_seconds))

mkdir -p "$(dirname "$out")"
tmp="$out.part.mp4"
trap 'rm -f "$tmp"' EXIT
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0x1e1e1e:s=1280x720:r=10:d=$duration" \
    -f lavfi -i "anullsrc=r=44100:cl=stereo" \
    -vf "$filters" -t "$duration" \
    -c:v libx264 -preset veryfast -tune stillimage -crf 28 -pix_fmt yuv420p \
    -c:a aac -b:a 32k -movflags +faststart "$tmp"
mv -f "$tmp" "$out"
trap - EXIT
