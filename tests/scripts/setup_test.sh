#!/usr/bin/env bash
# scripts/run's and scripts/test's set-up on a player's machine, in two sections (both when no
# argument names one):
#   build-to-play  a build that fails only on warnings made errors is built again with warnings left
#                  as warnings, and plays; any other failure stops at once with the compiler's
#                  message, compiles nothing again and leaves the build folder's settings as they
#                  were. Each case builds a one-file project of its own the way scripts/run does.
#   as-user        the scripts run as the user: root is asked for only to install what is missing
#                  (a package dpkg still knows of but that is not installed is missing), and through
#                  sudo everything after the install runs as the user who called it.
#   ci             CI, run as root, runs scripts/test as an ordinary user on a checkout of theirs,
#                  then only the tests that need root again as root, and fails when one of those
#                  skipped as root too.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/setup.sh"
scripts="$here/../../scripts"

umask 022
work="$(mktemp -d)"
# Readable by all: one as-user case runs as nobody.
chmod 755 "$work"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- build-to-play --------------------------------------------------------------------------------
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

build_to_play_cases() {
  run_case warning 'int main() { int unused = 0; return 0; }' 0 OFF yes 2
  run_case compile-error 'int main() { return undeclared; }' 1 ON no 1
  run_case error-and-warning 'int main() { int unused = 0; return undeclared; }' 1 ON no 1
  run_case missing-header '#include "no_such_header.h"
int main() { return 0; }' 1 ON no 1
  run_case link-error 'int missing(); int main() { return missing(); }' 1 ON no 1
  run_case clean 'int main() { return 0; }' 0 ON no 1
}

# --- as-user --------------------------------------------------------------------------------------
# The real scripts/run and scripts/test, copied into a tree of their own (so ROOT is that tree),
# with stand-ins first on PATH: nothing is installed, no user is added. The stand-ins share one
# environment: FAKE_UID, the uid the process passes for; FAKE_USERS, "name:uid" pairs id knows;
# FAKE_STATE, the installed packages, one a line; FAKE_CALLS, where each records
# "NAME uid=UID ARGS".
stand="$work/stand-ins"

write_tool() { cat >"$stand/$1"; chmod 755 "$stand/$1"; }

make_stand_ins() {
  mkdir -p "$stand/common" "$stand/sudo" "$stand/sudo-refusing" "$stand/system-without-sudo"
  # Users are "name:uid" pairs: FAKE_USERS, then those useradd added to FAKE_USERS_FILE.
  write_tool common/id <<'EOF'
#!/bin/bash
users() { printf '%s\n' $FAKE_USERS; cat "${FAKE_USERS_FILE:-/dev/null}" 2>/dev/null; }
name_of() { local e; for e in $(users); do [ "${e#*:}" = "$1" ] && { echo "${e%%:*}"; return; }; done; echo "$1"; }
uid_of() { local e; for e in $(users); do [ "${e%%:*}" = "$1" ] && { echo "${e#*:}"; return; }; done
  echo "id: '$1': no such user" >&2; return 1; }
case "$#:$1" in
  1:-u) echo "$FAKE_UID" ;;
  1:-un | 1:-gn) name_of "$FAKE_UID" ;;
  2:-u) uid_of "$2" ;;
  2:-nG) uid_of "$2" >/dev/null && echo "$2" ;;
  *) echo "id stand-in: unexpected: $*" >&2; exit 2 ;;
esac
EOF
  # dpkg -s as the real one answers: FAKE_STATE lines are "name" (installed) or "name STATUS",
  # the last line of a name standing.
  write_tool common/dpkg <<'EOF'
#!/bin/bash
[ "$1" = -s ] && [ $# -eq 2 ] || { echo "dpkg stand-in: unexpected: $*" >&2; exit 2; }
status=""
while read -r p s; do [ "$p" = "$2" ] && status="${s:-install ok installed}"; done <"$FAKE_STATE"
if [ -z "$status" ]; then
  echo "dpkg-query: package '$2' is not installed and no information is available" >&2
  exit 1
fi
printf 'Package: %s\nStatus: %s\nPriority: optional\n' "$2" "$status"
EOF
  # Refuses anyone but root, as the real one does; "installs" all it is given but FAKE_APT_SKIPS.
  write_tool common/apt-get <<'EOF'
#!/bin/bash
echo "apt-get uid=$FAKE_UID $*" >>"$FAKE_CALLS"
if [ "$FAKE_UID" -ne 0 ]; then
  echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
  exit 100
fi
if [ "$1" = install ]; then
  for a in "${@:2}"; do
    case "$a" in -*) ;; "${FAKE_APT_SKIPS:-}") ;; *) echo "$a" >>"$FAKE_STATE" ;; esac
  done
