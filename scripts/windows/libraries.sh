# Sourced by scripts/cross-windows: the libraries the Windows program links,
# built with mingw-w64 from Debian's own source packages into a prefix kept
# outside the clone. The prefix's name holds a hash of the source versions,
# this file, the toolchain file and the compiler, so it is built once and again
# only when one of them changes. The installed packages of the cross toolchain
# are part of the hash too: a new compiler or new MinGW headers build it anew.
# Each library's notices (its Debian copyright file) are kept in the prefix's
# licenses/ folder, which the program's install lays out as LICENSES/.
#
# What the Windows program carries, library by library:
#   zlib, libpng, SQLite, libzip  static, inside app.so and the program: small C
#                                 libraries nothing else in the process shares
#   SDL2                          SDL2.dll beside the program: one SDL for the
#                                 whole process (the window in the program, the
#                                 audio in app.so), as libSDL2.so is on Linux
#   SDL2_mixer                    static, over SDL2.dll: the mixer alone (its
#                                 channels, effects and volumes); the program
#                                 decodes every file itself, as it plays
#   libogg, libvorbis, mpg123     static: the decoders of Ogg Vorbis
#                                 (vorbisfile) and MP3 (libmpg123), the same
#                                 as on Linux, so that a file plays alike on
#                                 both
#   ICU                           the static common library alone (all the
#                                 program uses) without data; the data is
#                                 data/icudtl.dat, cut down to what
#                                 locale-independent text services read
#   libcurl                       static over Schannel: Windows' own TLS and its
#                                 certificate store, kept up to date by Windows,
#                                 rather than an OpenSSL and a CA file to ship
#                                 and keep current; host names through Windows'
#                                 IDN conversion; HTTP and HTTPS only, all a
#                                 module download speaks
#   nlohmann/json                 headers only, the build machine's own

windows_triple=x86_64-w64-mingw32
windows_sources=(zlib libpng1.6 sqlite3 libzip libsdl2 libsdl2-mixer libogg libvorbis mpg123 icu curl)

# The ICU data items kept in icudtl.dat, of the package's top level only (no
# locale's collation, break rules, names or zones): character properties,
# names and normalisation, converter aliases, and the root locale where every
# locale lookup ends. Case mapping and white space, all the program asks of
# ICU today, are compiled into its common library.
windows_icu_data_items=('*.icu' '*.nrm' res_index.res root.res pool.res)

# --- Debian sources -----------------------------------------------------------

# apt with a sources file, lists and cache of our own: the machine's lists stay
# as they are.
windows_apt() {
    local command=$1
    shift
    "$command" -q \
        -o Dir::Etc::SourceList="$windows_cache/apt/sources.list" \
        -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$windows_cache/apt/lists" \
        -o Dir::Cache="$windows_cache/apt/cache" \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
        -o APT::Sandbox::User="$(id -un)" \
        "$@"
}

