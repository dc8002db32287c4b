#!/usr/bin/env bash
# Passes longues de durcissement, hors de la CI ordinaire :
#   adresse    tout le projet sous AddressSanitizer + UndefinedBehaviorSanitizer, toute la suite de tests
#   fil        tout le projet sous ThreadSanitizer, toute la suite de tests
#   fuzz       les fuzzers (clang, libFuzzer + ASan), R2V_FUZZ_ENTREES entrées pour les deux cibles
#              en mémoire, R2V_FUZZ_TRAMES pour le flux de trames ; R2V_FUZZ_CIBLES choisit parmi
#              « etat message trames » (toutes par défaut)
#   endurance  l'essai d'endurance de 32 instances pendant R2V_ENDURANCE_S secondes (300 par défaut)
# Sans argument, toutes ; sinon celles nommées. Chaque passe a son dossier build-<passe>.
set -uo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/installer.sh"
r2v_installer || exit 1

passes=("$@")
[ ${#passes[@]} -eq 0 ] && passes=(adresse fil fuzz endurance)

travaux="${R2V_TRAVAUX:-4}"
entrees="${R2V_FUZZ_ENTREES:-10000000}"
entreesTrames="${R2V_FUZZ_TRAMES:-50000}"
ouvriers="${R2V_FUZZ_OUVRIERS:-4}"
cibles=(${R2V_FUZZ_CIBLES:-etat message trames})
suppressions="$racine/cmake/sanitiseurs"
journal="$racine/build-check"
mkdir -p "$journal"
bilan=()
echecs=0

noter () {
    bilan+=("$1 : $2")
    [ "$2" = "ok" ] || echecs=$((echecs + 1))
    echo "== $1 : $2"
}

ecran () {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then xvfb-run -a "$@"; else "$@"; fi
}

construire () {
    local dossier="$1"; shift
    r2v_configurer "$racine" "$dossier" "$@" >"$journal/$(basename "$dossier")-cmake.log" 2>&1 &&
        cmake --build "$dossier" --parallel "$travaux" >"$journal/$(basename "$dossier")-construction.log" 2>&1
}

# Rapports fatals : le premier fait échouer le test qui l'a produit. Les suppressions sont les nôtres,
# chacune commentée ; halt_on_error rend fatales les erreurs d'UBSan, compilées récupérables.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
# intercept_tls_get_addr=0 : jusqu'à GCC 13 et LLVM 16, l'interception de __tls_get_addr prend un bloc
# de TLS dynamique qui commence 16 octets après un début de page pour un bloc à l'ancien en-tête de
# glibc et lit une plage absurde dans les deux mots qui le précèdent ; selon la disposition des
# binaires, le traceur de LeakSanitizer meurt (signal 11) en la parcourant, à la sortie d'un programme
# qui a chargé le module. Sans elle, la recherche des fuites voit encore ce que ces blocs pointent :
# LeakSanitizer tient pour racines les allocations du chargeur dynamique (use_ld_allocations).
ASAN_OPTIONS+=":intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
[ -f "$suppressions/lsan.supp" ] && export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
[ -f "$suppressions/ubsan.supp" ] && UBSAN_OPTIONS+=":suppressions=$suppressions/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
[ -f "$suppressions/tsan.supp" ] && TSAN_OPTIONS+=":suppressions=$suppressions/tsan.supp"

suite () {
    local passe="$1" option="$2"
    local dossier="$racine/build-$passe"
    if ! construire "$dossier" -DR2V_SANITISEUR="$option" -DR2V_BANCS=OFF; then
        noter "$passe" "construction en échec ($journal/build-$passe-construction.log)"
        return
    fi
    if (cd "$dossier" && ecran ctest --output-on-failure -j "$travaux" >"$journal/$passe-ctest.log" 2>&1); then
        noter "$passe" ok
    else
        noter "$passe" "tests en échec ($journal/$passe-ctest.log)"
    fi
    grep -E "tests passed|tests failed" "$journal/$passe-ctest.log" | tail -1
}

fuzz () {
    local dossier="$racine/build-fuzz"
    if ! construire "$dossier" -DR2V_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
        noter fuzz "construction en échec ($journal/build-fuzz-construction.log)"
        return
    fi
    rm -rf "$dossier/graines"
    "$dossier/tests/fuzz/r2v-graines" "$dossier/graines" >/dev/null || { noter fuzz "graines en échec"; return; }

    # Les trois cibles tournent ensemble, chacune avec R2V_FUZZ_OUVRIERS processus qui se partagent
    # son compte d'entrées ; le corpus de chaque cible est commun à ses ouvriers.
    local cible
    for cible in "${cibles[@]}"; do
        fuzzer_une "$dossier" "$cible" &
    done
    wait

    for cible in "${cibles[@]}"; do
        local faits
        faits=$(grep -h "stat::number_of_executed_units" "$dossier/fautes/$cible"/fuzz-*.log 2>/dev/null | awk '{s += $2} END {print s + 0}')
        if [ -f "$dossier/fautes/$cible/fini" ] && [ "$faits" -gt 0 ] &&
           ! grep -qE "ERROR: |FAUTE|deadly signal|timeout after" "$dossier/fautes/$cible"/fuzz-*.log; then
            noter "fuzz $cible" ok
        else
            noter "fuzz $cible" "faute trouvée (entrées dans $dossier/fautes/$cible)"
        fi
        echo "   $faits entrées exécutées"
    done
}

# Les ouvriers écrivent chacun leurs trouvailles dans le corpus commun, qui grossit d'une passe à
# l'autre ; chaque ouvrier le rejoue en entier au départ. On le réduit d'abord à ce qui couvre.
reduire_corpus () {
    local dossier="$1" cible="$2"
    local corpus="$dossier/corpus/$cible" reduit="$dossier/corpus/$cible.reduit"
    rm -rf "$reduit"
    mkdir -p "$reduit"
    (cd "$dossier/fautes/$cible" &&
        "$dossier/tests/fuzz/fuzz_$cible" -merge=1 "$reduit" "$corpus" "$dossier/graines/$cible" \
            >"$journal/fuzz-$cible-reduction.log" 2>&1) &&
        rm -rf "$corpus" && mv "$reduit" "$corpus"
}

fuzzer_une () {
    local dossier="$1" cible="$2" nombre=$entrees
    [ "$cible" = trames ] && nombre=$entreesTrames
    rm -rf "$dossier/fautes/$cible"
    mkdir -p "$dossier/corpus/$cible" "$dossier/fautes/$cible"
    reduire_corpus "$dossier" "$cible" || return
    # libFuzzer cherche une fuite après chaque entrée qui laisse plus d'allocations qu'elle n'en
    # rend ; ce balayage parcourt le tas, quarantaine d'ASan comprise. 32 Mio de quarantaine gardent
    # les accès après libération d'une entrée et rendent le balayage deux fois plus court.
    (cd "$dossier/fautes/$cible" && export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=32" &&
        "$dossier/tests/fuzz/fuzz_$cible" -jobs="$ouvriers" -workers="$ouvriers" \
            -runs=$(( (nombre + ouvriers - 1) / ouvriers )) -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
            "$dossier/corpus/$cible" "$dossier/graines/$cible" >"$journal/fuzz-$cible.log" 2>&1 &&
        touch fini)
}

endurance () {
    local dossier="$racine/build"
    if ! construire "$dossier"; then
        noter endurance "construction en échec"
        return
    fi
    if (cd "$dossier" && R2V_ENDURANCE_S="${R2V_ENDURANCE_S:-300}" ecran ./tests/hote/tests_hote \
            --gtest_filter='Endurance.*' >"$journal/endurance.log" 2>&1); then
        noter endurance ok
    else
        noter endurance "en échec ($journal/endurance.log)"
    fi
    grep "^endurance :" "$journal/endurance.log"
}

for passe in "${passes[@]}"; do
    case "$passe" in
        adresse)   suite adresse adresse ;;
        fil)       suite fil fil ;;
        fuzz)      fuzz ;;
        endurance) endurance ;;
        *) echo "passe inconnue : $passe (adresse, fil, fuzz, endurance)"; exit 2 ;;
    esac
done

echo
printf '%s\n' "${bilan[@]}"
[ "$echecs" -eq 0 ]