fi
EOF
  write_tool common/runuser <<'EOF'
#!/bin/bash
echo "runuser uid=$FAKE_UID $*" >>"$FAKE_CALLS"
[ "$FAKE_UID" -eq 0 ] || { echo "runuser: may not be used by non-root users" >&2; exit 1; }
[ "$1" = -u ] && [ "$3" = -- ] || { echo "runuser stand-in: unexpected: $*" >&2; exit 2; }
# A script that switches again once switched would go round for ever.
[ -z "${FAKE_SWITCHED:-}" ] || { echo "runuser stand-in: switched twice" >&2; exit 3; }
export FAKE_SWITCHED=1
uid="$(id -u "$2")" || exit 1
shift 3
FAKE_UID="$uid" exec "$@"
EOF
  # A build writes a game that records who plays it.
  write_tool common/cmake <<'EOF'
#!/bin/bash
echo "cmake uid=$FAKE_UID $*" >>"$FAKE_CALLS"
if [ "$1" = --build ]; then
  printf '%s\n' '#!/bin/bash' 'echo "game uid=$FAKE_UID $*" >>"$FAKE_CALLS"' >"$2/flitterwing"
  chmod 755 "$2/flitterwing"
else
  # What the source folder holds, for a case to look at.
  while [ $# -gt 0 ]; do
    [ "$1" = -S ] && find "$2" -path "$2/.git" -prune -o -print >>"$FAKE_CALLS.tree"
    [ "$1" = -B ] && mkdir -p "$2"
    shift
  done
fi
EOF
  # One test a run; it skips, saying why, where FAKE_SKIPS_AS ("user" or "everyone") says so.
  write_tool common/ctest <<'EOF'
#!/bin/bash
echo "ctest uid=$FAKE_UID $PWD $*" >>"$FAKE_CALLS"
mkdir -p Testing/Temporary
if [ "${FAKE_SKIPS_AS:-}" = everyone ] || { [ "${FAKE_SKIPS_AS:-}" = user ] && [ "$FAKE_UID" -ne 0 ]; }; then
  printf '%s\n' "1/1 Testing: FileAsRoot.Gives" "File_test.cpp:9: Skipped" "it needs root" \
    "Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]" >Testing/Temporary/LastTest.log
else
  rm -f Testing/Temporary/LastTest.log
fi
echo "100% tests passed, 0 tests failed out of 1"
EOF
  # Runs the command as if under a display of its own.
  write_tool common/xvfb-run <<'EOF'
#!/bin/bash
echo "xvfb-run uid=$FAKE_UID" >>"$FAKE_CALLS"
while [ $# -gt 0 ]; do
  case "$1" in -s | -n | -e | -f | -p | -w) shift 2 ;; -*) shift ;; *) break ;; esac
done
exec "$@"
EOF
  # useradd adds to FAKE_USERS_FILE and makes the home under FAKE_HOMES; the account commands
  # refuse anyone but root, as the real ones do.
  write_tool common/useradd <<'EOF'
#!/bin/bash
echo "useradd uid=$FAKE_UID $*" >>"$FAKE_CALLS"
[ "$FAKE_UID" -eq 0 ] || exit 1
name="${*: -1}"
echo "$name:$((2000 + $(cat "$FAKE_USERS_FILE" 2>/dev/null | wc -l)))" >>"$FAKE_USERS_FILE"
mkdir -p "$FAKE_HOMES/$name"
EOF
  write_tool common/usermod <<'EOF'
#!/bin/bash
echo "usermod uid=$FAKE_UID $*" >>"$FAKE_CALLS"
[ "$FAKE_UID" -eq 0 ]
EOF
  write_tool common/getent <<'EOF'
#!/bin/bash
case "$1" in
  group) [ "$2" = users ] && echo "users:x:100:" ;;
  passwd) uid="$(id -u "$2" 2>/dev/null)" && echo "$2:x:$uid:$uid::$FAKE_HOMES/$2:/bin/bash" ;;
  *) false ;;
esac
EOF
  write_tool sudo/sudo <<'EOF'
#!/bin/bash
echo "sudo uid=$FAKE_UID $*" >>"$FAKE_CALLS"
FAKE_UID=0 exec "$@"
EOF
  write_tool sudo-refusing/sudo <<'EOF'
