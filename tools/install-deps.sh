#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (as root, or
# through sudo). Packages already present are not fetched again.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      qt6-base-dev libgl-dev fonts-liberation python3 python3-xlrd python3-dbf
      poppler-utils zbar-tools libreoffice-calc-nogui
      # xdotool brings a running program's window to the front (APPRUN); the
      # real-window tests start their own Xvfb server, drive it with xdotool
      # and read the screen back with ImageMagick's import.
      xdotool xvfb imagemagick
      # Qt's Spanish texts for its own dialogs and message-box buttons.
      qt6-translations-l10n
      # The print system: its client library (the programs ask it whether a
      # printer took the job) and, for the print tests, its scheduler with
      # the filters that apply a job's pages, copies and paper.
      libcups2-dev cups cups-filters
      # faketime fixes today's date for the tests of the reports that read
      # the system clock (the month mode of the reorder worksheet).
      faketime
      # strace tells the tests how the program opened the company's files
      # (the index check asks for no write access).
      strace)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
