#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Aurevant.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # The build: compiler, CMake and Ninja, Qt 6 (Core, Gui, Widgets, Network, Svg, Test), and the
  # libraries the program links: libxml2 (settings files), libpulse (capture), libsoxr (rate
  # conversion), LAME, libvorbis/libogg, libFLAC and libopusenc (the writers), libmpg123 and
  # libvorbis's decoder (the peak a player decodes), libebur128 (the reference of the loudness
  # tests), TagLib, FFTW and libsndfile (tags, spectrum and playback), libxcb (global hotkeys),
  # libspeexdsp (the echo removal of a mix's microphone); Qt's
  # translation tools (lupdate and lrelease in qt6-l10n-tools, their CMake functions in
  # qt6-tools-dev) and Qt's own translations of its dialogs' texts.
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libxml2-dev libpulse-dev libsoxr-dev libmp3lame-dev libvorbis-dev libogg-dev
  libflac-dev libtag1-dev libfftw3-dev libsndfile1-dev libxcb1-dev libopusenc-dev libebur128-dev
  libmpg123-dev libspeexdsp-dev
  # The tests: GoogleTest; Google Benchmark for the optimised build's benchmarks; private sound
  # servers (PulseAudio, and PipeWire with its pulse server, WirePlumber and a session bus for
  # them; pacat and pactl from pulseaudio-utils); independent decoders that read the recordings
  # back (mpg123, ogginfo from vorbis-tools, flac, sox, opusinfo and opusenc from opus-tools); an
  # X server and key presses for the window and hotkey tests (xvfb, xdotool); xdg-utils for the
  # desktop helpers; tag readers for the recording browser's tags (metaflac from flac,
  # vorbiscomment from vorbis-tools, mid3v2 from python3-mutagen, which reads ID3v2.4 as id3v2
  # cannot); ffmpeg (ffprobe's chapters and durations, ffmpeg's gapless decoding and true peak;
  # the source that streams to the radio tests' icecast2); socat (their TLS front).
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils pipewire pipewire-pulse pipewire-bin wireplumber dbus-x11
  mpg123 vorbis-tools flac sox opus-tools xvfb xdotool xdg-utils python3-mutagen ffmpeg
  icecast2 socat
  # The installed files' checks: desktop-file-validate for the launcher entry, appstreamcli for
  # the metainfo; dpkg-dev's dpkg-shlibdeps computes the Debian package's dependencies, file tells
  # cpack which files are programs to strip; lintian checks the package; systemd's systemd-analyze
  # checks the units of the scheduler's start timer.
  desktop-file-utils appstream dpkg-dev file lintian systemd
  # The scripts: lame for bench/writers_vs_cli.sh (the writers against the command-line
  # encoders); clang and its sanitizer runtime for the fuzz targets (scripts/fuzz.sh).
  lame
  clang libclang-rt-14-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
