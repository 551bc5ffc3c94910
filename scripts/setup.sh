#!/usr/bin/env bash
# Shared set-up for scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libglfw3-dev libglew-dev libbullet-dev libglm-dev libstb-dev libimgui-dev libtinygltf-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev xvfb xauth mesa-utils libgl1-mesa-dri xdotool imagemagick
)

install_missing_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "[setup] missing packages (run as root to install): ${missing[*]}" >&2
    return 0
  fi
  echo "[setup] installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs_count() {
  nproc 2>/dev/null || echo 2
}

# configure_and_build BUILD_DIR [cmake args...] -- [targets...]
configure_and_build() {
  local dir="$1"; shift
  local cmake_args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  # Stops here even where the caller tests the result (set -e does not hold there).
  cmake -S "$ROOT" -B "$dir" -G Ninja "${cmake_args[@]}" >/dev/null || return
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$(jobs_count)" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$(jobs_count)"
  fi
}

# failed_on_warnings_only LOG: the build whose output LOG holds failed only on warnings made
# errors: at least one, and no other error (a compile error, a missing header, a link error).
failed_on_warnings_only() {
  local log="$1"
  grep -q -- '\[-Werror' "$log" || return 1
  ! grep -E 'error:|Error:|CMake Error' "$log" | grep -qv -- '\[-Werror'
}

# build_to_play BUILD_DIR [cmake args...] (no targets): configure_and_build with warnings as errors, unless the
# folder was left with warnings as warnings. Should the build fail only because a player's
# compiler warns where ours does not, it is built again with warnings left as warnings, and the
# folder keeps that setting; any other failure stops at once with the compiler's message,
# compiling nothing again and leaving the folder's settings as they were.
build_to_play() {
  local dir="$1"; shift
  local werror=ON
  if grep -qs '^GLIMMERSTACK_WERROR:BOOL=OFF$' "$dir/CMakeCache.txt"; then werror=OFF; fi
  local log status=0
  log="$(mktemp)"
  configure_and_build "$dir" "$@" -DGLIMMERSTACK_WERROR="$werror" 2>&1 | tee "$log" || status=$?
  if [ "$status" -ne 0 ] && [ "$werror" = ON ] && failed_on_warnings_only "$log"; then
    echo "[run] the build failed with warnings as errors; building with warnings left as warnings" >&2
    status=0
    configure_and_build "$dir" "$@" -DGLIMMERSTACK_WERROR=OFF || status=$?
  fi
  rm -f "$log"
  return "$status"
}

# Runs a command under a virtual X server when no display is set.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
  fi
}
