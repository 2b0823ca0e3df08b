# Shared by scripts/test and scripts/run: installs what is missing, configures and builds.
# Sourced, not run.
set -euo pipefail
KAVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KAVO_BUILD=${KAVO_BUILD:-$KAVO_ROOT/build}
KAVO_JOBS=${KAVO_JOBS:-$(nproc)}

kavo_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

kavo_install_packages() {
  local wanted missing=()
  wanted=$(grep -v -E '^\s*(#|$)' "$KAVO_ROOT/scripts/packages.txt")
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  kavo_as_root apt-get update -q
  kavo_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# kavo_build <build dir> [cmake options...]: every target, or only those KAVO_TARGETS names (and what they need);
# what the build prints is kept in <build dir>/build.log too.
kavo_build() {
  local dir=$1; shift
  cmake -S "$KAVO_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  # shellcheck disable=SC2086 # a list of target names
  cmake --build "$dir" -j "$KAVO_JOBS" ${KAVO_TARGETS:+--target $KAVO_TARGETS} 2>&1 | tee "$dir/build.log"
}

# kavo_setup [cmake options...]: the packages, then the main tree.
kavo_setup() {
  kavo_install_packages
  kavo_build "$KAVO_BUILD" "$@"
}
