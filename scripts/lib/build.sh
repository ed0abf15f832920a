# shellcheck shell=bash
# scripts/lib/build.sh, sourced by the scripts that build:
#   orvalin_build DIR [CMAKE OPTIONS...]
#       builds DIR (only the target orvalin_build_target names, when it names one). A DIR configured with exactly these options is built on incrementally;
#       otherwise (no build yet, other options) it is made afresh. With ORVALIN_BUILT=DIR (.ci/run,
#       whose suites run side by side on one build) such a DIR is taken as built.
#   orvalin_release_options DIR
#       puts in release_options the options of the program as the package ships it, built in
#       DIR: Debian's own flags (dpkg-buildflags, hardening=+all), with the source and build
#       folders kept out of the binary, so that the same sources give the same bytes wherever
#       they are built.
#   orvalin_test_build_options DIR
#       puts in test_build_options those of build/test: the release options and, with
#       ORVALIN_WERROR=1 (.ci/run), every warning of the project's code made an error. A package
#       built elsewhere, by a newer compiler with warnings of its own, still builds; a warning
#       changes no byte of the program, so the package check still packs that build.

orvalin_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

orvalin_build() {
    local dir=$1
    shift
    local stamp=$dir/orvalin-configure-options wanted
    wanted=$(printf '%s\n' "$@")
    if [[ ! -e $dir/CMakeCache.txt || $(cat "$stamp" 2>/dev/null) != "$wanted" ]]; then
        rm -rf "$dir"
        cmake -S "$orvalin_source" -B "$dir" -G Ninja "$@" >/dev/null || return 1
        printf '%s\n' "$wanted" >"$stamp"
    elif [[ ${ORVALIN_BUILT:-} == "$dir" ]]; then
        return 0
    fi
    cmake --build "$dir" -j "${ORVALIN_BUILD_JOBS:-$(nproc)}" \
        ${orvalin_build_target:+--target "$orvalin_build_target"}
}

orvalin_release_options() {
    local dir cppflags cxxflags ldflags
    dir=$(realpath -m "$1")
    # fixfilepath maps the folder dpkg-buildflags runs in: the source folder.
    cppflags=$(cd "$orvalin_source" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
    cxxflags=$(cd "$orvalin_source" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
    ldflags=$(cd "$orvalin_source" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
    # The last map that matches wins: the build folder's, inside the source folder.
    release_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
        "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags -ffile-prefix-map=$dir=./build"
        "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags")
}

orvalin_test_build_options() {
    orvalin_release_options "$1"
    test_build_options=("${release_options[@]}")
    [[ ${ORVALIN_WERROR:-} != 1 ]] || test_build_options+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
}

# orvalin_pack DIR [CMAKE OPTIONS...]: DIR built with the release options (and these) and packed
# into DIR/*.deb, whose path goes into REPLY. File times in the package are the last commit's.
# A DIR that scripts/test built is packed with the options it was built with.
orvalin_pack() {
    local dir=$1
    shift
    local options
    if (($# == 0)) && orvalin_is_release_build "$dir"; then
        mapfile -t options <"$dir/orvalin-configure-options"
    else
        # Its own folder's: the folder is mapped out of the binary, whatever options were read
        # last (orvalin_is_release_build reads those of the folder it looks at).
        orvalin_release_options "$dir"
        options=("${release_options[@]}" "$@")
    fi
    orvalin_build "$dir" "${options[@]}" || return 1
    rm -f "$dir"/orvalin-registrator_*.deb
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$orvalin_source" log -1 --format=%ct)} \
        cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$dir" || return 1
    REPLY=$(echo "$dir"/orvalin-registrator_*.deb)
}

# True when DIR was configured with the release options (as scripts/test configures it), warnings
# as errors or not.
orvalin_is_release_build() {
    orvalin_release_options "$1"
    [[ $(grep -vx -- -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$1/orvalin-configure-options" 2>/dev/null) == \
        "$(printf '%s\n' "${release_options[@]}")" ]]
}
