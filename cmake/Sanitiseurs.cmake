# Construction instrumentée de tout le projet, JUCE compris (il est compilé dans nos cibles) :
#   -DR2V_SANITISEUR=adresse  AddressSanitizer et UndefinedBehaviorSanitizer
#   -DR2V_SANITISEUR=fil      ThreadSanitizer
# Chaque choix a son propre dossier de construction : les objets ne se mélangent pas.
# Les erreurs d'UBSan restent récupérables à la compilation pour que notre fichier de suppressions
# s'applique ; UBSAN_OPTIONS=halt_on_error=1 (scripts/check.sh) les rend fatales à l'exécution.

set (R2V_SANITISEUR "" CACHE STRING "Sanitiseur : vide, adresse ou fil")
set_property (CACHE R2V_SANITISEUR PROPERTY STRINGS "" adresse fil)

if (R2V_SANITISEUR STREQUAL "adresse")
    set (_r2v_san -fsanitize=address,undefined)
elseif (R2V_SANITISEUR STREQUAL "fil")
    set (_r2v_san -fsanitize=thread)
elseif (NOT R2V_SANITISEUR STREQUAL "")
    message (FATAL_ERROR "R2V_SANITISEUR inconnu : ${R2V_SANITISEUR} (adresse ou fil)")
endif()

if (_r2v_san)
    # L'optimisation de la configuration reste : les tests du temps réel gardent leur allure.
    # -g1 suffit aux piles des rapports (fichier et ligne).
    add_compile_options (${_r2v_san} -fno-omit-frame-pointer -g1)
    add_link_options (${_r2v_san})
endif()

# Limite de ctest par essai, en secondes, et définitions propres aux tests (tests/CMakeLists.txt) :
# sous sanitiseur, les essais les plus lourds s'allègent (tests/commun/Allegement.h) et la limite
# suit le ralentissement. Sous TSan, ctest -j 4, l'essai le plus long prend moins de 90 s sur un
# EPYC à 8 cœurs et environ trois fois plus sur un Xeon à 2 GHz : 900 s y laissent plus du triple.
set (R2V_DELAI_ESSAI 300)
set (R2V_DEFINITIONS_ESSAIS)
if (_r2v_san)
    set (R2V_DELAI_ESSAI 900)
    set (R2V_DEFINITIONS_ESSAIS R2V_ESSAIS_ALLEGES)
endif()

# Cibles libFuzzer (tests/fuzz) : un dossier de construction à elles, compilé par clang, où tout, JUCE
# compris, porte la couverture du fuzzer et AddressSanitizer. Les autres cibles n'y sont pas.
option (R2V_FUZZ "Construire les cibles libFuzzer (clang)" OFF)

if (R2V_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message (FATAL_ERROR "R2V_FUZZ demande clang : -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
    endif()
    if (_r2v_san)
        message (FATAL_ERROR "R2V_FUZZ et R2V_SANITISEUR ne se combinent pas")
    endif()
    add_compile_options (-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g1)
    add_link_options (-fsanitize=address)
endif()