#!/bin/bash
echo "sudo uid=$FAKE_UID $*" >>"$FAKE_CALLS"
echo "$(id -un) is not in the sudoers file." >&2
exit 1
EOF
  # The system's commands without sudo, whether or not this machine has one.
  local d
  for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    [ -d "$d" ] && ln -s -t "$stand/system-without-sudo" -- "$d"/* 2>/dev/null
  done
  rm -f "$stand/system-without-sudo/sudo"
}

# new_tree NAME MISSING...: a checkout of the scripts alone, every package of the list installed
# but MISSING; sets t, state and calls.
new_tree() {
  t="$work/$1"; shift
  mkdir -p "$t/scripts" "$t/.ci"
  cp "$scripts/setup.sh" "$scripts/run" "$scripts/test" "$t/scripts/"
  cp "$scripts/../.ci/run" "$t/.ci/"
  state="$t/installed" calls="$t/calls"
  : >"$calls"
  local p m
  : >"$state"
  for p in "${PACKAGES[@]}"; do
    for m in "$@"; do [ "$p" = "$m" ] && continue 2; done
    echo "$p" >>"$state"
  done
}

# run_script SCRIPT UID SUDO_USER(or "") SUDO(allowed|refusing|absent) [ARGS...]: runs
# $t/scripts/SCRIPT (or $t/SCRIPT when it names a folder) under the stand-ins, prefixed by the
# command in as_real (if any), with the variables in extra_env; sets status, out and err.
as_real=() extra_env=()
run_script() {
  local script="$1" uid="$2" sudo_user="$3" sudo="$4"; shift 4
  local path="$stand/common:$stand/system-without-sudo"
  case "$sudo" in
    allowed) path="$stand/sudo:$path" ;;
    refusing) path="$stand/sudo-refusing:$path" ;;
  esac
  local env=(env -u SUDO_USER PATH="$path" DISPLAY=:99 FAKE_UID="$uid" FAKE_STATE="$state"
    FAKE_CALLS="$calls" FAKE_USERS="root:0 alice:1000 nobody:65534" FAKE_USERS_FILE="$t/users"
    FAKE_HOMES="$t/homes" "${extra_env[@]}")
  [ -n "$sudo_user" ] && env+=(SUDO_USER="$sudo_user")
  local file="$t/scripts/$script"
  [[ "$script" == */* ]] && file="$t/$script"
  status=0
  out="$("${as_real[@]}" "${env[@]}" bash "$file" "$@" 2>"$t/stderr" </dev/null)" || status=$?
  err="$(cat "$t/stderr")"
  as_real=() extra_env=()
}

shown() { printf '%s\nstdout:\n%s\nstderr:\n%s\ncalls:\n%s' "$1" "$out" "$err" "$(cat "$calls")"; }
expect_status() { # CASE ok|fails
  if [ "$2" = ok ] && [ "$status" -ne 0 ]; then fail "$(shown "$1: expected success, exited $status")"; fi
  if [ "$2" = fails ] && [ "$status" -eq 0 ]; then fail "$(shown "$1: expected a non-zero exit, exited 0")"; fi
}
expect_calls() { # CASE COUNT REGEX: COUNT recorded calls match REGEX (a whole line)
  local n
  n="$(grep -cxE -- "$3" "$calls")"
  [ "$n" -eq "$2" ] || fail "$(shown "$1: expected $2 call(s) matching '$3', found $n")"
}
expect_err() { # CASE REGEX: a line of stderr matches REGEX
  grep -qE -- "$2" <<<"$err" || fail "$(shown "$1: expected on stderr a line matching '$2'")"
}

