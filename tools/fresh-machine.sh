#!/usr/bin/env bash
# Builds a fresh minimal Debian system of the given release, clones the committed
# project into it, and runs the README's two commands inside it as root: ./run.sh with
# no display, then CI=true ./test.sh. Prints each step with its time and one verdict
# line per command; exits non-zero if either fails. Everything it mounts and makes is
# removed at the end, also when interrupted.
#   tools/fresh-machine.sh RELEASE             bookworm or trixie
#   tools/fresh-machine.sh --as-user RELEASE   the same as a user who has sudo
#   tools/fresh-machine.sh --arch arm64 RELEASE   a system of another architecture, run
#                                   through qemu's user-mode emulation (slow: see below)
#
# The system reaches the same Debian mirror the same way this machine does: its apt
# sources (with this release's name put in) and its local apt settings are copied in.
# For another architecture, qemu-user-static is installed and its binfmt_misc entry
# enabled (binfmt_misc mounted, and unmounted at the end, if it was not).
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/setup-common.sh"

usage_line="tools/fresh-machine.sh [--as-user] [--arch ARCH] RELEASE (bookworm or trixie; ARCH as Debian names it, amd64 or arm64)"
user=root home=/root
host_arch=$(dpkg --print-architecture)
arch=$host_arch
while [ $# -gt 1 ]; do
  case $1 in
    --as-user) user=builder home=/home/builder; shift ;;
    --arch) arch=$2; shift 2 ;;
    *) usage "$usage_line" ;;
  esac
done
release=${1:-}
case $release in
  '' | -*) usage "$usage_line" ;;
esac
# The releases the project runs on; another (sid has no -updates suite) would fail only after
# its system was made.
case $release in
  bookworm | trixie) ;;
  *) fail "'$release' is not a Debian release the project runs on: give bookworm (12) or trixie (13)" ;;
esac
[[ $arch =~ ^[a-z0-9]+$ ]] || fail "'$arch' is not a Debian architecture name (for example amd64 or arm64)"
[ "$(id -u)" -eq 0 ] || fail "tools/fresh-machine.sh needs root (debootstrap and chroot); run it with sudo"

root=$checkout
work=$root/build/fresh-machine
target=$work/$release-$arch-$user
. /etc/os-release
host_release=$VERSION_CODENAME

started=$(date +%s)
step_started=
# Starts a step, closing the one before with the time it took.
step() {
  local now
  now=$(date +%s)
  [ -z "$step_started" ] || echo "    took $((now - step_started)) s"
  step_started=$now
  [ -z "${1:-}" ] || echo "==> $1"
}

# Mount points under the target, deepest first.
mounts_under() {
  awk -v t="$target" '$5 == t || index($5, t "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# Ends what still runs inside, unmounts, and removes the system. It removes nothing
# while anything is still mounted there, so the machine's own /dev and /proc are safe.
cleanup() {
  local pid m
  [ -d "$target" ] || return 0
  for _ in 1 2 3 4 5; do
    local left=0
    for pid in /proc/[0-9]*; do
      if [ "$(readlink "$pid/root" 2>/dev/null)" = "$target" ]; then
        kill -KILL "${pid#/proc/}" 2>/dev/null || true
        left=1
      fi
    done
    [ "$left" -eq 0 ] && break
    sleep 1
  done
  while read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done < <(mounts_under)
  if [ -n "$(mounts_under)" ]; then
    echo "error: could not unmount everything under $target; left it in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$target"
}
binfmt_mounted=
on_exit() {
  local status=$?
  trap - EXIT INT TERM
  cleanup || status=1
  [ -z "$binfmt_mounted" ] || umount /proc/sys/fs/binfmt_misc || status=1
  exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The Debian packages this needs, installed when missing.
needed=(debootstrap)
# Another architecture's programs run through qemu: binfmt_misc hands them to it.
emulation=()
if [ "$arch" != "$host_arch" ]; then
  case $arch in
    arm64) qemu=aarch64 ;;
    armhf | armel) qemu=arm ;;
    ppc64el) qemu=ppc64le ;;
    *) qemu=$arch ;;
  esac
  needed+=(qemu-user-static binfmt-support)
  # Emulated, every program runs many times slower: the tests wait ten times as long.
  emulation=(HELLO_TIME_SCALE=10)
  # valgrind needs a processor model with 64-byte cache lines (qemu's default has 32): a Pi 4's.
  [ "$arch" != arm64 ] || emulation+=(QEMU_CPU=cortex-a72)
