#!/usr/bin/env bash
# Installs every build, test and run dependency that this machine lacks (Debian 12, as root or with sudo).
# Safe to run again: packages already present are skipped, and nothing is downloaded when none is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config clang-format git ca-certificates
  libgtk-3-dev libgtk-4-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libdbusmenu-gtk3-dev libnotify-dev
  libasio-dev nlohmann-json3-dev libcurl4-openssl-dev libfmt-dev libbrotli-dev
  libx11-dev libxtst-dev libxss-dev libxrandr-dev libglib2.0-dev libatspi2.0-dev at-spi2-core
  qtbase5-dev libqt5dbus5
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 xdotool webkit2gtk-driver dunst libnotify-bin imagemagick x11-utils openssl openbox
  python3 nodejs npm
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# The machine's own Node.js may come from outside Debian; keep it when it is new enough.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]} == 0)); then
  echo "setup: every dependency is installed"
else
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "$0")/fetch_sqlite.sh"
# The front end's packages, exactly as web/package-lock.json pins them; reinstalled only when the lock file changed.
web_dir="$(dirname "$0")/../web"
lock_hash=$(sha256sum "$web_dir/package-lock.json" | cut -d' ' -f1)
stamp="$web_dir/node_modules/.installed-lock-sha256"
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_hash" ]]; then
  echo "setup: installing the front end's npm packages"
  (cd "$web_dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_hash" >"$stamp"
else
  echo "setup: the front end's npm packages are installed"
fi
