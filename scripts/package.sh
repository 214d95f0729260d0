#!/usr/bin/env bash
# Builds the Debian package into build/ and checks it the way a user would meet it: its file
# list, the desktop entry and AppStream validators, then (as root) an install with apt, the
# installed program answering and starting, and a clean removal. Then the same package built as
# a release is, with an update key (in build-keyed/): it brings the installer of updates and its
# polkit policy as well. CI runs it after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -f build/tovali_*.deb
cmake --build build --target package >/dev/null
debs=(build/tovali_*.deb)
((${#debs[@]} == 1)) || { echo "package: expected one package, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: built $deb"

fail() { echo "package: $*" >&2; exit 1; }

# Exactly these files, owned by root, the program executable and nothing else; no D-Bus service
# file, as nothing is started by the bus.
expected="-rwxr-xr-x ./usr/bin/tovali
-rw-r--r-- ./usr/lib/tovali/tovali-http.so
-rw-r--r-- ./usr/share/applications/live.tovali.desktop
-rw-r--r-- ./usr/share/doc/tovali/copyright
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/live.tovali.svg
-rw-r--r-- ./usr/share/icons/hicolor/symbolic/apps/live.tovali-symbolic.svg
-rw-r--r-- ./usr/share/man/man1/tovali.1.gz
-rw-r--r-- ./usr/share/metainfo/live.tovali.Tovali.metainfo.xml"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | LC_ALL=C sort -k2,2)
[[ $files == "$expected" ]] || fail "unexpected file list:"$'\n'"$listing"
awk '$2 != "root/root" { exit 1 }' <<<"$listing" || fail "files not owned by root:"$'\n'"$listing"

# The control fields that matter to apt: the libraries found by dpkg-shlibdeps, the platform
# plugins Qt's own package only recommends, and pkexec for installing updates.
control=$(dpkg-deb -f "$deb" Package Depends Recommends)
grep -q '^Depends:.*libqt6widgets6' <<<"$control" || fail "no library dependencies:"$'\n'"$control"
grep -q '^Depends:.*qt6-qpa-plugins' <<<"$control" || fail "qt6-qpa-plugins missing:"$'\n'"$control"
grep -q '^Depends:.*libqt6network6' <<<"$control" || fail "the module's libraries missing:"$'\n'"$control"
grep -q '^Depends:.*libsodium' <<<"$control" || fail "libsodium missing:"$'\n'"$control"
grep -qx 'Recommends: pkexec' <<<"$control" || fail "pkexec not recommended:"$'\n'"$control"
file --brief "$deb" | grep -q 'Debian binary package' || fail "not a Debian package"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/live.tovali.desktop"
appstreamcli validate --no-net "$tree/usr/share/metainfo/live.tovali.Tovali.metainfo.xml"
LC_ALL=C.UTF-8 man --warnings -l "$tree/usr/share/man/man1/tovali.1.gz" 2>&1 >/dev/null | grep . &&
  fail "the manual page has warnings"
# The copyright file carries the licence as LICENSE has it.
grep -q '^License: Expat$' "$tree/usr/share/doc/tovali/copyright" || fail "copyright without licence"

# Installed for real, as a user of the package would. Another apt run on the machine holds
# the lock for a while at most; wait for it rather than fail.
as_root=()
((EUID == 0)) || as_root=(sudo)
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
if dpkg-query -W -f='${Status}' tovali 2>/dev/null | grep -q "install ok installed"; then
  fail "tovali is installed on this machine already; remove it first (apt-get remove tovali)"
fi
"${apt[@]}" install -y "./$deb" >/dev/null
trap '"${apt[@]}" remove -y --purge tovali >/dev/null 2>&1 || true; rm -rf "$tree"' EXIT
version=$(/usr/bin/tovali --version)
[[ $version == "tovali $(dpkg-deb -f "$deb" Version)" ]] || fail "installed tovali says: $version"
echo "package: installed /usr/bin/tovali answers: $version"
# The download module, where the program looks for it, with every library it needs.
ldd /usr/lib/tovali/tovali-http.so | grep -q 'not found' && fail "the download module misses a library"

# The installed tray application starts on a desktop: it comes up far enough to catch SIGTERM
# (set once Qt's platform plugin has loaded) and ends cleanly on it.
home=$(mktemp -d)
bash scripts/with-desktop.sh bash -c '
  HOME=$1 XDG_CONFIG_HOME=$1/.config /usr/bin/tovali 2>"$1/stderr" &
  pid=$!
  for _ in $(seq 200); do
    caught=$(awk "/^SigCgt:/ { print \$2 }" /proc/$pid/status 2>/dev/null || true)
    [[ -n $caught ]] && (( (16#$caught >> 14) & 1 )) && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM $pid 2>/dev/null || { echo "package: the installed tovali ended at start:"; cat "$1/stderr"; exit 1; } >&2
  wait $pid || { echo "package: the installed tovali did not end cleanly:"; cat "$1/stderr"; exit 1; } >&2
' _ "$home" || { rm -rf "$home"; fail "the installed tovali does not start"; }
rm -rf "$home"
echo "package: the installed tray application starts and quits"

"${apt[@]}" remove -y --purge tovali >/dev/null
trap 'rm -rf "$tree"' EXIT
for f in $(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' <<<"$listing"); do
  [[ ! -e $f ]] || fail "$f is left after removal"
done
echo "package: removed cleanly"

# With an update key, as a release is built. A key for this check alone, kept in the build folder
# so later runs build nothing again; the folder sits beside build/, so the compiler cache serves
# it from the same objects.
keyed=build-keyed
mkdir -p "$keyed"
[[ -f $keyed/update.key ]] || python3 scripts/tovali-release keygen "$keyed/update.key" >/dev/null
key=$(python3 scripts/tovali-release public-key "$keyed/update.key")
generator=()
command -v ninja >/dev/null && [[ ! -f $keyed/CMakeCache.txt ]] && generator=(-G Ninja)
cmake -S . -B "$keyed" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALI_BUILD_TESTS=OFF \
  -DTOVALI_FEED_PUBLIC_KEY="$key" -DTOVALI_FEED_URL=https://tovali.example/appcast.xml >/dev/null
rm -f "$keyed"/tovali_*.deb
# Its output is kept and shown when the build fails. A failed first build is tried once more and
# its errors are printed: a run of CI once failed here without a word, and the cause is unknown.
if ! cmake --build "$keyed" --target package >"$keyed/build.log" 2>&1; then
  echo "package: the build with a key failed; its errors, then one more try:" >&2
  grep -E -A5 "FAILED|error" "$keyed/build.log" | head -60 >&2 || tail -40 "$keyed/build.log" >&2
  cmake --build "$keyed" --target package >"$keyed/build.log" 2>&1 ||
    { tail -60 "$keyed/build.log" >&2; fail "the build with a key failed"; }
fi
debs=("$keyed"/tovali_*.deb)
((${#debs[@]} == 1)) || fail "expected one package with a key, found: ${debs[*]}"
deb=${debs[0]}
echo "package: built $deb"
# The same files and, run as root by pkexec, the installer of updates with the policy naming it.
helper=/usr/lib/tovali/tovali-install-update
policy=/usr/share/polkit-1/actions/live.tovali.update.policy
expected=$(LC_ALL=C sort -k2,2 <<<"$expected"$'\n'"-rwxr-xr-x .$helper"$'\n'"-rw-r--r-- .$policy")
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | LC_ALL=C sort -k2,2)
[[ $files == "$expected" ]] || fail "unexpected file list with a key:"$'\n'"$listing"
awk '$2 != "root/root" { exit 1 }' <<<"$listing" || fail "files not owned by root:"$'\n'"$listing"
rm -rf "$tree" && mkdir -p "$tree"
dpkg-deb -x "$deb" "$tree"
# Valid for polkit, and asking an administrator's password every time, of the active session only.
xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$tree$policy" ||
  fail "the polkit policy is not valid"
action='/policyconfig/action[@id="live.tovali.update"]'
for check in "defaults/allow_any=no" "defaults/allow_inactive=no" "defaults/allow_active=auth_admin" \
  "annotate[@key=\"org.freedesktop.policykit.exec.path\"]=$helper"; do
  got=$(xmllint --xpath "string($action/${check%=*})" "$tree$policy")
  [[ $got == "${check##*=}" ]] || fail "the policy's ${check%=*} is \"$got\", not \"${check##*=}\""
done
"${apt[@]}" install -y "./$deb" >/dev/null
trap '"${apt[@]}" remove -y --purge tovali >/dev/null 2>&1 || true; rm -rf "$tree"' EXIT
[[ $(stat -c '%a %U' "$helper") == "755 root" ]] || fail "$helper is not root's: $(stat -c '%a %U' "$helper")"
# It refuses what Tovali never gives it: an argument, an update cut short.
out=$("${as_root[@]}" "$helper" /tmp/tovali.deb 2>&1 </dev/null) && fail "the installer took an argument"
[[ $out == "this installer takes no arguments; it reads the update on standard input" ]] ||
  fail "the installer said: $out"
out=$("${as_root[@]}" "$helper" 2>&1 </dev/null) && fail "the installer took no input"
[[ $out == "the update ended before the package began" ]] || fail "the installer said: $out"
echo "package: the installer of updates and its policy are in place, and it refuses bad input"
"${apt[@]}" remove -y --purge tovali >/dev/null
trap 'rm -rf "$tree"' EXIT
for f in /usr/bin/tovali "$helper" "$policy"; do
  [[ ! -e $f ]] || fail "$f is left after removal"
done
echo "package: removed cleanly"
