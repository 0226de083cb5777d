#!/usr/bin/env bash
# Installs what is missing, builds the given preset (default: release) and runs its tests
# (tsan-core: the Qt-free core's tests alone).
#   ./test.sh [release|debug|asan|tsan|tsan-core]
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-release}
. scripts/deps.sh
tarnex_install_deps
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
