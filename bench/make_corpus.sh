#!/bin/sh
# Generates the benchmark corpus: music-like stereo material (pink noise with a
# bass line and a chord, level stepping by 6 dB every 10 s, fixed seeds) as FLAC,
# MP3 with a JPEG cover, M4A with a cover, WAV, and one MP4 with video.
#   bench/make_corpus.sh <folder> [seconds, default 180]
set -eu
dir=${1:?usage: make_corpus.sh <folder> [seconds]}
secs=${2:-180}
mkdir -p "$dir"
ff() { ffmpeg -hide_banner -loglevel error -y -nostdin "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ff -f lavfi -i "anoisesrc=color=pink:seed=11:amplitude=0.25:sample_rate=44100:duration=$secs" \
   -f lavfi -i "anoisesrc=color=pink:seed=12:amplitude=0.25:sample_rate=44100:duration=$secs" \
   -f lavfi -i "aevalsrc=0.2*sin(2*PI*55*t)*(0.6+0.4*sin(2*PI*2*t))+0.05*sin(2*PI*220*t)+0.05*sin(2*PI*277*t)+0.05*sin(2*PI*330*t):s=44100:d=$secs" \
   -filter_complex "[0][1]amerge=inputs=2[n];[2]aformat=channel_layouts=stereo[t];[n][t]amix=inputs=2:normalize=0,volume='0.5+0.5*gte(mod(t,20),10)':eval=frame" \
   -c:a pcm_s16le "$tmp/music.wav"
ff -f lavfi -i "color=c=0x3366aa:s=600x600:d=1" -frames:v 1 "$tmp/cover.jpg"

cp "$tmp/music.wav" "$dir/music.wav"
ff -i "$tmp/music.wav" -c:a flac "$dir/music.flac"
ff -i "$tmp/music.wav" -i "$tmp/cover.jpg" -map 0 -map 1 -c:a libmp3lame -b:a 192k -c:v copy \
   -id3v2_version 3 -disposition:v attached_pic -metadata title="Corpus MP3" "$dir/music_cover.mp3"
ff -i "$tmp/music.wav" -i "$tmp/cover.jpg" -map 0 -map 1 -c:a aac -b:a 160k -c:v copy \
   -disposition:v attached_pic -metadata title="Corpus M4A" "$dir/music_cover.m4a"
ff -f lavfi -i "testsrc=s=320x240:r=25:d=$secs" -i "$tmp/music.wav" -map 0 -map 1 -c:v mpeg4 -q:v 5 \
   -c:a aac -b:a 160k -shortest "$dir/clip.mp4"
ls -l "$dir"
