#!/usr/bin/env bash
# Writes which Debian packages a build used, and their versions, as Debian's .buildinfo
# records them: those that own the compiler, the linker and the build tools, and those that
# own each system file the compiler's dependency files (its headers) and the linker's map
# files (its libraries, a FILE.map) name. With the same packages the build gives the same
# bytes (docs/library.md says how to install them). With --package, the record of a Debian
# package also names the tools that made it (cpack and the libraries it runs with, gzip,
# dpkg-dev, file), the package's SHA-256 and the source's git revision.
#   tools/build-record.sh OUT [--package DEB] [DEPFILE... | MAP...] [--with RECORD...]
# Each RECORD is another such file, whose packages are taken in too.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/setup-common.sh"
[ $# -ge 1 ] || usage "tools/build-record.sh OUT [--package DEB] [DEPFILE... | MAP...] [--with RECORD...]"
out=$1
shift
depfiles=() records=() package=''
while [ $# -gt 0 ]; do
  case $1 in
    --package) [ $# -ge 2 ] || usage "tools/build-record.sh OUT [--package DEB] ..." && package=$2 && shift 2 ;;
    --with) shift && records+=("$@") && break ;;
    *) depfiles+=("$1") && shift ;;
  esac
done

files=$(mktemp) owners=$(mktemp) named=$(mktemp)
trap 'rm -f "$files" "$owners" "$named"' EXIT
{
  # The tools, by the name the build calls them (each is followed to its file below); and
  # what makes the package: cpack (with the libraries it runs with: libarchive writes the
  # archives, zlib compresses them), dpkg-shlibdeps its Depends, gzip the docs, file what
  # it strips.
  tools=(gcc g++ cc c++ as ld ar ranlib cmake make patch "$(gcc -print-prog-name=cc1)"
    "$(gcc -print-prog-name=cc1plus)" "$(gcc -print-prog-name=collect2)")
  [ -z "$package" ] || tools+=(cpack gzip dpkg-deb dpkg-shlibdeps file)
  for tool in "${tools[@]}"; do
    command -v "$tool" 2>/dev/null || true
  done
  [ -z "$package" ] || ldd "$(command -v cpack)" | sed -n 's/.* => \(\/[^ ]*\) .*/\1/p'
  # A dependency file's words after its target, and the files a link map says were loaded;
  # of each, the system's files.
  for depfile in "${depfiles[@]}"; do
    case $depfile in
      *.map) sed -n 's/^LOAD //p' "$depfile" ;;
      *) sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' ;;
    esac
  done
} | grep '^/' | grep -vF "$checkout/" >"$named" || true
# Each by its name and by the file it leads to, with and without /usr: dpkg knows a file by
# the path its package put it at (libgcc-s1's at /lib, gzip's at /bin on Debian 12; at /usr
# on 13).
{
  cat "$named"
  xargs -r realpath -m <"$named" | sed -n -e p -e 's#^/usr/\(bin\|sbin\|lib\|lib64\)/#/\1/#p' \
    -e 's#^/\(bin\|sbin\|lib\|lib64\)/#/usr/\1/#p'
} | LC_ALL=C sort -u >"$files"
# dpkg -S says "package[:arch][, package...]: path" for each file a package owns, and also
# "diversion by package from: path" and "... to: path" where one is diverted (Debian 13's
# usr-is-merged does): those lines name no owner.
xargs -r dpkg -S <"$files" 2>/dev/null | grep -v '^diversion by ' | sed 's/: \/.*//' | tr ',' '\n' |
  sed 's/^ *//' >"$owners" || true
for record in "${records[@]}"; do
  sed -n 's/^package: \([^ ]*\) .*/\1/p' "$record" >>"$owners"
done
[ -s "$owners" ] || fail "no Debian package owns the build's compiler or headers; is this a Debian system?"
{
  echo "# The Debian packages this build used (compiler, tools, headers), with their versions."
  echo "debian: $(cat /etc/debian_version)"
  echo "architecture: $(dpkg --print-architecture)"
  if [ -n "$package" ]; then
    echo "source: $(git -C "$checkout" rev-parse HEAD 2>/dev/null || echo "no git history")$(
      [ -z "$(git -C "$checkout" status --porcelain 2>/dev/null)" ] || echo ", with changes not committed")"
    echo "sha256: $(sha256sum "$package" | cut -d' ' -f1)  ${package##*/}"
  fi
  # shellcheck disable=SC2016  # dpkg-query's own placeholders, not the shell's
  LC_ALL=C sort -u "$owners" | xargs dpkg-query -W -f='package: ${binary:Package} ${Version}\n' | LC_ALL=C sort -u
} >"$out"
