# shellcheck shell=bash
# What the set-up scripts share; sourced, never run. Every failure is one line on standard
# error: fail (status 1) for what went wrong, usage (status 2) for a wrong argument.

fail() { echo "error: $*" >&2; exit 1; }
usage() { echo "usage: $*" >&2; exit 2; }

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

# The compiler, apt and the tests all make their temporary files under TMPDIR.
if [ -n "${TMPDIR:-}" ] && { [ ! -d "$TMPDIR" ] || [ ! -w "$TMPDIR" ]; }; then
  fail "TMPDIR is \"$TMPDIR\", which is no directory this user can write in; set TMPDIR to one, or unset it"
fi

# A build folder configured where the checkout was before it was moved (or copied) keeps
# the old paths, which CMake refuses: its cache and CMake's own files go, and the next
# configure starts afresh there. What was built is kept, and rebuilt as needed.
forget_moved_build() {
  local dir=$1 configured
  configured=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null) || return 0
  [ -n "$configured" ] || return 0
  [ "$(cd "$configured" 2>/dev/null && pwd -P)" != "$checkout" ] || return 0
  echo "==> $dir was configured in $configured, not here: configuring it afresh"
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
}

# The values of KEY in a stamp of deps/build-raylib.sh (one "key: value" a line; the
# keys are described where it writes them), one a line; fails when the file cannot be read.
#   stamp_value STAMP KEY
stamp_value() {
  [ -r "$1" ] || return 1
  sed -n "s/^$2: //p" "$1"
}

# The build folder of a configure preset, as CMakePresets.json names it (the binaryDir of the
# preset of that name), from the checkout's top.
build_dir() {
  local dir
  dir=$(awk -v want="$1" '
    /"buildPresets"/ { exit }
    /"name":/ { name = $0; sub(/^[^:]*: *"/, "", name); sub(/".*/, "", name) }
    /"binaryDir":/ && name == want { d = $0; sub(/^[^:]*: *"\$\{sourceDir\}\/?/, "", d); sub(/".*/, "", d); print d; exit }
  ' "$checkout/CMakePresets.json")
  [ -n "$dir" ] || fail "CMakePresets.json has no configure preset \"$1\" with a build folder"
  echo "$dir"
}

# The path of what the build in DIR made for NAME (a target, or "program"), as the build
# wrote it in DIR/built-paths.txt; recorded_path prints nothing where it has made none yet.
recorded_path() {
  sed -n "s/^$2=//p" "$1/built-paths.txt" 2>/dev/null || true
}
built_path() {
  local path
  path=$(recorded_path "$1" "$2")
  [ -n "$path" ] || fail "the build in $1 has made no $2; run the command again"
  echo "$path"
}

# Configures the build of PRESET, quietly, afresh where the checkout has moved; not again
# where it was configured with the same presets and settings (the build itself configures
# again when a file the configure read changes), so that a run with nothing new writes
# nothing.
configure() {
  # A raylib of the user's own: a folder named there that is not one would leave the build
  # from before to run as if it were that raylib.
  local prefixes prefix
  IFS=: read -ra prefixes <<<"${CMAKE_PREFIX_PATH:-}"
  for prefix in "${prefixes[@]}"; do
    [ -z "$prefix" ] || [ -d "$prefix" ] ||
      fail "CMAKE_PREFIX_PATH names \"$prefix\", which is no folder: point it at the prefix your raylib is installed in (such as /opt/raylib), or unset it"
  done
  local dir settings
  dir=$(build_dir "$1")
  forget_moved_build "$dir"
  # What the configure reads besides the project's files: CMakePresets.json and the
  # environment it takes settings from.
  settings="$1 $(sha256sum <"$checkout/CMakePresets.json") CMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH:-} HELLO_TIME_SCALE=${HELLO_TIME_SCALE:-} CI=${CI:-}"
  if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/configured-with.txt" 2>/dev/null)" = "$settings" ]; then
    return 0
  fi
  rm -f "$dir/configured-with.txt"
  cmake --preset "$1" >/dev/null
  echo "$settings" >"$dir/configured-with.txt"
}

