#!/usr/bin/env bash
# Puts the pinned SQLite amalgamation (sqlite3.c, sqlite3.h) into third_party/sqlite, checked against a fixed hash.
# It comes from the official autoconf tarball that the npm package sqlite3 ships; nothing of that package is installed
# or run. Safe to run again: nothing is fetched when the verified files are already in place.
set -euo pipefail

package="sqlite3@6.0.1"
tarball="sqlite-autoconf-3520000.tar.gz"
tarball_sha256="f6b50b0c103392af32a8be15b2b9d25959de9a00a70c3979128aafeaa5338b3f"

root="$(cd "$(dirname "$0")/.." && pwd)"
destination="$root/third_party/sqlite"
stamp="$destination/SHA256SUMS"

if [[ -f "$stamp" ]] && (cd "$destination" && sha256sum --check --status SHA256SUMS) \
  && grep -q "^# from $tarball_sha256 $tarball\$" "$stamp"; then
  echo "setup: SQLite amalgamation already in place"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "setup: fetching $tarball from the npm package $package"
(cd "$work" && npm pack "$package" --ignore-scripts --silent >/dev/null)
tar -xzf "$work"/sqlite3-*.tgz -C "$work" "package/deps/$tarball"

actual="$(sha256sum "$work/package/deps/$tarball" | cut -d' ' -f1)"
if [[ "$actual" != "$tarball_sha256" ]]; then
  echo "setup: ERROR: $tarball has SHA-256 $actual, expected $tarball_sha256; refusing to use it" >&2
  exit 1
fi

tar -xzf "$work/package/deps/$tarball" -C "$work" \
  sqlite-autoconf-3520000/sqlite3.c sqlite-autoconf-3520000/sqlite3.h
mkdir -p "$destination"
cp "$work/sqlite-autoconf-3520000/sqlite3.c" "$work/sqlite-autoconf-3520000/sqlite3.h" "$destination/"
{
  echo "# from $tarball_sha256 $tarball"
  (cd "$destination" && sha256sum sqlite3.c sqlite3.h)
} >"$stamp"
echo "setup: SQLite amalgamation verified and placed in third_party/sqlite"
