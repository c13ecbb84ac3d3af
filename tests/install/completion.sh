#!/usr/bin/env bash
# vexabsl-cli's bash completion against the program's own help: every command the help lists, and
# for each command every option its --help lists and nothing else; an option's value completes as
# a folder, a file or a port by what the help calls it, and an argument as a file.
# Usage: completion.sh VEXABSL_CLI COMPLETION_SCRIPT
set -uo pipefail
cli=$1
. "$2"

failures=0
Fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The completions bash offers for the command line WORDS..., the last word being completed.
Complete()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _vexabsl_cli
    printf '%s\n' "${COMPREPLY[@]}" | grep -v '^$' | LC_ALL=C sort
}

Sorted()
{
    printf '%s\n' "$@" | grep -v '^$' | LC_ALL=C sort
}

commands=$("$cli" help | sed -n '/^Commands:/,/^$/{s/^  \([a-z][a-z0-9-]*\).*/\1/p}')
[ -n "$commands" ] || Fail "vexabsl-cli help lists no commands"
offered=$(Complete vexabsl-cli "")
for command in $commands help; do
    grep -qx -- "$command" <<< "$offered" || Fail "'vexabsl-cli <TAB>' does not offer $command"
done
[ "$(Complete vexabsl-cli up)" = "$(Sorted update update-sensor)" ] || Fail "'vexabsl-cli up<TAB>' offers: $(Complete vexabsl-cli up)"

for command in $commands; do
    options=$("$cli" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -oE '^  (-[a-zA-Z?], )?--[a-zA-Z0-9-]+' | tr -s ', ' '\n')
    want=$(Sorted $options)
    got=$(Complete vexabsl-cli "$command" -)
    [ "$want" = "$got" ] || { Fail "'vexabsl-cli $command -<TAB>' (< help, > completion):"; diff <(echo "$want") <(echo "$got") >&2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/data" "$scratch/dumps"
touch "$scratch/firmware.txt" "$scratch/dev-link"
# words... | what bash offers (one blank-separated list; empty for nothing)
while IFS='|' read -r words offers; do
    read -ra line <<< "${words//@/$scratch}"
    [ "${words: -1}" = " " ] && line+=("")
    read -ra want <<< "${offers//@/$scratch}"
    got=$(Complete "${line[@]}")
    [ "$got" = "$(Sorted "${want[@]}")" ] || Fail "'$words<TAB>' offers '$(echo $got)', not '${offers}'"
done <<'CASES'
vexabsl-cli update --data-dir @/d|@/data @/dumps
vexabsl-cli update --firmware @/f|@/firmware.txt
vexabsl-cli update --port @/dev|@/dev-link
vexabsl-cli update --port = @/dev|@/dev-link
vexabsl-cli update-sensor --data-dir = @/da|@/data
vexabsl-cli dump @/f|@/firmware.txt
vexabsl-cli dump --firmware @/firmware.txt --sen|--sensor
vexabsl-cli logger --radio |
vexabsl-cli update --yes --k|--keep-data
vexabsl-cli frobnicate --|
CASES

[ "$failures" -eq 0 ] && echo "completion checked for: $(echo $commands)"
exit $((failures > 0))