as_user_cases() {
  make_stand_ins
  local c

  c="user with sudo, packages missing"
  new_tree user-sudo libglm-dev xvfb
  run_script run 1000 "" allowed --windowed 2
  expect_status "$c" ok
  expect_calls "$c" 1 'sudo uid=1000 apt-get install( -[^ ]+)* libglm-dev xvfb'
  expect_calls "$c" 1 'apt-get uid=0 install( -[^ ]+)* libglm-dev xvfb'
  expect_calls "$c" 0 '(cmake|game) uid=0 .*'
  expect_calls "$c" 1 'cmake uid=1000 --build .*'
  expect_calls "$c" 1 'game uid=1000 --windowed 2'

  # Stopped before anything is configured, with what to run as root.
  local stop
  for stop in absent refusing; do
    c="user, sudo $stop, packages missing"
    new_tree "user-sudo-$stop" libglm-dev xvfb
    run_script run 1000 "" "$stop"
    expect_status "$c" fails
    expect_err "$c" 'libglm-dev xvfb'
    expect_err "$c" 'apt-get install( -[^ ]+)* libglm-dev xvfb'
    expect_calls "$c" 0 '(cmake|game|apt-get) .*'
  done

  # dpkg still answers for a package that is not installed (removed but not purged, as
  # "apt-get remove" leaves it, or an install that broke off): such a package is missing.
  local row known installed
  for row in "deinstall ok config-files:no" "install reinstreq half-installed:no" "install ok unpacked:no" \
    "hold ok installed:yes" "install ok triggers-pending:yes"; do
    known="${row%:*}" installed="${row##*:}"
    c="user with sudo, git known as '$known'"
    new_tree "user-sudo-${known// /-}" git
    echo "git $known" >>"$state"
    run_script run 1000 "" allowed
    expect_status "$c" ok
    if [ "$installed" = yes ]; then
      expect_calls "$c" 0 '(sudo|apt-get) .*'
    else
      expect_calls "$c" 1 'sudo uid=1000 apt-get install( -[^ ]+)* git'
      expect_calls "$c" 1 'apt-get uid=0 install( -[^ ]+)* git'
    fi
    expect_calls "$c" 1 'game uid=1000 '
  done
  c="user without sudo, git removed but not purged"
  new_tree user-no-sudo-config-files git
  echo "git deinstall ok config-files" >>"$state"
  run_script test 1000 "" absent
  expect_status "$c" fails
  expect_err "$c" 'missing packages: git$'
  expect_err "$c" 'apt-get install( -[^ ]+)* git$'
  expect_calls "$c" 0 '(cmake|ctest|apt-get) .*'

  c="user with sudo, the install leaves a package missing"
  new_tree user-sudo-partial libglm-dev xvfb
  extra_env=(FAKE_APT_SKIPS=xvfb)
  run_script run 1000 "" allowed
  expect_status "$c" fails
  expect_err "$c" 'apt-get install( -[^ ]+)* xvfb$'
  expect_calls "$c" 0 '(cmake|game) .*'

  # Through sudo: root installs, then the same script goes on as the user who called sudo.
  c="sudo scripts/run"
  new_tree sudo-run xvfb
  run_script run 0 alice allowed --windowed
  expect_status "$c" ok
  expect_calls "$c" 1 'apt-get uid=0 install( -[^ ]+)* xvfb'
  expect_calls "$c" 1 "runuser uid=0 -u alice -- bash $t/scripts/run --windowed"
  # Once in, the re-run as the user finds nothing missing and asks for nothing.
  expect_calls "$c" 0 'sudo .*'
  expect_calls "$c" 0 '(cmake|game) uid=0 .*'
  expect_calls "$c" 1 'cmake uid=1000 --build .*'
  expect_calls "$c" 1 'game uid=1000 --windowed'

  c="sudo scripts/test"
  new_tree sudo-test xvfb
  run_script test 0 alice allowed
  expect_status "$c" ok
  expect_calls "$c" 1 'apt-get uid=0 install( -[^ ]+)* xvfb'
  expect_calls "$c" 1 "runuser uid=0 -u alice -- bash $t/scripts/test"
  # Once in, the re-run as the user finds nothing missing and asks for nothing.
  expect_calls "$c" 0 'sudo .*'
  expect_calls "$c" 0 '(cmake|ctest) uid=0 .*'
  expect_calls "$c" 2 'ctest uid=1000 .*'

  # Root with no one to return to (CI, a container, root's own sudo) stays root, as before.
  c="root without SUDO_USER, as CI runs scripts/test"
  new_tree root-test xvfb
  run_script test 0 "" absent
  expect_status "$c" ok
  expect_calls "$c" 1 'apt-get uid=0 install( -[^ ]+)* xvfb'
  expect_calls "$c" 0 '(runuser|sudo) .*'
  expect_calls "$c" 2 'ctest uid=0 .*'
  grep -qx "total: 2 passed, 0 failed" <<<"$out" || fail "$(shown "$c: expected the closing total")"

  c="root with SUDO_USER=root"
  new_tree root-sudo-root
  run_script run 0 root allowed
  expect_status "$c" ok
  expect_calls "$c" 0 'runuser .*'
  expect_calls "$c" 1 'game uid=0 .*'

  # A folder an earlier run as root left behind. Root may write anywhere, so a root test run
  # plays the user as nobody on a checkout of nobody's; any other user makes the folder read-only.
  local dir script
  for dir in build build-asan; do
    c="$dir left unwritable by a run as root"
    script=run
    [ "$dir" = build-asan ] && script="test"
    new_tree "unwritable-$dir"
    mkdir -p "$t/$dir/CMakeFiles"
    touch "$t/$dir/CMakeFiles/VerifyGlobs.cmake"
    if [ "$(id -u)" -eq 0 ]; then
      chown -R nobody:nogroup "$t"
      chown -R root:root "$t/$dir"
      as_real=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
      chmod 555 "$t/$dir"
    fi
    run_script "$script" 65534 "" allowed
    expect_status "$c" fails
    expect_err "$c" "$t/$dir cannot be written by nobody"
    expect_err "$c" "sudo rm -rf $t/$dir\$"
    expect_calls "$c" 0 "cmake .* $t/$dir( .*)?"
  done
}

