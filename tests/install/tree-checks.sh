# Checks of an installed tree, shared by the install and the package tests (sourced by bash).
# CheckTree ROOT EXPECTED_FILES: exactly the expected files under ROOT, the programs executable
# and running, the desktop entries valid with their icons, the manual page rendering, the bash
# completion loading. Each failure is printed; Failures counts them.

Failures=0

Fail()
{
    echo "FAIL: $*" >&2
    Failures=$((Failures + 1))
}

# The window captions, as the windows show them.
declare -A WindowNames=(
    [vexabsl]="Hygrel 8 LZR Firmware Updater"
    [vexabsl-sensor]="MX-7200 Sensor Suite Firmware Updater"
)

# A desktop entry's KEY in its [Desktop Entry] group.
DesktopValue()
{
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n 1
}

# "WIDTHxHEIGHT" of a PNG file, from its header; nothing when it is not a PNG.
PngSize()
{
    local signature
    signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$signature" = "89504e470d0a1a0a" ] || return 0
    local header
    header=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))x$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))"
}

CheckFileList()
{
    local root=$1 expected=$2
    local want got
    want=$(grep -v '^#' "$expected" | grep -v '^$' | LC_ALL=C sort)
    got=$(cd "$root" && find . -path ./var -prune -o \( -type f -o -type l \) -print | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$want" != "$got" ]; then
        Fail "the installed files differ from $expected (< expected, > installed):"
        diff <(echo "$want") <(echo "$got") >&2 || true
    fi
}

CheckPrograms()
{
    local root=$1 program
    for program in vexabsl vexabsl-sensor vexabsl-cli vexabsl-devsim; do
        [ -f "$root/usr/bin/$program" ] && [ -x "$root/usr/bin/$program" ] || Fail "usr/bin/$program is not an executable file"
    done
    local help
    help=$("$root/usr/bin/vexabsl-cli" help 2>&1) || Fail "the installed vexabsl-cli help failed: $help"
    [[ $help == "Usage: vexabsl-cli COMMAND"* ]] || Fail "the installed vexabsl-cli help says: $help"
    "$root/usr/bin/vexabsl-devsim" --help > /dev/null 2>&1 || Fail "the installed vexabsl-devsim --help failed"
}

CheckDesktopEntries()
{
    local root=$1 window
    for window in "${!WindowNames[@]}"; do
        local entry=$root/usr/share/applications/$window.desktop
        [ -f "$entry" ] || { Fail "no desktop entry $window.desktop"; continue; }
        if command -v desktop-file-validate > /dev/null; then
            local problems
            problems=$(desktop-file-validate "$entry" 2>&1) || Fail "desktop-file-validate $window.desktop: $problems"
        fi
        [ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || Fail "$window.desktop does not start with [Desktop Entry]"
        [ "$(DesktopValue "$entry" Type)" = Application ] || Fail "$window.desktop: Type is not Application"
        [ "$(DesktopValue "$entry" Name)" = "${WindowNames[$window]}" ] ||
            Fail "$window.desktop: Name is '$(DesktopValue "$entry" Name)', not '${WindowNames[$window]}'"
        local exec
        exec=$(DesktopValue "$entry" Exec)
        [ "${exec%% *}" = "$window" ] && [ -x "$root/usr/bin/$window" ] || Fail "$window.desktop: Exec=$exec is not the installed $window"
        local categories category
        categories=";$(DesktopValue "$entry" Categories)"
        for category in Utility Electronics; do
            [[ $categories == *";$category;"* ]] || Fail "$window.desktop: Categories${categories/;/=} lacks $category"
        done
        local icon size
        icon=$(DesktopValue "$entry" Icon)
        [ "$icon" = "$window" ] || Fail "$window.desktop: Icon=$icon"
        local svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
        [ -f "$svg" ] && grep -q '^<svg ' "$svg" || Fail "no SVG icon $icon.svg in the hicolor theme"
        for size in 48 64; do
            local png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
            [ -f "$png" ] && [ "$(PngSize "$png")" = "${size}x${size}" ] || Fail "$png is not a ${size}x${size} PNG"
        done
    done
}

CheckManualPage()
{
    local page=$1/usr/share/man/man1/vexabsl-cli.1
    [ -f "$page" ] || { Fail "no manual page vexabsl-cli.1"; return; }
    [[ $(head -n 1 "$page") == ".TH VEXABSL\\-CLI 1 "* ]] || Fail "vexabsl-cli.1 does not start with its .TH line"
    if command -v man > /dev/null; then
        local text warnings
        warnings=$(mktemp)
        text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l -P cat "$page" 2> "$warnings") || Fail "man -l vexabsl-cli.1 failed"
        [ ! -s "$warnings" ] || Fail "man -l vexabsl-cli.1 warns: $(cat "$warnings")"
        rm -f "$warnings"
        local heading
        for heading in NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS" ENVIRONMENT FILES; do
            [[ $text == *$'\n'"$heading"$'\n'* ]] || Fail "the rendered manual page lacks the section $heading"
        done
        # Every command the installed program's help lists has its section, with every option its
        # --help lists (but the help options every command has).
        local cli=$1/usr/bin/vexabsl-cli command option section
        for command in $("$cli" help | sed -n '/^Commands:/,/^$/{s/^  \([a-z][a-z0-9-]*\).*/\1/p}'); do
            section=$(sed -n "/^   $command\$/,/^   [a-z]/p" <<< "$text")
            [ -n "$section" ] || { Fail "the manual page has no section for $command"; continue; }
            for option in $("$cli" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -oE '^  (-., )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'); do
                [[ $option == --help* ]] || [[ $section == *$'\n'"       $option"[$' \n']* ]] ||
                    Fail "the manual page's section for $command lacks $option"
            done
        done
    fi
}

CheckCompletion()
{
    local completion=$1/usr/share/bash-completion/completions/vexabsl-cli
    [ -f "$completion" ] || { Fail "no bash completion for vexabsl-cli"; return; }
    bash -c '. "$1" && complete -p vexabsl-cli' _ "$completion" | grep -q -- '-F _vexabsl_cli vexabsl-cli' ||
        Fail "the bash completion does not complete vexabsl-cli"
}

CheckTree()
{
    CheckFileList "$1" "$2"
    CheckPrograms "$1"
    CheckDesktopEntries "$1"
    CheckManualPage "$1"
    CheckCompletion "$1"
}
