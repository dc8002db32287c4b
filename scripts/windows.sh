#!/usr/bin/env bash
# Le module Windows 64 bits, construit ici par MinGW-w64 et éprouvé sous Wine.
#   bash scripts/windows.sh           R2V.vst3 pour Windows, r2v-hote.exe, r2v-chef.exe, et le zip du
#                                     paquet à copier dans C:\Program Files\Common Files\VST3
#   bash scripts/windows.sh --tests   de plus, les tests construits pour Windows, passés sous Wine,
#                                     et les preuves croisées face à la construction Linux
# Dossiers : build-windows (R2V_CONSTRUCTION_WINDOWS), et build (R2V_CONSTRUCTION) pour Linux.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construction="${R2V_CONSTRUCTION_WINDOWS:-$racine/build-windows}"
construction_linux="${R2V_CONSTRUCTION:-$racine/build}"
source "$racine/scripts/installer.sh"

avec_tests=0
case "${1:-}" in
    "") ;;
    --tests) avec_tests=1 ;;
    *) echo "usage : bash scripts/windows.sh [--tests]" >&2; exit 2 ;;
esac

travaux="${R2V_TRAVAUX:-$(nproc)}"
chaine="$racine/cmake/mingw-w64-x86_64.cmake"
prefixe="$construction/prefixe-mingw"

# Un paquet source de Debian, déballé dans $2 : la version la plus récente dont l'archive sert tout
# le paquet (correctifs de Debian appliqués), sinon l'archive amont seule. La liste des sources vit
# dans une configuration d'apt privée : celle du système n'est jamais touchée.
r2v_source_debian () {
    local paquet="$1" destination="$2" apt="$construction/sources-debian/apt"
    local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
                   -o "Dir::State::Lists=$apt/listes" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
    local telechargement="$construction/sources-debian/$paquet"

    if [ ! -d "$apt/listes" ]; then
        mkdir -p "$apt/sources" "$apt/listes/partial" "$apt/cache/archives/partial"
        # Les dépôts binaires de la machine, en dépôts sources.
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources/$(basename "$f")"
        done
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt/sources/machine.list"
        fi
        apt-get "${options[@]}" update -q >/dev/null
    fi

    rm -rf "$telechargement" "$destination"
    mkdir -p "$telechargement"
    local version retenue=""
    for version in $(apt-cache "${options[@]}" showsrc "$paquet" | awk '/^Version:/ { print $2 }' | sort -r -V -u); do
        if (cd "$telechargement" && apt-get "${options[@]}" source --download-only -q "$paquet=$version" >/dev/null 2>&1); then
            retenue="$version"
            break
        fi
        rm -f "$telechargement"/*
    done

    if [ -n "$retenue" ]; then
        # apt a vérifié les empreintes par l'index signé ; la signature du .dsc, sans son trousseau
        # ici, n'ajouterait qu'un avertissement.
        dpkg-source --no-check -x "$telechargement"/*.dsc "$destination" >/dev/null
        echo "$paquet $retenue, correctifs de Debian appliqués" >> "$prefixe/VERSIONS"
    else
        (cd "$telechargement" && apt-get "${options[@]}" source --download-only --tar-only -q "$paquet" >/dev/null 2>&1)
        mkdir -p "$destination"
        tar -xf "$telechargement"/*.orig.tar.* -C "$destination" --strip-components=1
        echo "$paquet $(ls "$telechargement" | sed -n 's/.*_\(.*\)\.orig\.tar.*/\1/p'), archive amont seule (l'archive ne sert pas le reste)" >> "$prefixe/VERSIONS"
    fi
}