# --- ci -------------------------------------------------------------------------------------------
ci_cases() {
  make_stand_ins
  local c

  # CI runs as root without SUDO_USER. The user it makes runs the README's command on a checkout
  # of their own; root then runs only the tests labelled root, on the builds the user made.
  c="CI as root, a test that needs root"
  new_tree ci xvfb
  echo "uncommitted" >"$t/scratch.txt"
  mkdir -p "$t/build/old" && touch "$t/build/old/object.o"
  extra_env=(FAKE_SKIPS_AS=user)
  run_script .ci/run 0 "" absent
  expect_status "$c" ok
  expect_calls "$c" 1 'apt-get uid=0 install( -[^ ]+)* xvfb'
  expect_calls "$c" 1 'useradd uid=0 .* flitterwing-ci'
  local home="$t/homes/flitterwing-ci"
  local copy
  copy="$(grep -oE "ctest uid=2000 $home/checkout\.[^ /]+" "$calls" | head -1 | cut -d' ' -f3)"
  [ -n "$copy" ] || fail "$(shown "$c: scripts/test did not run as the user in a checkout of theirs")"
  expect_calls "$c" 1 "cmake uid=2000 -S $copy -B $copy/build .*"
  expect_calls "$c" 1 "cmake uid=2000 -S $copy -B $copy/build-asan .*"
  expect_calls "$c" 0 '(apt-get|sudo) uid=2000 .*|cmake uid=0 .*'
  expect_calls "$c" 2 "ctest uid=2000 $copy/build(-asan)? .*"
  # Root's display is not the user's: the user's run makes one of its own.
  expect_calls "$c" 1 'xvfb-run uid=2000'
  expect_calls "$c" 1 "ctest uid=0 $copy/build .*-L root.*"
  expect_calls "$c" 1 "ctest uid=0 $copy/build-asan .*-L root.*"
  expect_calls "$c" 4 'ctest .*'
  # Skipped as the user with why, run as root; a skipped test is not a passed one.
  grep -qx "\[test\] skipped in the full build: FileAsRoot.Gives: it needs root" <<<"$out" ||
    fail "$(shown "$c: the skipped test and why are not named")"
  grep -qx "\[ci\] as flitterwing-ci: 0 passed, 2 skipped (named above, with why)" <<<"$out" ||
    fail "$(shown "$c: the user's run is not told")"
  grep -qx "total: 2 passed, 0 failed" <<<"$out" || fail "$(shown "$c: expected the closing total")"
  # The copy held the checkout as it stood, not its builds, and is gone.
  grep -qx "$copy/scratch.txt" "$calls.tree" || fail "$c: an uncommitted file was not in the user's checkout"
  grep -q "^$copy/build/old" "$calls.tree" && fail "$c: the checkout's build folder was copied"
  [ ! -e "$copy" ] || fail "$c: the user's checkout was left behind"

  c="CI as root, a test that needs root skips as root too"
  new_tree ci-skips-as-root
  extra_env=(FAKE_SKIPS_AS=everyone)
  run_script .ci/run 0 "" absent
  expect_status "$c" fails
  expect_err "$c" 'a test that needs root skipped as root'

  # Run by a user, CI is that user's own run of the README's command.
  c="CI as a user"
  new_tree ci-user
  run_script .ci/run 1000 "" absent
  expect_status "$c" ok
  expect_calls "$c" 0 '(useradd|usermod|runuser) .*'
  expect_calls "$c" 2 "ctest uid=1000 $t/build(-asan)? .*"
}

case "${1:-all}" in
  build-to-play) build_to_play_cases ;;
  as-user) as_user_cases ;;
  ci) ci_cases ;;
  all) build_to_play_cases; as_user_cases; ci_cases ;;
  *) echo "unknown section: $1 (build-to-play, as-user, ci)" >&2; exit 2 ;;
esac

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$((failures > 0))"