windows_fetch_lists() {
    local codename mirror=${QUILLMOOR_DEBIAN_MIRROR:-http://deb.debian.org}
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$windows_cache/apt/lists/partial" "$windows_cache/apt/cache/archives/partial"
    local key=/usr/share/keyrings/debian-archive-keyring.gpg
    cat >"$windows_cache/apt/sources.list.new" <<EOF
deb-src [signed-by=$key] $mirror/debian $codename main
deb-src [signed-by=$key] $mirror/debian $codename-updates main
deb-src [signed-by=$key] $mirror/debian-security $codename-security main
EOF
    # The lists are fetched once a day at most: a warm cache needs no network.
    if ! cmp -s "$windows_cache/apt/sources.list.new" "$windows_cache/apt/sources.list" ||
        [[ -z $(find "$windows_cache/apt/lists" -maxdepth 1 -name '*Sources*' -mtime -1 -print -quit) ]]; then
        mv "$windows_cache/apt/sources.list.new" "$windows_cache/apt/sources.list"
        windows_apt apt-get update >/dev/null
    fi
    rm -f "$windows_cache/apt/sources.list.new"
}

# The versions of a source package the lists offer, newest first.
windows_versions() {
    windows_apt apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -u | sort -rV
}

# Downloads (once) the newest version of a source package that the archive
# serves, checked against the signed lists by apt; prints its .dsc file name.
# A version the lists name but the mirror no longer holds is passed over.
windows_download() {
    local name=$1 version dsc
    mkdir -p "$windows_cache/downloads"
    for version in $(windows_versions "$name"); do
        dsc="${name}_${version#*:}.dsc"
        if [[ -f "$windows_cache/downloads/$dsc.ok" ]]; then
            echo "$dsc"
            return 0
        fi
        if (cd "$windows_cache/downloads" &&
            windows_apt apt-get source --download-only "$name=$version" >/dev/null 2>&1) ||
            windows_downloaded_but_signatures "$dsc"; then
            touch "$windows_cache/downloads/$dsc.ok"
            echo "$dsc"
            return 0
        fi
    done
    echo "cross-windows: no version of the source package $name could be downloaded" >&2
    return 1
}

# apt fetches a source package's files one by one, each checked against the
# signed lists, and gives up on the whole when one is missing. An upstream
# tarball's detached signature (.asc) is not needed to build it, and some
# mirrors lack it (mpg123's on the archive of bookworm's point releases): a
# package whose other files all came, each matching the checksum its .dsc
# gives, is taken.
windows_downloaded_but_signatures() {
    local dsc=$1 folder=$windows_cache/downloads sum size file
    [[ -f $folder/$dsc ]] || return 1
    while read -r sum size file; do
        [[ -n $file && $file != *.asc ]] || continue
        [[ -f $folder/$file ]] || return 1
        [[ $(sha256sum "$folder/$file" | cut -d' ' -f1) == "$sum" ]] || return 1
    done < <(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print}' "$folder/$dsc")
    return 0
}

# Unpacks a downloaded source package, Debian's patches applied, into a folder
# of the work area; prints the folder.
windows_unpack() {
    local dsc=$1 folder
    folder="$windows_work/${dsc%.dsc}"
    rm -rf "$folder"
    dpkg-source --no-check -x "$windows_cache/downloads/$dsc" "$folder" >/dev/null
    echo "$folder"
}

# --- the prefix -----------------------------------------------------------------

windows_cross_environment() {
    export CC=$windows_triple-gcc-posix CXX=$windows_triple-g++-posix
    export AR=$windows_triple-gcc-ar-posix RANLIB=$windows_triple-gcc-ranlib-posix
    export RC=$windows_triple-windres WINDRES=$windows_triple-windres
    export STRIP=$windows_triple-strip
    export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$windows_prefix/include" LDFLAGS="-L$windows_prefix/lib"
    export PKG_CONFIG_LIBDIR="$windows_prefix/lib/pkgconfig" PKG_CONFIG_PATH=
}

windows_cmake_library() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$windows_root/cmake/mingw-w64.cmake" \
        -DQUILLMOOR_MINGW_PREFIX="$windows_prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$windows_prefix" \
        -DBUILD_SHARED_LIBS=OFF -Wno-dev -Wno-deprecated "$@"
    cmake --build "$build" -j "$windows_jobs"
    cmake --install "$build"
}

windows_build_zlib() {
    # Debian's repack has no win32/ folder and ./configure refuses mingw: the
    # static CMake target alone, with a pkg-config file of our own.
    cmake -S "$1" -B "$1/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$windows_root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -Wno-dev -Wno-deprecated
    cmake --build "$1/build" --target zlibstatic -j "$windows_jobs"
    mkdir -p "$windows_prefix/include" "$windows_prefix/lib/pkgconfig"
    cp "$1/build/libzlibstatic.a" "$windows_prefix/lib/libz.a"
    cp "$1/zlib.h" "$1/build/zconf.h" "$windows_prefix/include/"
    cat >"$windows_prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$windows_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$1/zlib.h")
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

windows_build_libpng1.6() {
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --disable-shared --enable-static &&
        make -j "$windows_jobs" && make install)
}

windows_build_sqlite3() {
    # The build compiles helper programs for the build machine (it needs the
    # machine's tclsh); told it cross-compiles, it names them without .exe.
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --disable-shared --enable-static --disable-tcl --disable-readline \
        config_TARGET_EXEEXT=.exe &&
        make -j "$windows_jobs" BEXE= CROSS_BUILDING=yes libsqlite3.la sqlite3.pc &&
        make BEXE= CROSS_BUILDING=yes lib_install &&
        mkdir -p "$windows_prefix/include" "$windows_prefix/lib/pkgconfig" &&
        cp sqlite3.h src/sqlite3ext.h "$windows_prefix/include/" &&
        cp sqlite3.pc "$windows_prefix/lib/pkgconfig/")
}

