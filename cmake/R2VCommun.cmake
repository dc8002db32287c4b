# Réglages partagés par toutes nos cibles.

# Sans ces quatre-là, le JUCE de Debian ne compile pas (gtk) ou ne lie pas (codecs retirés du paquet).
set (R2V_DEFINITIONS_JUCE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0)

# -Wdangling-pointer : faux positif de GCC 12 sur l'itérateur de juce::ListenerList, que chaque
# unité qui l'instancie répète.
function (r2v_avertissements cible)
    target_compile_options (${cible} PRIVATE -Wall -Wextra
                            $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()

# Les modules JUCE sont des bibliothèques INTERFACE : chaque cible qui les lie les recompile.
# On les compile donc une fois dans une cible, et on republie ses inclusions et définitions
# par une cible d'interface que les consommateurs lient à la place des modules.
function (r2v_republier cible interface)
    add_library (${interface} INTERFACE)
    target_link_libraries (${interface} INTERFACE ${cible})
    target_compile_definitions (${interface} INTERFACE $<TARGET_PROPERTY:${cible},COMPILE_DEFINITIONS>)
    target_include_directories (${interface} INTERFACE $<TARGET_PROPERTY:${cible},INCLUDE_DIRECTORIES>)
endfunction()

# Le paquet Debian retire libpng et libjpeg embarqués par juce_graphics mais ne lie pas ceux du système.
find_package (PNG REQUIRED)
find_package (JPEG REQUIRED)
set (R2V_BIBLIOTHEQUES_IMAGES PNG::PNG JPEG::JPEG)

# Ce que le paquet Windows livre (le module et les deux programmes) part comme un module de
# publication : sans tables de symboles ni sections de débogage, qui doublaient la taille du module.
# Les tests sous Wine chargent ces mêmes fichiers.
function (r2v_livre cible)
    if (WIN32)
        target_link_options (${cible} PRIVATE $<$<CONFIG:Release>:-s>)
    endif()
endfunction()
