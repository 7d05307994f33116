#!/usr/bin/env bash
# Writes the audio test files (tests/data/audio/) and the audio fuzz target's
# seeds (fuzz/corpus/audio/), and the demo's clip (examples/): one tiny file of each offered format holding
# the same known signal, a 440 Hz sine of amplitude 0.5 (the WAVE file: 0.1 s
# at 22050 Hz; the others: 0.5 s at 44100 Hz, MP3 in stereo), and a sweep
# (MP3 and WMA); the demo's clip is a one-second knock, two decaying tones.
# Needs the ffmpeg tool (Debian package ffmpeg), only to make these files again.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/tests/data/audio"
SEEDS="$ROOT/fuzz/corpus/audio"
mkdir -p "$OUT" "$SEEDS"
tone() { echo "aevalsrc=0.5*sin(2*PI*440*t):s=$1:d=$2"; }
ff() { ffmpeg -nostdin -loglevel error -y -bitexact "$@"; }
ff -f lavfi -i "$(tone 22050 0.1)" -c:a pcm_s16le "$OUT/tone.wav"
ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=0.5" -c:a libmp3lame -b:a 32k "$OUT/tone.mp3"
ff -f lavfi -i "$(tone 44100 0.5)" -c:a aac -b:a 32k "$OUT/tone.m4a"
ff -f lavfi -i "$(tone 44100 0.5)" -c:a aac -b:a 32k -f adts "$OUT/tone.aac"
ff -f lavfi -i "$(tone 44100 0.5)" -c:a wmav2 -b:a 32k "$OUT/tone.wma"
# A rising sweep, 1 s: a seek into it can be placed by the signal alone.
sweep="aevalsrc=0.5*sin(2*PI*(200+400*t)*t):s=44100:d=1"
ff -f lavfi -i "$sweep" -c:a libmp3lame -b:a 32k "$OUT/sweep.mp3"
ff -f lavfi -i "$sweep" -c:a wmav2 -b:a 32k "$OUT/sweep.wma"
cp "$OUT"/tone.* "$SEEDS/"
ff -f lavfi -i "aevalsrc=0.6*sin(2*PI*220*t)*exp(-4*t)+0.3*sin(2*PI*330*t)*exp(-6*t):s=22050:d=1" -ac 1 \
  -c:a libmp3lame -b:a 24k "$ROOT/examples/crate-knock.mp3"