# Une bibliothèque CMake construite par la chaîne MinGW et installée dans le préfixe.
# Son journal n'est montré qu'en cas d'échec.
r2v_bibliotheque_mingw () {
    local sources="$1" nom="$2" dossier="$construction/sources-debian/construction-$2"
    mkdir -p "$dossier"
    if ! { cmake -S "$sources" -B "$dossier" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_TOOLCHAIN_FILE="$chaine" -DR2V_MINGW_PREFIX="$prefixe" -DCMAKE_INSTALL_PREFIX="$prefixe" \
               -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${@:3}" \
           && cmake --build "$dossier" --parallel "$travaux" --target install; } >"$dossier.journal" 2>&1; then
        cat "$dossier.journal" >&2
        return 1
    fi
}

# Debian ne fournit pour MinGW ni libpng ni libjpeg (que juce_graphics lie), ni GoogleTest, ni
# libebur128 (la référence des tests de l'analyse) : on les construit une fois dans le préfixe.
# L'empreinte de cette fonction et de la chaîne dit si le préfixe est encore bon.
r2v_prefixe_mingw () {
    local empreinte
    empreinte="$( (declare -f r2v_prefixe_mingw r2v_source_debian r2v_bibliotheque_mingw; cat "$chaine") | sha256sum | cut -d' ' -f1)"
    if [ "$(cat "$prefixe/.empreinte" 2>/dev/null)" = "$empreinte" ]; then
        return 0
    fi

    echo "Préfixe MinGW : libpng, libjpeg-turbo, GoogleTest, libebur128"
    rm -rf "$prefixe" "$construction/sources-debian"
    mkdir -p "$prefixe"
    local s="$construction/sources-debian"

    r2v_source_debian libpng1.6 "$s/libpng"
    r2v_bibliotheque_mingw "$s/libpng" libpng -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

    # Sans nasm, pas de SIMD : le module ne décode aucun JPEG.
    r2v_source_debian libjpeg-turbo "$s/libjpeg"
    r2v_bibliotheque_mingw "$s/libjpeg" libjpeg -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # juce_JPEGLoader.cpp lit les en-têtes internes (JPEG_INTERNALS), que Debian installe aussi.
    cp "$s/libjpeg/jpegint.h" "$prefixe/include/"
    # Le jconfig.h de Windows omet « boolean » quand <rpcndr.h> est déjà lu, ce que JUCE a fait ;
    # en C++, JUCE l'attend dans l'espace de noms de libjpeg. Même type que la bibliothèque.
    sed -i 's/^#ifndef __RPCNDR_H__/#if !defined(__RPCNDR_H__) || defined(__cplusplus)/' "$prefixe/include/jconfig.h"

    r2v_bibliotheque_mingw /usr/src/googletest googletest -DBUILD_GMOCK=ON
    echo "googletest $(dpkg-query -W -f='${Version}' googletest), paquet googletest (/usr/src/googletest)" >> "$prefixe/VERSIONS"

    r2v_source_debian libebur128 "$s/libebur128"
    r2v_bibliotheque_mingw "$s/libebur128" libebur128 -DBUILD_SHARED_LIBS=OFF

    echo "$empreinte" > "$prefixe/.empreinte"
}

r2v_installer "${R2V_PAQUETS[@]}" "${R2V_PAQUETS_WINDOWS[@]}"
r2v_prefixe_mingw

reglages=(-DCMAKE_TOOLCHAIN_FILE="$chaine" -DR2V_MINGW_PREFIX="$prefixe" -DR2V_BANCS=OFF)
if [ "$avec_tests" = 1 ]; then
    reglages+=(-DR2V_TESTS=ON -DR2V_CONSTRUCTION_LINUX="$construction_linux")
else
    reglages+=(-DR2V_TESTS=OFF)
fi
r2v_configurer "$racine" "$construction" "${reglages[@]}"

if [ "$avec_tests" = 1 ]; then
    cmake --build "$construction" --parallel "$travaux"
else
    cmake --build "$construction" --parallel "$travaux" --target R2V_VST3 r2v-hote r2v-chef
fi

module="$construction/source/R2V_artefacts/Release/VST3/R2V.vst3"
paquet="$construction/R2V-windows-x64.zip"
rm -f "$paquet"
(cd "$(dirname "$module")" && zip -q -r "$paquet" R2V.vst3)
echo "Module Windows : $module/Contents/x86_64-win/R2V.vst3"
echo "Paquet : $paquet (à déballer dans C:\\Program Files\\Common Files\\VST3)"

[ "$avec_tests" = 1 ] || exit 0

# Les preuves croisées sont un exécutable Linux : l'arbre Linux le construit.
if [ ! -f "$construction_linux/build.ninja" ]; then
    r2v_configurer "$racine" "$construction_linux"
fi
cmake --build "$construction_linux" --parallel "$travaux" --target tests_croise

# Sous Wine : un écran virtuel (sans lui, la boucle de messages de JUCE ne tourne pas) et un
# wineserver persistant pour toute la passe (sans lui, chaque test attend 3 s que le sien s'arrête).
# Des messages de Wine, seules ses erreurs : ctest ne les montre qu'avec un test en échec.
export WINEPREFIX="$construction/wine" WINEDEBUG="-all,err+all" WINEDLLOVERRIDES="mscoree,mshtml="
ecran=""
arreter () {
    wineserver -k 2>/dev/null || true
    [ -n "$ecran" ] && kill "$ecran" 2>/dev/null || true
}
trap arreter EXIT

if [ -z "${DISPLAY:-}" ]; then
    rm -f "$construction/ecran"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$construction/ecran" >/dev/null 2>&1 &
    ecran=$!
    for _ in $(seq 100); do [ -s "$construction/ecran" ] && break; sleep 0.1; done
    [ -s "$construction/ecran" ] || { echo "Xvfb ne démarre pas" >&2; exit 1; }
    export DISPLAY=":$(cat "$construction/ecran")"
fi

# Descripteurs sur /dev/null, pour le serveur comme pour les services de Wine que le premier
# programme lance : qui garderait le tube de ctest le ferait attendre. Un serveur déjà là pour ce
# préfixe sert tel quel. Le préfixe se crée une fois (une dizaine de secondes) ; le registre s'écrit
# quand le serveur s'arrête.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
fi
wine cmd /c exit </dev/null >/dev/null 2>&1
# Pas de gestionnaire de fenêtres sur l'écran virtuel : des fenêtres que Wine croit gérées, il attend
# à chaque fermeture une réponse qui ne vient jamais (2 s, « wait_for_withdrawn_state … timed out »).
# Non gérées, elles se ferment sans attendre.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
# Le tas de tests_hote.exe remplit ce qu'on lui rend (FLG_HEAP_ENABLE_FREE_CHECK, comme M_PERTURB que
# l'essai pose sous Linux) : un module qui lirait un objet détruit y trouve des pointeurs absurdes et
# tombe, au lieu d'y relire par chance ses anciennes valeurs.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\tests_hote.exe' \
    /v GlobalFlag /t REG_DWORD /d 0x20 /f </dev/null >/dev/null 2>&1

cd "$construction"
# Le wine64 de Debian n'a pas de préchargeur pour réserver ses adresses avant le noyau : de temps en
# temps, un lancement tombe sur une projection placée au hasard là où Wine veut ses données partagées
# (« failed to map the shared user data », le test meurt avant sa première ligne). Sans hasard dans
# les adresses, pour ctest et tout ce qu'il lance, cela n'arrive plus.
setarch "$(uname -m)" -R ctest --output-on-failure -j "$travaux"
