#!/usr/bin/env bash
# Checks what `cmake --install` and the Debian package deliver, by installing
# the build tree into a private DESTDIR (never the real system):
#   check_install.sh CHECK BUILD_DIR SOURCE_DIR HAS_EXECUTABLE
# CHECK is one of: layout, prefix, entries, manual, uninstall, stripped,
# package, lintian.
set -euo pipefail
check=$1 build=$2 source=$3 has_exe=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_file() {
    [[ -f "$1" ]] || fail "missing $1"
}

# Installs into $scratch/root under PREFIX. The manifest names each file
# without the DESTDIR: each must be there, and nothing else may be, or a rule
# wrote past the staging folder (or around the manifest).
install_into() {
    local prefix=$1 root=$scratch/root
    DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        {
            cat "$scratch/install.log" >&2
            fail "cmake --install --prefix $prefix failed"
            return
        }
    local path listed=0
    while IFS= read -r path || [[ -n "$path" ]]; do
        [[ -f "$root$path" ]] || fail "listed in the manifest but not under DESTDIR: $path"
        listed=$((listed + 1))
    done <"$build/install_manifest.txt"
    local found
    found=$(find "$root" -type f | wc -l)
    ((found == listed)) || fail "$found files under DESTDIR but $listed in the manifest"
}

