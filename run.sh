#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the operator program on the
# simulated machine. Any arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tarnex_install_deps
cmake --preset release >/dev/null
if cmake --build --preset release --target help | grep -q '^tarnex-sim:'; then
  target=tarnex-sim
else
  target=tarnex
fi
cmake --build --preset release --target "$target"
exec "build/release/bin/$target" "$@"
