#!/usr/bin/env bash
# scripts/run's build on a player's machine: a build that fails only on warnings made errors is
# built again with warnings left as warnings, and plays; any other failure stops at once with the
# compiler's message, compiles nothing again and leaves the build folder's settings as they were.
# Each case builds a one-file project of its own the way scripts/run builds the game.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/setup.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run_case NAME SOURCE EXPECTED_STATUS(0|1) EXPECTED_WERROR RETRIED(yes|no) COMPILES
run_case() {
  local name="$1" source="$2" expect_ok="$3" expect_werror="$4" retried="$5" compiles="$6"
  ROOT="$work/$name"
  mkdir -p "$ROOT"
  cat >"$ROOT/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(play CXX)
option(GLIMMERSTACK_WERROR "" OFF)
add_executable(play main.cpp)
target_compile_options(play PRIVATE -Wall -Wextra $<$<BOOL:${GLIMMERSTACK_WERROR}>:-Werror>)
CMAKE
  printf '%s\n' "$source" >"$ROOT/main.cpp"
  local out status=0
  out="$(build_to_play "$ROOT/build" -DCMAKE_BUILD_TYPE=Release 2>&1)" || status=$?
  if [ "$expect_ok" = 0 ] && [ "$status" -ne 0 ]; then fail "$name: failed ($status): $out"; fi
  if [ "$expect_ok" = 1 ] && [ "$status" -eq 0 ]; then fail "$name: succeeded: $out"; fi
  grep -qx "GLIMMERSTACK_WERROR:BOOL=$expect_werror" "$ROOT/build/CMakeCache.txt" ||
    fail "$name: the folder does not keep warnings-as-errors=$expect_werror"
  if [ "$retried" = yes ]; then
    grep -q "building with warnings left as warnings" <<<"$out" || fail "$name: not built again: $out"
  else
    grep -q "building with warnings left as warnings" <<<"$out" && fail "$name: built again: $out"
  fi
  local n
  n="$(grep -c "Building CXX object" <<<"$out")"
  [ "$n" -eq "$compiles" ] || fail "$name: $n compiles, expected $compiles: $out"
  if [ "$expect_ok" = 1 ]; then grep -q "error:" <<<"$out" || fail "$name: the compiler's message is not shown: $out"; fi
}

run_case warning 'int main() { int unused = 0; return 0; }' 0 OFF yes 2
run_case compile-error 'int main() { return undeclared; }' 1 ON no 1
run_case error-and-warning 'int main() { int unused = 0; return undeclared; }' 1 ON no 1
run_case missing-header '#include "no_such_header.h"
int main() { return 0; }' 1 ON no 1
run_case link-error 'int missing(); int main() { return missing(); }' 1 ON no 1
run_case clean 'int main() { return 0; }' 0 ON no 1

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$((failures > 0))"
