# Sourced by scripts/windows-deps and scripts/linux-deps: builds libraries as static libraries from
# Debian's own source packages into $prefix, once per source version.
#
# The caller sets prefix (the install folder), work (a scratch folder below it), script_name (for
# messages) and cmake_options (options every library's configure gets, e.g. a toolchain file).
#
# The sources come through a private apt configuration that adds source entries for the archive the
# machine already uses; the system's apt configuration is left untouched. Each library has a stamp
# in $prefix/stamps naming its source version, so a later run with the same versions does nothing,
# and its Debian copyright file in $prefix/copyright.

# A private apt state folder whose only entries are the source counterparts of the system's own.
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

system_entries() {
    # One "URI SUITE..." line per deb entry of the system's configuration, deb822 or one-line style.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 types = ""; uris = ""; suites = ""; comps = ""; enabled = "yes"
                 for (i = 1; i <= NF; i++)
                 {
                     split ($i, kv, ": ")
                     if (kv[1] == "Types") types = kv[2]
                     else if (kv[1] == "URIs") uris = kv[2]
                     else if (kv[1] == "Suites") suites = kv[2]
                     else if (kv[1] == "Components") comps = kv[2]
                     else if (kv[1] == "Enabled") enabled = kv[2]
                 }
                 if (types ~ /(^| )deb( |$)/ && enabled != "no")
                     print uris "|" suites "|" comps
             }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        sed -n -E 's/^deb( \[[^]]*\])? +([^ ]+) +([^ ]+) +(.*)$/\2|\3|\4/p' "$f"
    done
}

{
    system_entries | grep -i 'debian' | while IFS='|' read -r uris suites comps; do
        for uri in $uris; do
            for suite in $suites; do
                echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite $comps"
            done
        done
    done
} > "$apt_dir/sources.list"

apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o APT::Sandbox::User=root -qq)

apt-get "${apt_options[@]}" update >&2

# The source versions on offer, newest first.
versions_of() {
    apt-cache "${apt_options[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -u -r -V
}

# Unpacks a source package (its Debian patches applied) into $work/src/NAME, taking the newest
# version whose files can be had and falling back to the previous ones.
fetch_source() {
    local name="$1" dest="$work/src/$1"
    rm -rf "$dest" "$work/dl"
    mkdir -p "$work/dl" "$work/src"
    local version
    for version in $(versions_of "$name"); do
        if (cd "$work/dl" && apt-get "${apt_options[@]}" source --download-only "$name=$version" >&2); then
            dpkg-source --no-check -x "$work/dl/${name}_${version#*:}.dsc" "$dest" >&2
            echo "$version"
            return 0
        fi
        echo "$script_name: $name $version could not be fetched, trying the previous version" >&2
    done
    echo "$script_name: no version of $name could be fetched" >&2
    return 1
}

cmake_build() {
    local src="$1" build="$2"
    shift 2
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "${cmake_options[@]}" "-DCMAKE_INSTALL_PREFIX=$prefix" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >&2
    cmake --build "$build" --parallel "$(nproc)" >&2
    cmake --install "$build" >&2
}

# Builds one library unless the newest source version on offer was built before (its stamp names
# what was asked for, so that a fallback to an older version is not fetched again). The build runs
# through cmake_build, or through the function named by $builder (called as cmake_build is).
build_library() {
    local name="$1"
    shift
    local stamp="$prefix/stamps/$name" wanted
    wanted=$(versions_of "$name" | head -n 1)

    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
        return 0
    fi

    local version upstream
    version=$(fetch_source "$name")
    upstream=${version#*:}
    upstream=${upstream%-*}
    # Options may name the upstream version as @UPSTREAM@ (as Debian's own build passes it).
    "${builder:-cmake_build}" "$work/src/$name" "$work/build/$name" "${@//@UPSTREAM@/$upstream}"
    # Debian's copyright file of the source, for the notices that ship with what links it.
    mkdir -p "$prefix/copyright" "$prefix/stamps"
    cp "$work/src/$name/debian/copyright" "$prefix/copyright/$name"
    printf '%s' "$wanted" > "$stamp"
    echo "$script_name: built $name $version into $prefix" >&2
}