windows_build_libzip() {
    windows_cmake_library "$1" "$1/build" \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_WINDOWS_CRYPTO=ON \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    # Its header declares the functions as a DLL's unless told otherwise.
    sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DZIP_STATIC/' "$windows_prefix/lib/pkgconfig/libzip.pc"
}

windows_build_libsdl2() {
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --enable-shared --disable-static &&
        make -j "$windows_jobs" && make install)
    $STRIP --strip-unneeded "$windows_prefix/bin/SDL2.dll"
    # Whoever links SDL2 links SDL2.dll, by its import library (which -static
    # finds too), without SDL's WinMain: the program has its own.
    sed -i 's/^Libs: .*/Libs: -L${libdir} -lSDL2.dll/' "$windows_prefix/lib/pkgconfig/sdl2.pc"
}

windows_build_libsdl2-mixer() {
    # The program decodes its files itself (libvorbis, mpg123, its own WAV
    # reader): none of the mixer's decoders but WAV's, which it always has.
    windows_cmake_library "$1" "$1/build" \
        -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_WAVE=ON -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_MP3=OFF \
        -DSDL2MIXER_FLAC=OFF \
        -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_CMD=OFF
    # Its build writes a pkg-config file for a DLL only.
    cat >"$windows_prefix/lib/pkgconfig/SDL2_mixer.pc" <<EOF
prefix=$windows_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SDL2_mixer
Description: mixer library for SDL2
Version: $(awk '/define SDL_MIXER_(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL)/ {v = v (v ? "." : "") $3} END {print v}' "$1/include/SDL_mixer.h")
Requires: sdl2
Libs: -L\${libdir} -lSDL2_mixer
Cflags: -I\${includedir}/SDL2
EOF
}

# --- the audio decoders ----------------------------------------------------------

windows_build_libogg() {
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --disable-shared --enable-static &&
        make -j "$windows_jobs" && make install)
}

windows_build_libvorbis() {
    # The decoder and its file reader; the encoder comes along, unused.
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --disable-shared --enable-static --disable-docs --disable-examples --disable-oggtest &&
        make -j "$windows_jobs" -C lib && make -C lib install &&
        make -C include install && make install-pkgconfigDATA)
}

windows_build_mpg123() {
    # The decoding library alone, not the player, its output library or its
    # synthesis one; its decoders for x86-64's vector units are chosen at run
    # time.
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --disable-shared --enable-static --disable-modules --with-audio=dummy \
        --with-cpu=x86-64 &&
        make -j "$windows_jobs" src/libmpg123/libmpg123.la &&
        mkdir -p "$windows_prefix/lib/pkgconfig" "$windows_prefix/include" &&
        ./libtool --mode=install install -c src/libmpg123/libmpg123.la "$windows_prefix/lib" &&
        cp src/libmpg123/mpg123.h src/libmpg123/fmt123.h "$windows_prefix/include/" &&
        cp libmpg123.pc "$windows_prefix/lib/pkgconfig/")
}

