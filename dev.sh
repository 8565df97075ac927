#!/usr/bin/env bash
# Sets up what the build needs, builds, and then starts the emulator or runs the tests.
#   ./dev.sh start [velka options...]   build and start the emulator
#   ./dev.sh test [asan|tsan]           build and run every test (default preset, or a sanitizer preset)
#   ./dev.sh fuzz                       build the fuzz targets with clang and run each briefly
#   ./dev.sh build [preset]             build only
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libsdl2-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev python3 xvfb xauth
          clang libclang-rt-14-dev socat lrzsz
          xdotool x11-utils libx11-dev)
# Only for running the emulator at a desk: the folder dialog of the F12 menu.
# Its recommended packages (a desktop's worth on a bare machine) are not needed.
START_PACKAGES=(zenity)

# The packages of the list given that are not installed.
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# What the build and the tests need, then the extra packages given, which come
# without their recommended packages.
install_missing() {
  local missing extra sudo=""
  mapfile -t missing < <(missing_of "${PACKAGES[@]}")
  mapfile -t extra < <(missing_of "$@")
  ((${#missing[@]} + ${#extra[@]})) || return 0
  echo "dev.sh: installing ${missing[*]} ${extra[*]}"
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
  if ((${#extra[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${extra[@]}"
  fi
}

build() {
  local preset="${1:-default}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

cmd="${1:-start}"
shift || true
case "$cmd" in
  start)
    install_missing "${START_PACKAGES[@]}"
    build default
    exec ./build/velka "$@"
    ;;
  build)
    install_missing
    build "${1:-default}"
    ;;
  test)
    install_missing
    preset="${1:-default}"
    build "$preset"
    ctest --preset "$preset" -j "$(nproc)" --timeout 600
    ;;
  fuzz)
    install_missing
    # -O1 with line tables: enough for libFuzzer's reports, and quicker to
    # build than -O2 -g. A build of its own: the code under test carries the
    # coverage instrumentation, which the asan build's tests should not (it
    # changes what the Python kit's collector finds on the stack).
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELKA_FUZZ=ON >/dev/null
    cmake --build build-fuzz --target fuzzers -j "$(nproc)"
    ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: ./dev.sh start [velka options] | test [asan|tsan] | fuzz | build [preset]" >&2
    exit 2
    ;;
esac
