#!/usr/bin/env bash
# Installe ce qui manque pour construire et tester R2V sur une Debian 12 neuve.
# Sourcé par test.sh et run.sh.

R2V_PAQUETS=(
    build-essential cmake pkg-config ninja-build ccache patch git
    juce-modules-source juce-tools
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxdamage-dev
    libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev
)

# Le module Windows (scripts/windows.sh) : MinGW-w64 à fils POSIX, zlib pour MinGW, de quoi tirer et
# déballer les paquets sources de Debian, Wine 64 bits, zip pour le paquet à copier.
R2V_PAQUETS_WINDOWS=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev mingw-w64-tools libz-mingw-w64-dev
    googletest dpkg-dev wine wine64 zip
)

# r2v_installer [paquet...] : les paquets donnés, ou à défaut R2V_PAQUETS.
r2v_installer () {
    local paquets=("$@") manquants=()
    [ ${#paquets[@]} -eq 0 ] && paquets=("${R2V_PAQUETS[@]}")
    for p in "${paquets[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
    done
    [ ${#manquants[@]} -eq 0 ] && return 0

    echo "Installation : ${manquants[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${manquants[@]}"
}

r2v_configurer () {
    local racine="$1" construction="$2"
    # Chemins relatifs dans le cache : un clone ailleurs réutilise les objets de JUCE.
    export CCACHE_BASEDIR="$racine"
    cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=Release "${@:3}"
}