fi
missing=()
for p in "${needed[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  mirror=$(debian_mirror)
  mkdir -p "$work"
  limited 600 "$work/apt.log" apt-get update -q --error-on=any || fail "apt-get update failed: $cause"
  limited 1800 "$work/apt.log" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=120 "${missing[@]}" || fail "installing ${missing[*]} failed: $cause"
fi
if [ "$arch" != "$host_arch" ]; then
  step "letting $arch programs run here through qemu-$qemu (binfmt_misc)${emulation[*]:+, with ${emulation[*]}}"
  if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || fail "cannot mount binfmt_misc, which emulation needs"
    binfmt_mounted=1
  fi
  [ "$(head -n 1 "/proc/sys/fs/binfmt_misc/qemu-$qemu" 2>/dev/null)" = enabled ] ||
    update-binfmts --enable "qemu-$qemu" >/dev/null ||
    fail "cannot enable qemu-$qemu in binfmt_misc; $arch programs cannot run here"
fi
[ -e "/usr/share/debootstrap/scripts/$release" ] ||
  fail "debootstrap does not know the release '$release'; a newer debootstrap package may"

mirror=$(debian_mirror)
[ -n "$mirror" ] || fail "no Debian mirror for '$host_release' in this machine's apt sources"

cleanup || exit 1
mkdir -p "$work/cache/$release-$arch" "$target"

step "building a fresh $release system for $arch (debootstrap --variant=minbase, from $mirror)"
log=$work/debootstrap-$release-$arch.log
timeout --kill-after=10 3600 debootstrap --variant=minbase --arch="$arch" --cache-dir="$work/cache/$release-$arch" \
  "$release" "$target" "$mirror" >"$log" 2>&1 </dev/null ||
  fail "debootstrap of $release for $arch failed or took over an hour; see $log"

step "copying in this machine's apt sources and local apt settings"
rm -f "$target/etc/apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # bookworm, bookworm-updates and bookworm-security become the same of the new release.
  sed -E "s/\\b$host_release(-[a-z]+)?\\b/$release\\1/g" "$f" >"$target$f"
done
# Only files no package owns: a package's own file, there before the package, makes
# dpkg stop and ask which one to keep.
for f in /etc/apt/apt.conf.d/*; do
  dpkg-query -S "$f" >/dev/null 2>&1 || cp "$f" "$target$f"
done
# Names as this machine resolves them, its own name included (sudo looks it up).
cp /etc/resolv.conf /etc/hosts "$target/etc/"

mount -t proc proc "$target/proc"
mount -t sysfs sysfs "$target/sys"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
mount -t tmpfs tmpfs "$target/dev/shm"
mount -t tmpfs tmpfs "$target/tmp"

if [ "$user" != root ]; then
  step "adding the user $user, who may use sudo"
  chroot "$target" /bin/sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q sudo &&
    useradd -m -s /bin/bash $user && echo '$user ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/$user" \
    >"$work/user-$release.log" 2>&1 </dev/null || fail "could not add the user $user; see $work/user-$release.log"
fi

step "cloning the committed project into it"
git clone -q "$root" "$target$home/hello-raylib"
echo "    at $(git -C "$target$home/hello-raylib" log -1 --format='%h %s')"
chroot "$target" chown -R "$user:" "$home/hello-raylib"
ids=$(awk -F: -v u="$user" '$1 == u { print $3 ":" $4 }' "$target/etc/passwd")

# Runs one command of the project's inside, as the user, with a plain environment and
# any VAR=value given after it, no display and no standard input.
verdicts=()
run() {
  local name=$1 t0 status=0
  shift
  step "${*:+$* }$name, inside, as $user"
  t0=$(date +%s)
  chroot --userspec="$ids" --groups="${ids#*:}" "$target" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb "$@" \
    bash -c "cd ~/hello-raylib && exec $name" </dev/null || status=$?
  if [ "$status" -eq 0 ]; then
    verdicts+=("$release $arch, as $user: $name passed ($(($(date +%s) - t0)) s)")
  else
    verdicts+=("$release $arch, as $user: $name FAILED with status $status ($(($(date +%s) - t0)) s)")
  fi
}
run ./run.sh "${emulation[@]}"
run ./test.sh CI=true "${emulation[@]}"

step "cleaning up"
cleanup
step
echo "==> $(($(date +%s) - started)) s in all"
printf '%s\n' "${verdicts[@]}"
! printf '%s\n' "${verdicts[@]}" | grep -q FAILED