# The trace lines and boot files the program's sources write, so that the
# manual cannot drift from the program. Empty while the sources are not there.
program_trace_lines() {
    grep -ho 'std::cout << "[^"]*"' "$source"/TrelinApp/*.cpp "$source"/TrelinApp/*.h 2>/dev/null |
        sed 's/^std::cout << "\(.*\)"$/\1/' | sort -u
}
program_boot_files() {
    grep -ho 'OpenBootFile("/boot/[^"]*"' "$source"/TrelinApp/*.cpp 2>/dev/null |
        sed 's|^OpenBootFile("/boot/\(.*\)"$|\1|' | sort -u
}

# The options the program answers (the rest of its command line is ignored).
program_options() {
    grep -ho 'strcmp(argv\[i\], "--[a-z-]*")' "$source"/TrelinApp/*.cpp 2>/dev/null |
        sed 's/^.*"\(--[a-z-]*\)")$/\1/' | sort -u
}

# The environment variables the program's sources read by name.
program_environment() {
    grep -rhoE '(getenv|Environment|Set)\("[A-Z][A-Z0-9_]*"\)' "$source"/TrelinApp "$source"/platform \
        --include='*.cpp' --include='*.h' 2>/dev/null | sed -E 's/^[A-Za-z]+\("(.*)"\)$/\1/' | sort -u
}

check_layout() {
    install_into /usr
    local root=$scratch/root
    if [[ "$has_exe" == 1 ]]; then
        [[ -x "$root/usr/bin/trelin" ]] || fail "usr/bin/trelin is not an installed executable"
    fi
    expect_file "$root/usr/share/applications/trelin.desktop"
    expect_file "$root/etc/xdg/autostart/trelin.desktop"
    expect_file "$root/usr/share/icons/hicolor/scalable/apps/trelin.svg"
    [[ -f "$root/usr/share/man/man1/trelin.1.gz" || -f "$root/usr/share/man/man1/trelin.1" ]] ||
        fail "no manual page in usr/share/man/man1"
    local extension=$root/usr/share/gnome-shell/extensions/trelin@trelin.org
    expect_file "$extension/metadata.json"
    expect_file "$extension/extension.js"
    expect_file "$extension/service.js"
    grep -q '"uuid": "trelin@trelin.org"' "$extension/metadata.json" || fail "the extension's metadata names another uuid"
    expect_file "$root/usr/share/doc/trelin/README.md"
    expect_file "$root/usr/share/doc/trelin/LICENSE"
    grep -q '^MIT License' "$root/usr/share/doc/trelin/LICENSE" || fail "LICENSE is not the MIT licence"
    [[ ! -e "$root/usr/etc" ]] || fail "a /usr prefix must not produce usr/etc"
}

# Any prefix other than /usr keeps the configuration folder under the prefix.
check_prefix() {
    install_into /usr/local
    local root=$scratch/root
    expect_file "$root/usr/local/etc/xdg/autostart/trelin.desktop"
    expect_file "$root/usr/local/share/applications/trelin.desktop"
    grep -qx 'Exec=/usr/local/bin/trelin' "$root/usr/local/share/applications/trelin.desktop" ||
        fail "the menu entry does not name /usr/local/bin/trelin"
    [[ ! -e "$root/etc" ]] || fail "a /usr/local prefix wrote into etc/"
    if [[ "$has_exe" == 1 ]]; then
        [[ -x "$root/usr/local/bin/trelin" ]] || fail "usr/local/bin/trelin missing"
    fi
}

check_entries() {
    install_into /usr
    local root=$scratch/root entry
    for entry in "$root/usr/share/applications/trelin.desktop" "$root/etc/xdg/autostart/trelin.desktop"; do
        [[ -f "$entry" ]] || {
            fail "missing $entry"
            continue
        }
        desktop-file-validate "$entry" >"$scratch/validate.log" 2>&1 || fail "desktop-file-validate $entry"
        [[ ! -s "$scratch/validate.log" ]] || {
            cat "$scratch/validate.log" >&2
            fail "desktop-file-validate reports on $entry"
        }
        # The menu entry names the installed executable by its full path (KWin
        # grants its window list through it); the autostart entry runs it from PATH.
        if [[ "$entry" == */applications/* ]]; then
            grep -qx 'Exec=/usr/bin/trelin' "$entry" || fail "$entry does not run /usr/bin/trelin"
            grep -qx 'X-KDE-Wayland-Interfaces=org_kde_plasma_window_management' "$entry" ||
                fail "$entry does not ask KWin for its window list"
        else
            grep -qx 'Exec=trelin' "$entry" || fail "$entry does not run trelin"
        fi
        # After a remove without purge the autostart entry stays: sessions skip it
        # once the program is gone.
        grep -qx 'TryExec=trelin' "$entry" || fail "$entry has no TryExec=trelin"
        grep -qx 'Icon=trelin' "$entry" || fail "$entry does not name the installed icon"
    done
    grep -qx 'X-GNOME-Autostart-enabled=true' "$root/etc/xdg/autostart/trelin.desktop" ||
        fail "the autostart entry is not enabled"
}

check_manual() {
    install_into /usr
    local page=$scratch/root/usr/share/man/man1/trelin.1
    if [[ -f "$page.gz" ]]; then
        gzip -dc "$page.gz" >"$scratch/trelin.1" || fail "the manual page is not valid gzip"
    else
        cp "$page" "$scratch/trelin.1" || fail "no manual page installed"
    fi
    local source_page=$scratch/trelin.1 text=$scratch/trelin.txt
    if command -v groff >/dev/null; then
        groff -man -Tutf8 -ww "$source_page" >"$text" 2>"$scratch/groff.log" || fail "groff failed"
        [[ ! -s "$scratch/groff.log" ]] || {
            cat "$scratch/groff.log" >&2
            fail "groff warns about the manual page"
        }
        # Plain text without overstrike, to search.
        sed -i 's/.\x08//g' "$text"
    else
        cp "$source_page" "$text"
    fi
    local section
    for section in NAME SYNOPSIS DESCRIPTION FILES "STANDARD OUTPUT" "EXIT STATUS" ENVIRONMENT BUGS; do
        grep -q "^$section" "$text" || fail "the manual has no $section section"
    done
    local line
    while IFS= read -r line; do
        grep -qF -- "$line" "$text" || fail "the manual does not explain the trace line \"$line\""
    done < <(program_trace_lines)
    while IFS= read -r line; do
        grep -qF -- "\$XDG_STATE_HOME/trelin/boot/$line" "$text" || fail "the manual does not list the file $line"
    done < <(program_boot_files)
    while IFS= read -r line; do
        grep -qF -- "$line" "$text" || fail "the manual does not explain the option $line"
        grep -qF -- "\`trelin $line\`" "$source/README.md" || fail "the README does not name the option $line"
    done < <(program_options)
    local environment
    environment=$(sed -n '/^ENVIRONMENT/,/^[A-Z]/p' "$text")
    while IFS= read -r line; do
        grep -qw -- "$line" <<<"$environment" || fail "the manual's ENVIRONMENT does not name $line"
        grep -qF -- "\`$line\`" "$source/README.md" || fail "the README does not name $line"
    done < <(program_environment)
}

# tools/uninstall takes away exactly what tools/install put there: every file,
# and every folder the install created once it is empty, but neither a file
# nor a folder that was there before.
check_uninstall() {
    local prefix=$scratch/prefix
    mkdir -p "$prefix/share/man/man1"
    TRELIN_BUILD_DIR=$build "$source/tools/install" --no-build "$prefix" >"$scratch/install.log" 2>&1 || {
        cat "$scratch/install.log" >&2
        fail "tools/install --no-build $prefix failed"
        return
    }
    [[ -d "$prefix/share/doc/trelin" ]] || fail "tools/install made no documentation folder"
    mkdir -p "$prefix/share/applications"
    echo "[Desktop Entry]" >"$prefix/share/applications/other.desktop"
    TRELIN_BUILD_DIR=$build "$source/tools/uninstall" "$prefix" >"$scratch/uninstall.log" 2>&1 || {
        cat "$scratch/uninstall.log" >&2
        fail "tools/uninstall failed"
        return
    }
    local left
    left=$(cd "$prefix" && find . -type f | sort)
    [[ "$left" == ./share/applications/other.desktop ]] || fail "after uninstall, left: $left"
    [[ ! -e "$prefix/share/doc/trelin" ]] || fail "the documentation folder is left behind"
    left=$(cd "$prefix" && find . -mindepth 1 -type d | sort | tr '\n' ' ')
    [[ "$left" == "./share ./share/applications ./share/man ./share/man/man1 " ]] ||
        fail "after uninstall, folders left: $left (wanted the ones there before and the one still in use)"
}

# The executable tools/install puts in place carries no debugging information
# and no symbol table; the build's own copy keeps them.
check_stripped() {
    [[ "$has_exe" == 1 ]] || {
        echo "stripped: no executable in this build"
        return
    }
    local prefix=$scratch/prefix
    TRELIN_BUILD_DIR=$build "$source/tools/install" --no-build "$prefix" >"$scratch/install.log" 2>&1 || {
        cat "$scratch/install.log" >&2
        fail "tools/install --no-build $prefix failed"
        return
    }
    local section
    readelf -S "$build/TrelinApp/trelin" | grep -q '\.debug_info' ||
        fail "the built executable has no debugging information to strip (not a RelWithDebInfo or Debug build?)"
    for section in .debug_info .symtab; do
        ! readelf -S "$prefix/bin/trelin" | grep -qF " $section " || fail "the installed executable keeps $section"
    done
    TRELIN_BUILD_DIR=$build "$source/tools/uninstall" "$prefix" >/dev/null 2>&1 || fail "tools/uninstall failed"
}

# The .deb from the same rules, staged into the scratch folder.
check_package() {
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 || {
        cat "$scratch/cpack.log" >&2
        fail "cpack failed"
        return
    }
    local deb
    deb=$(find "$scratch/pkg" -maxdepth 1 -name 'trelin_*.deb' | head -n 1)
    [[ -n "$deb" ]] || {
        fail "cpack made no trelin_*.deb"
        return
    }
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents"
    local path
    for path in ./etc/xdg/autostart/trelin.desktop ./usr/share/applications/trelin.desktop \
        ./usr/share/man/man1/trelin.1.gz ./usr/share/doc/trelin/LICENSE \
        ./usr/share/doc/trelin/copyright ./usr/share/doc/trelin/changelog.Debian.gz \
        ./usr/share/icons/hicolor/scalable/apps/trelin.svg; do
        grep -qx -- "$path" "$scratch/contents" || fail "the package lacks $path"
    done
    ! grep -q '^\./usr/etc/' "$scratch/contents" || fail "the package has files in /usr/etc"
    [[ "$(dpkg-deb -f "$deb" Package)" == trelin ]] || fail "the package is not named trelin"
    [[ "$(dpkg-deb -f "$deb" Section)" == utils ]] || fail "the package is not in section utils"
    # The description names the desktops served, not only X11.
    local description
    description=$(dpkg-deb -f "$deb" Description)
    local served
    for served in X11 Wayland sway; do
        grep -qw -- "$served" <<<"$description" || fail "the package description does not name $served"
    done
    ! grep -qi 'needs an X11 session' <<<"$description" || fail "the package description says it needs X11"
    dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qx /etc/xdg/autostart/trelin.desktop ||
        fail "the autostart entry is not a conffile"
    # The changelog's first entry is this very version of the package.
    dpkg-deb -x "$deb" "$scratch/unpacked"
    local logged
    logged=$(gzip -dc "$scratch/unpacked/usr/share/doc/trelin/changelog.Debian.gz" | head -n 1 |
        sed -n 's/^trelin (\([^)]*\)) .*/\1/p')
    [[ -n "$logged" && "$logged" == "$(dpkg-deb -f "$deb" Version)" ]] ||
        fail "the changelog's first entry (${logged:-none}) is not the package's version $(dpkg-deb -f "$deb" Version)"
    grep -q '^License: Expat' "$scratch/unpacked/usr/share/doc/trelin/copyright" ||
        fail "the copyright file does not name the licence"
    if [[ "$has_exe" == 1 ]]; then
        grep -qx ./usr/bin/trelin "$scratch/contents" || fail "the package lacks /usr/bin/trelin"
        # The libraries the executable links must come out as dependencies.
        dpkg-deb -f "$deb" Depends | grep -q 'libxcb' || fail "Depends does not name libxcb"
    fi
}

# Lintian, the Debian archive's own check of a package, finds no error in it.
check_lintian() {
    command -v lintian >/dev/null || {
        fail "lintian is missing (tools/deps installs it)"
        return
    }
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 || {
        cat "$scratch/cpack.log" >&2
        fail "cpack failed"
        return
    }
    local deb
    deb=$(find "$scratch/pkg" -maxdepth 1 -name 'trelin_*.deb' | head -n 1)
    [[ -n "$deb" ]] || {
        fail "cpack made no trelin_*.deb"
        return
    }
    # Lintian warns when run as root (as CI is), and says so on standard error.
    local status=0
    lintian --fail-on error --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
    cat "$scratch/lintian.log"
    ((status == 0)) || fail "lintian reports errors (status $status)"
    ! grep -q '^E: ' "$scratch/lintian.log" || fail "lintian printed an error"
}

case "$check" in
layout | prefix | entries | manual | uninstall | stripped | package | lintian) "check_$check" ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
if ((failures > 0)); then
    echo "$failures failure(s) in $check" >&2
    exit 1
fi
echo "$check: ok"
