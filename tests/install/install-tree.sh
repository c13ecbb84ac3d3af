#!/usr/bin/env bash
# cmake --install into a scratch folder (DESTDIR, prefix /usr): every file where it belongs and
# nothing else, checked as an installed tree (tree-checks.sh).
# Usage: install-tree.sh BUILD_DIR EXPECTED_FILES
set -uo pipefail
build=$1
expected=$2
. "$(dirname "$0")/tree-checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home

if ! DESTDIR=$scratch/root cmake --install "$build" --prefix /usr > "$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    Fail "cmake --install failed"
    exit 1
fi
CheckTree "$scratch/root" "$expected"
[ "$Failures" -eq 0 ] && echo "installed tree checked: $(grep -vc '^#' "$expected") files"
exit $((Failures > 0))