windows_build_icu() {
    local source="$1/source" native="$1/native" cross="$1/cross"
    local options=(--disable-tests --disable-samples --disable-extras --disable-layoutex --disable-icuio)
    # The program uses ICU's common library alone (case mapping, character
    # properties) and carries the data as a file: only the common library
    # and the stub that stands for the data are built. A cross build of ICU
    # asks for a configured build of this machine, whose settings it reads;
    # none of its tools runs here, so nothing of it is compiled.
    mkdir -p "$native" "$cross/lib" "$cross/bin"
    (cd "$native" && env -u CC -u CXX -u AR -u RANLIB -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS \
        -u PKG_CONFIG_LIBDIR "$source/configure" "${options[@]}" && make all-local)
    (cd "$cross" && "$source/configure" --host=$windows_triple --prefix="$windows_prefix" \
        --with-cross-build="$native" --disable-tools "${options[@]}" \
        --enable-static --disable-shared --with-data-packaging=archive &&
        make -j "$windows_jobs" -C stubdata && make -j "$windows_jobs" -C common &&
        make -C stubdata install && make -C common install)
    # A static ICU built by MinGW names its libraries as MSVC's do (sicuuc);
    # CMake looks for them under the names of every other build.
    local library
    for library in uc dt; do
        ln -sf "libsicu$library.a" "$windows_prefix/lib/libicu$library.a"
    done
    # The data file the program carries: the package's own data, which ICU's
    # build would only copy, cut down with ICU's packager of this machine
    # (icu-devtools, the same ICU as the source): every item not kept is
    # removed.
    local icupkg full item pattern keep
    icupkg=$(PATH="$PATH:/usr/sbin" command -v icupkg)
    full=$(find "$source/data/in" -maxdepth 1 -name 'icudt*l.dat' | head -1)
    mkdir -p "$windows_prefix/share/quillmoor"
    "$icupkg" -l "$full" | while read -r item; do
        keep=0
        if [[ $item != */* ]]; then
            for pattern in "${windows_icu_data_items[@]}"; do
                # shellcheck disable=SC2053
                if [[ $item == $pattern ]]; then keep=1; fi
            done
        fi
        if ((!keep)); then echo "$item"; fi
    done >"$1/icu-removed.txt"
    "$icupkg" -tl -r "$1/icu-removed.txt" "$full" "$windows_prefix/share/quillmoor/icudtl.dat"
}

windows_build_curl() {
    (cd "$1" && ./configure --host=$windows_triple --prefix="$windows_prefix" \
        --disable-shared --enable-static \
        --with-schannel --without-openssl --without-gnutls --without-nss --without-wolfssl \
        --without-mbedtls --without-rustls --with-winidn --with-zlib="$windows_prefix" \
        --without-brotli --without-zstd --without-libpsl --without-nghttp2 --without-nghttp3 \
        --without-ngtcp2 --without-libssh2 --without-libssh --without-librtmp --without-libgsasl \
        --disable-ldap --disable-ldaps --disable-dict --disable-file --disable-ftp \
        --disable-gopher --disable-imap --disable-mqtt --disable-pop3 --disable-rtsp \
        --disable-smb --disable-smtp --disable-telnet --disable-tftp --disable-manual &&
        make -j "$windows_jobs" -C lib && make -C lib install &&
        make -C include install && make install-pkgconfigDATA)
}

windows_add_json() {
    # Header-only: copied from the build machine with its CMake package, so
    # that the package's include folder is the prefix's.
    mkdir -p "$windows_prefix/include" "$windows_prefix/share/cmake"
    cp -r /usr/include/nlohmann "$windows_prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$windows_prefix/share/cmake/"
}

# Static libraries only (SDL2 aside): what a library needs privately, every
# program linking it needs.
windows_flatten_pkgconfig() {
    local pc
    for pc in "$windows_prefix"/lib/pkgconfig/*.pc; do
        awk '
            /^Libs.private:/ { sub(/^Libs.private:/, ""); privlibs = privlibs $0; next }
            /^Requires.private:/ { sub(/^Requires.private:/, ""); privreq = privreq $0; next }
            { lines[++n] = $0 }
            END {
                for (i = 1; i <= n; ++i) {
                    line = lines[i]
                    if (line ~ /^Libs:/ && pc !~ /sdl2.pc$/) line = line privlibs
                    if (line ~ /^Requires:/ && pc !~ /sdl2.pc$/) { line = line (privreq != "" ? "," privreq : ""); privreq = "" }
                    print line
                }
                if (privreq != "" && pc !~ /sdl2.pc$/) print "Requires:" privreq
            }' pc="$pc" "$pc" >"$pc.new"
        mv "$pc.new" "$pc"
    done
}

# --- the toolchain ----------------------------------------------------------------

# The Debian source packages of the cross toolchain: the compilers with GCC's
# runtime, binutils, and MinGW's headers, C runtime and thread library. Their
# code goes into every library of the prefix, so a new version of any of them
# (a security update of the compiler, new headers) builds the prefix anew.
windows_toolchain_sources=(gcc-mingw-w64 binutils-mingw-w64 mingw-w64)

# The installed packages of those sources with their versions, one a line.
windows_toolchain() {
    dpkg-query -W -f='${db:Status-Abbrev}|${source:Package}|${Package} ${Version}\n' |
        awk -F'|' -v sources=" ${windows_toolchain_sources[*]} " \
            '$1 ~ /^ii/ && index(sources, " " $2 " ") { print $3 }' | sort
}

# --- notices ------------------------------------------------------------------

# Packages of this machine whose code the Windows program carries besides the
# libraries built here: GCC's runtime (libgcc, libstdc++), MinGW's C runtime
# and thread library, and nlohmann/json's headers. A package's copyright file
# is its Debian source package's.
windows_machine_notices=(gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev nlohmann-json3-dev)

# Keeps the notices of a library, its Debian source package's copyright file,
# in the prefix as licenses/<source package>.txt, where the program's install
# takes them from.
windows_keep_notice() {
    local name=$1 file=$2
    if [[ ! -s $file ]]; then
        echo "cross-windows: $name has no copyright file ($file)" >&2
        return 1
    fi
    mkdir -p "$windows_prefix/licenses"
    cp "$file" "$windows_prefix/licenses/$name.txt"
}

windows_keep_machine_notices() {
    local package source
    for package in "${windows_machine_notices[@]}"; do
        source=$(dpkg-query -W -f='${source:Package}' "$package")
        windows_keep_notice "$source" "/usr/share/doc/$package/copyright"
    done
}

# The libraries of which the folder holds no notices, one a line.
windows_missing_notices() {
    local folder=$1 name package
    for name in "${windows_sources[@]}"; do
        [[ -s $folder/$name.txt ]] || echo "$name"
    done
    for package in "${windows_machine_notices[@]}"; do
        name=$(dpkg-query -W -f='${source:Package}' "$package")
        [[ -s $folder/$name.txt ]] || echo "$name"
    done
}

# Sets windows_prefix to the prefix of the current versions, building it when
# it is not there yet.
windows_libraries() {
    windows_fetch_lists
    local name dsc key=() started
    declare -gA windows_dsc=()
    for name in "${windows_sources[@]}"; do
        dsc=$(windows_download "$name")
        windows_dsc[$name]=$dsc
        key+=("$dsc")
    done
    key+=("$(dpkg-query -W -f='${Package} ${Version}\n' nlohmann-json3-dev icu-devtools)")
    key+=("$($windows_triple-g++-posix --version | head -1)")
    key+=("$(windows_toolchain)")
    key+=("$(sha256sum "$windows_root/scripts/windows/libraries.sh" "$windows_root/cmake/mingw-w64.cmake" | cut -c1-64)")
    local hash
    hash=$(printf '%s\n' "${key[@]}" | sha256sum | cut -c1-16)
    windows_prefix="$windows_cache/mingw-$hash"
    if [[ -f "$windows_prefix/.complete" ]]; then
        echo "Windows libraries: $windows_prefix (cached)"
        return 0
    fi

    echo "Windows libraries: building into $windows_prefix"
    started=$SECONDS
    rm -rf "$windows_prefix" "$windows_work"
    mkdir -p "$windows_prefix" "$windows_work"
    (
        windows_cross_environment
        local folder t log
        mkdir -p "$windows_cache/logs"
        for name in "${windows_sources[@]}"; do
            t=$SECONDS
            log="$windows_cache/logs/$name.log"
            folder=$(windows_unpack "${windows_dsc[$name]}")
            # In the background and waited for: a test of its status would
            # switch off set -e inside the recipe.
            ("windows_build_$name" "$folder") >"$log" 2>&1 &
            if ! wait $!; then
                tail -n 40 "$log" >&2
                echo "cross-windows: $name did not build; its log is $log" >&2
                exit 1
            fi
            windows_keep_notice "$name" "$folder/debian/copyright"
            echo "  ${windows_dsc[$name]%.dsc}: $((SECONDS - t)) s"
            rm -rf "$folder"
        done
        windows_add_json
        windows_keep_machine_notices
        windows_flatten_pkgconfig
    )
    printf '%s\n' "${key[@]}" >"$windows_prefix/.complete"
    rm -rf "$windows_work"
    echo "Windows libraries built in $((SECONDS - started)) s"
}
