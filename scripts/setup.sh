#!/usr/bin/env bash
# Shared set-up for scripts/run and scripts/test: install what is missing (the one step that needs
# root), then configure and build as the user, so nothing in the checkout ends up belonging to root.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libglfw3-dev libglew-dev libbullet-dev libglm-dev libstb-dev libimgui-dev libtinygltf-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev xvfb xauth mesa-utils libgl1-mesa-dri xdotool imagemagick
)

# Whether package $1 is installed. dpkg knowing of it is not enough: it still answers for a
# package removed but not purged ("deinstall ok config-files"), or one whose install broke off,
# and the Status line tells those apart. A package that is set up but awaits a trigger counts.
package_installed() {
  local info status
  info="$(dpkg -s "$1" 2>/dev/null)" || return 1
  status="$(sed -n 's/^Status: //p' <<<"$info")"
  case "$status" in
    *" installed" | *" triggers-awaited" | *" triggers-pending") return 0 ;;
    "") return 0 ;; # no Status line to read: dpkg's exit status alone decides
  esac
  return 1
}

# Prints the packages of PACKAGES that are not installed, one a line.
missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    package_installed "$p" || echo "$p"
  done
}

# Stops the calling script (under set -e) before anything is configured: a build without its
# packages fails deep in CMake, and one without the run-time ones plays nothing.
refuse_missing_packages() {
  echo "[setup] missing packages: $*" >&2
  echo "[setup] install them as root, then run this again:" >&2
  echo "[setup]   apt-get update && apt-get install -y --no-install-recommends $*" >&2
  return 1
}

# Installs what is missing: as root directly, otherwise through sudo where it is there and
# allowed (it may ask for the password). Nothing missing asks for nothing.
install_missing_packages() {
  local missing=()
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "[setup] installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    echo "[setup] installing through sudo (it may ask for your password): ${missing[*]}"
    # No VAR=value before apt-get: a sudoers entry that allows apt-get alone refuses it, and
    # none of these packages asks a question.
    if ! sudo apt-get update -qq ||
      ! sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
      echo "[setup] installing through sudo failed" >&2
      refuse_missing_packages "${missing[@]}"
      return
    fi
  else
    echo "[setup] not root, and sudo is not available to install with" >&2
    refuse_missing_packages "${missing[@]}"
    return
  fi
  mapfile -t missing < <(missing_packages)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] still missing after the install" >&2
    refuse_missing_packages "${missing[@]}"
  fi
}

# continue_as_invoking_user SCRIPT [ARGS...]: run through sudo, the script goes on as the user who
# called sudo once the packages are in, so build/ and the game belong to that user, not to root.
# Root without SUDO_USER (CI, a container) goes on as root.
continue_as_invoking_user() {
  local script="$1"; shift
  [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] || return 0
  local uid
  uid="$(id -u "$SUDO_USER" 2>/dev/null)" || return 0
  [ "$uid" -ne 0 ] || return 0
  echo "[setup] packages in place; going on as $SUDO_USER"
  exec runuser -u "$SUDO_USER" -- bash "$script" "$@"
}

# check_build_dir_writable DIR: a folder left by an earlier run as root cannot be written by the
# user, and CMake would say only that it cannot open some file; this says why and how to clear it.
check_build_dir_writable() {
  local dir="$1" user blocked=""
  if [ -e "$dir" ]; then
    blocked="$(find "$dir" ! -writable -print -quit 2>/dev/null)"
  elif [ -d "$(dirname "$dir")" ] && [ ! -w "$(dirname "$dir")" ]; then
    blocked="$(dirname "$dir")"
  fi
  [ -z "$blocked" ] && return 0
  user="$(id -un)"
  if [ -e "$dir" ]; then
    echo "[setup] $dir cannot be written by $user: $blocked belongs to $(stat -c %U "$blocked")." >&2
    echo "[setup] A run as root left it so (sudo scripts/run once built as root rather than as its caller)." >&2
    echo "[setup] Clear it with:  sudo rm -rf $dir" >&2
    echo "[setup] or, to keep what it built:  sudo chown -R $user: $dir" >&2
  else
    echo "[setup] $dir cannot be made by $user: $blocked belongs to $(stat -c %U "$blocked")." >&2
    echo "[setup] Give it to $user with:  sudo chown $user: $blocked" >&2
  fi
  return 1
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
  check_build_dir_writable "$dir" || return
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
  # Checked here too, so the message reaches stderr rather than the build log below.
  check_build_dir_writable "$dir" || return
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

# tests_run LOG: how many tests the ctest run whose output LOG holds ran, skipped ones included (0
# when it never got to its closing line).
tests_run() {
  local n
  n="$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -1)"
  echo "${n:-0}"
}

# skipped_tests BUILD_DIR: the tests the last ctest run in BUILD_DIR skipped, one a line as
# "NAME: why" (why: the first line of the reason the test gave). CTest keeps every test's output in
# its log, but prints none of a skipped test's.
skipped_tests() {
  awk '
    / Testing: / { name = $3; why = "" }
    /: Skipped$/ { getline; why = $0 }
    /^Skip regular expression found in output/ {
      if (why == "" || why ~ /^\[/) why = "no reason given"
      print name ": " why
    }
  ' "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u
}

# count_run NAME BUILD_DIR LOG: names each test the ctest run in BUILD_DIR (its output in LOG)
# skipped, with why, and adds its tests to TESTS_PASSED and TESTS_SKIPPED. A skipped test checked
# nothing, so it does not count as passed.
TESTS_PASSED=0 TESTS_SKIPPED=0
count_run() {
  local skips s
  mapfile -t skips < <(skipped_tests "$2")
  for s in "${skips[@]}"; do echo "[test] skipped in the $1: $s"; done
  TESTS_PASSED=$((TESTS_PASSED + $(tests_run "$3") - ${#skips[@]}))
  TESTS_SKIPPED=$((TESTS_SKIPPED + ${#skips[@]}))
}

# ctest with the sanitizers' settings: leaks are checked (the headless tests own all they allocate)
# and a finding shows where it came from.
ctest_with_sanitizers() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest "$@"
}

# Runs a command under a virtual X server when no display is set.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
  fi
}
