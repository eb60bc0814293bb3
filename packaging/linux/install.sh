#!/bin/sh
# Installs Quorvelle Free from this folder, or removes it again.
#
#   ./install.sh                    as a user: the plug-ins into ~/.vst3, ~/.lv2 and ~/.clap, the
#                                   programs into ~/.local/bin, menu entry and icon into ~/.local/share
#                                   as root: the same under /usr/local (lib/vst3, lib/lv2, lib/clap,
#                                   bin, share)
#   ./install.sh --prefix PREFIX    under PREFIX instead (PREFIX/lib/vst3, PREFIX/lib/lv2, ...)
#   ./install.sh --uninstall [--prefix PREFIX]
#                                   removes what the same call without --uninstall installed
#
# This folder holds its files as they lie under a prefix: lib/vst3, lib/lv2, lib/clap, bin, share. An earlier
# installation is replaced.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
uninstall=no
prefix=

while [ $# -gt 0 ]; do
    case "$1" in
        --uninstall) uninstall=yes ;;
        --prefix) [ $# -ge 2 ] || { echo "--prefix needs a folder" >&2; exit 2; }; prefix=$2; shift ;;
        --prefix=*) prefix=${1#--prefix=} ;;
        -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "usage: ./install.sh [--uninstall] [--prefix PREFIX]" >&2; exit 2 ;;
    esac
    shift
done

if [ -z "$prefix" ] && [ "$(id -u)" -eq 0 ]; then
    prefix=/usr/local
fi

if [ -n "$prefix" ]; then
    case "$prefix" in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
    vst3_dir=$prefix/lib/vst3
    lv2_dir=$prefix/lib/lv2
    clap_dir=$prefix/lib/clap
    bin_dir=$prefix/bin
    share_dir=$prefix/share
else
    vst3_dir=$HOME/.vst3
    lv2_dir=$HOME/.lv2
    clap_dir=$HOME/.clap
    bin_dir=$HOME/.local/bin
    share_dir=${XDG_DATA_HOME:-$HOME/.local/share}
fi

# Every item this folder installs, as "SOURCE DESTINATION": the bundles as whole folders, the
# other files one by one.
items() {
    for bundle in "$here"/lib/vst3/*.vst3; do echo "$bundle $vst3_dir/${bundle##*/}"; done
    for bundle in "$here"/lib/lv2/*.lv2; do echo "$bundle $lv2_dir/${bundle##*/}"; done
    for module in "$here"/lib/clap/*.clap; do echo "$module $clap_dir/${module##*/}"; done
    for program in "$here"/bin/*; do echo "$program $bin_dir/${program##*/}"; done
    (cd "$here/share" && find . -type f | sed 's|^\./||') | while read -r file; do
        echo "$here/share/$file $share_dir/$file"
    done
}

refresh_menus() {
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$share_dir/applications" 2>/dev/null || true
    fi
    if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$share_dir/icons/hicolor/index.theme" ]; then
        gtk-update-icon-cache -q "$share_dir/icons/hicolor" 2>/dev/null || true
    fi
}

if [ "$uninstall" = yes ]; then
    items | while read -r source destination; do
        if [ -e "$destination" ] || [ -L "$destination" ]; then
            rm -rf "$destination"
            echo "removed $destination"
        fi
    done
    rmdir "$share_dir/doc/quorvelle-free" 2>/dev/null || true
    refresh_menus
    exit 0
fi

items | while read -r source destination; do
    mkdir -p "$(dirname "$destination")"
    rm -rf "$destination"
    if [ -d "$source" ]; then
        cp -R "$source" "$destination"
    elif [ "${destination##*.}" = desktop ]; then
        # The menu entry starts the program where it was installed, whether or not that is on PATH.
        sed "s|^Exec=quorvelle-free|Exec=$bin_dir/quorvelle-free|" "$source" > "$destination"
        chmod 644 "$destination"
    else
        cp "$source" "$destination"
    fi
    echo "$destination"
done
refresh_menus

case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "note: $bin_dir is not on your PATH; the programs are quorvelle-free and quorvelle-render there" >&2 ;;
esac