# The tests ctest skipped, from its JUnit report XML: one line each, "PRESET: TEST: why",
# the reason being what the test said on its line that begins "skipped: ".
#   skipped_tests PRESET XML
skipped_tests() {
  awk -v preset="$1" '
    function text(s) {
      gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'\''", s); gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    /<testcase / {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      skipped = index($0, "status=\"notrun\"") > 0; why = ""
    }
    skipped && why == "" && match($0, /^(.*<system-out>)?skipped: /) { why = substr($0, RSTART + RLENGTH) }
    /<\/testcase>/ && skipped {
      print preset ": " text(name) ": " (why == "" ? "it said no reason" : text(why))
      skipped = 0
    }
  ' "$2"
}

# One set-up at a time in a checkout: takes its lock, saying so when it must wait for
# another. Held until the script ends or calls unlock_checkout; a set-up started by one
# that holds it (run.sh starts build-raylib.sh) inherits the lock's descriptor and goes on.
lock_checkout() {
  local lock=$checkout/build/.setup-lock
  # Opened for appending, as the lock is below: touch would pass on a file of one's own.
  if ! mkdir -p "$checkout/build" 2>/dev/null || ! true 2>/dev/null >>"$lock"; then
    fail "cannot write in $checkout/build: the checkout must be writable, as the build goes under it"
  fi
  if [ -n "${HELLO_SETUP_LOCK_FD:-}" ] &&
    [ "$(readlink "/proc/self/fd/$HELLO_SETUP_LOCK_FD" 2>/dev/null)" = "$lock" ]; then
    return 0
  fi
  exec {setup_lock_fd}>>"$lock"
  if ! flock -n "$setup_lock_fd"; then
    local holder program
    holder=$(cat "$lock.holder" 2>/dev/null || true)
    program=$(recorded_path "$checkout/build" program)
    echo "==> waiting for another set-up in this checkout${holder:+ ($holder)} to end${program:+; the program built before can run meanwhile: $program}"
    flock "$setup_lock_fd"
  fi
  # Who holds it, for the line above in a set-up that has to wait.
  echo "${0##*/}, process $$" 2>/dev/null >"$lock.holder" || true
  export HELLO_SETUP_LOCK_FD=$setup_lock_fd
}
# Lets another set-up go on, before this one runs something that may take all day.
unlock_checkout() {
  [ -n "${setup_lock_fd:-}" ] || return 0
  exec {setup_lock_fd}>&-
  unset setup_lock_fd HELLO_SETUP_LOCK_FD
}

# Whether the file system holding DIR is full (less than a megabyte free), for a step that
# failed: its log may not even have been written.
# Counted in kilobytes: df -m rounds the last part of a megabyte up, so a full disk with a
# few blocks left would read as 1 MB free.
disk_full() {
  [ "$(df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 }')" -lt 1024 ] 2>/dev/null
}

# Builds the build preset PRESET, showing the compiler's words only when it fails, and
# then one line saying so.
build_preset() {
  local out status=0
  out=$(cmake --build --preset "$1" -j "$(nproc)" 2>&1) || status=$?
  [ "$status" -ne 0 ] || return 0
  if disk_full "$checkout/build"; then
    fail "building ($1) failed: the disk holding $checkout/build is full; free some space and run again"
  fi
  printf '%s\n' "$out" | tail -n 40 >&2
  fail "building ($1) failed; the last of what the build said is above"
}

# Stops unless the file system holding DIR has about MB megabytes free for WHAT.
# The space raylib's and GLFW's build needs (deps/build-raylib.sh): measured, the sources'
# copies, their builds and the prefix take about 100 MB.
# shellcheck disable=SC2034  # read by the scripts that source this
library_build_mb=150 library_build_what="building raylib and GLFW"

