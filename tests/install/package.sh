#!/usr/bin/env bash
# cpack on the built tree into a scratch folder: the Debian package's name, version, maintainer
# and dependencies, its contents as dpkg-deb lists them, and the tree it unpacks to
# (tree-checks.sh). Where dpkg may install into a scratch root (as root, or under fakeroot), the
# package is installed there and removed again, leaving nothing behind.
# cpack brings the build up to date first, as for a user; in a built tree that only checks.
# Usage: package.sh BUILD_DIR EXPECTED_FILES VERSION
# Exits 77 (skipped) without cpack or dpkg-deb.
set -uo pipefail
build=$1
expected=$2
version=$3
. "$(dirname "$0")/tree-checks.sh"

for tool in cpack dpkg-deb dpkg; do
    command -v "$tool" > /dev/null || { echo "skipped: no $tool on this system"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home

if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    Fail "cpack failed"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/out/vexabsl_${version}_$arch.deb
[ -f "$deb" ] || { Fail "no package vexabsl_${version}_$arch.deb: $(ls "$scratch/out")"; exit 1; }

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = vexabsl ] || Fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || Fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Halvern Devices, Inc" ] || Fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6serialport6; do
    [[ ", $depends" == *", $library "* ]] || Fail "Depends lacks $library: $depends"
done
# Every dependency holds on this system, which runs the programs.
IFS=',' read -ra dependencies <<< "$depends"
for dependency in "${dependencies[@]}"; do
    if [[ $dependency =~ ^\ *([^ ]+)\ *(\(([<>=]+)\ *([^\)]+)\))?\ *$ ]]; then
        name=${BASH_REMATCH[1]} relation=${BASH_REMATCH[3]} wanted=${BASH_REMATCH[4]}
        have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || { Fail "dependency $name is not installed here"; continue; }
        if [ -n "$relation" ]; then
            dpkg --compare-versions "$have" "$relation" "$wanted" || Fail "dependency $dependency: $name is $have here"
        fi
    else
        Fail "cannot read the dependency '$dependency'"
    fi
done

# The contents: the expected files, owned by root, the programs executable by all.
listing=$(dpkg-deb -c "$deb") || Fail "dpkg-deb -c failed"
listed=$(awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' <<< "$listing" | LC_ALL=C sort)
want=$(grep -v '^#' "$expected" | grep -v '^$' | LC_ALL=C sort)
[ "$listed" = "$want" ] || { Fail "the package's files differ (< expected, > packaged):"; diff <(echo "$want") <(echo "$listed") >&2; }
awk '$2 != "root/root" {print "FAIL: not owned by root: " $6; bad = 1} END {exit bad}' <<< "$listing" >&2 || Failures=$((Failures + 1))
awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" {print "FAIL: " $6 " is " $1; bad = 1} END {exit bad}' <<< "$listing" >&2 ||
    Failures=$((Failures + 1))

# Unpacked, it is the installed tree.
dpkg -x "$deb" "$scratch/unpacked" || Fail "dpkg -x failed"
CheckTree "$scratch/unpacked" "$expected"

# Installed into a scratch root and removed: dpkg's own record of the files, and nothing left.
# The scratch root holds no other package, so its dependencies are not looked for there.
asRoot=()
[ "$(id -u)" -eq 0 ] || asRoot=(fakeroot)
if [ ${#asRoot[@]} -eq 0 ] || command -v fakeroot > /dev/null; then
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    rootDpkg=("${asRoot[@]}" dpkg --root="$root" --log=/dev/null --force-not-root --force-depends)
    if "${rootDpkg[@]}" -i "$deb" > "$scratch/dpkg.log" 2>&1; then
        [ "$("${rootDpkg[@]}" -s vexabsl 2>/dev/null | sed -n 's/^Status: //p')" = "install ok installed" ] ||
            Fail "dpkg does not hold vexabsl as installed in the scratch root"
        CheckFileList "$root" "$expected"
        recorded=$("${rootDpkg[@]}" -L vexabsl | sed 's|^/||' | while read -r path; do [ -d "$root/$path" ] || echo "$path"; done | LC_ALL=C sort)
        [ "$recorded" = "$want" ] || Fail "dpkg -L vexabsl lists other files than the package holds"
        if "${rootDpkg[@]}" -P vexabsl >> "$scratch/dpkg.log" 2>&1; then
            left=$(cd "$root" && find . -path ./var -prune -o -print | grep -v '^\.$')
            [ -z "$left" ] || Fail "removing the package left: $left"
        else
            cat "$scratch/dpkg.log" >&2
            Fail "dpkg -P vexabsl failed in the scratch root"
        fi
    else
        cat "$scratch/dpkg.log" >&2
        Fail "dpkg -i failed in the scratch root"
    fi
elif [ "${CI:-}" = true ]; then
    Fail "CI installs the package into a scratch root: run as root or install fakeroot"
else
    echo "not installed into a scratch root: not root and no fakeroot"
fi

[ "$Failures" -eq 0 ] && echo "package $(basename "$deb") checked"
exit $((Failures > 0))
