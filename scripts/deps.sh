# Sourced by run.sh and test.sh: makes sure the Debian packages of the build are installed.
# As root it installs what is missing; otherwise it prints the one apt-get line to run and fails.

TARNEX_PACKAGES=(
  cmake ninja-build g++ pkg-config python3
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  flex bison
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  dpkg-dev file
)

tarnex_install_deps() {
  local extra=("$@") missing=() p
  for p in "${TARNEX_PACKAGES[@]}" "${extra[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || {
      echo "apt-get install failed" >&2; return 1; }
  else
    echo "Some packages are missing. Run this once, then start again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}