need_space() {
  local dir=$1 mb=$2 what=$3 free
  free=$(df -Pm "$dir" | awk 'NR == 2 { print $4 }')
  [ "$free" -ge "$mb" ] ||
    fail "only $free MB free in $dir, and $what needs about $mb MB: free some space and run again"
}

# A checksum of the files under DIR, of their paths and contents, which of them can be run
# and the symbolic links: the same from any folder, whatever the umask or the files' times.
tree_checksum() {
  (cd "$1" && {
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    # What the contents leave out: symbolic links and the files that can be run.
    find . \( -type l -printf 'link %p -> %l\n' \) -o \( -type f -perm /111 -printf 'executable %p\n' \) | LC_ALL=C sort
  }) | sha256sum | cut -c1-64
}

# The newest of the files given: the one a step just made.
newest() {
  local file found=''
  for file; do
    [ -n "$found" ] && [ ! "$file" -nt "$found" ] || found=$file
  done
  echo "$found"
}

# The Debian mirror this machine's apt sources name for its own release.
debian_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # shellcheck disable=SC2016  # apt's own placeholders, not the shell's
  apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' |
    awk -v codename="$codename" '$1 == codename { print $2; exit }'
}

# Runs an apt step (or any that needs the network) with a time limit of SECONDS, its
# output kept in LOG; on a failure sets `cause` to what went wrong, in a few words with
# what to do, and returns 1. `mirror`, when set, names the mirror in the words.
#   limited SECONDS LOG COMMAND...
# shellcheck disable=SC2034  # cause is read by the caller
limited() {
  local seconds=$1 log=$2 status=0
  shift 2
  timeout --kill-after=10 "$seconds" "$@" >"$log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 0 ] && return 0
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    cause="it took longer than $seconds s; check the network (the mirror: ${mirror:-see /etc/apt/sources.list})"
  elif grep -qE "No space left on device|You don't have enough free space" "$log"; then
    cause="the disk is full ($(grep -m1 -oE "No space left on device|You don't have enough free space in [^ ]*" "$log")); free some space and run again"
  elif grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock' "$log"; then
    cause="another apt or dpkg is running; wait for it to end and run again"
  elif grep -qE 'Temporary failure resolving|Could not resolve|Could not connect|Connection failed|Network is unreachable|No route to host|Connection timed out' "$log"; then
    cause="the Debian mirror ${mirror:-of /etc/apt/sources.list} cannot be reached; check the network"
  else
    cause="$(grep -m1 -E '^(E|W): ' "$log" || tail -n 1 "$log") (all of apt's output: $log)"
  fi
  return 1
}

# Runs COMMAND... so that stopping this script (SIGTERM, SIGINT, SIGHUP) ends it and all
# it started at once: ctest, ended alone, leaves its tests running with their X servers.
# The script then exits as that signal's death would (128 + its number).
#   ended_with_script COMMAND...
ended_with_script() {
  if [ -z "${ending_trap_set:-}" ]; then
    ending_trap_set=1
    trap 'end_descendants; exit 143' TERM
    trap 'end_descendants; exit 130' INT
    trap 'end_descendants; exit 129' HUP
  fi
  # A command run so would start with SIGINT ignored: given back, for Ctrl-C to reach it.
  (
    trap - INT QUIT
    "$@"
  ) &
  wait "$!"
}
# Sends SIGTERM to every process this script started, and theirs, then SIGKILL to what is
# left of them after 5 s.
# shellcheck disable=SC2317  # run by the traps
end_descendants() {
  local pids=() _
  trap '' TERM INT HUP
  mapfile -t pids < <(grep -s '^PPid:' /proc/[0-9]*/status | awk -v top=$$ -F'[/:\t]+' '
    { parent[$3] = $6 }
    END { for (p in parent) for (q = parent[p]; q > 1; q = parent[q]) if (q == top) { print p; break } }')
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "${pids[@]}" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}
