# Des défauts de JUCE 7.0.5, corrigés sur une copie des modules juce_audio_processors et
# juce_audio_plugin_client faite dans l'arbre de construction ; les fichiers du système ne sont jamais
# touchés.
# - Le client VST3 copie à chaque appel de process une table de canaux qui contient un std::vector
#   (juce_VST3Common.h) : une allocation sur le fil audio à chaque bloc. Le client inclut cet en-tête
#   par le chemin d'inclusion : la copie passe en tête de celui des cibles du plug-in.
# - L'hébergement VST3 prend pour un nombre de caractères la taille en octets du tampon où le plug-in
#   lit le nom de piste (juce_VST3PluginFormat.cpp) : dès 128 caractères, il écrit au-delà et écrase la
#   pile du plug-in ; sous Windows, il convertit le nom par la page de code ANSI. Ce fichier est inclus
#   par juce_audio_processors.cpp relativement à lui-même, que CMake compile par son chemin absolu : le
#   chemin d'inclusion n'y change rien, une cible hôte compile donc le .cpp de la copie à la place de
#   celui du système (r2v_juce_corrige_hote).
# - La porte du client VST3 (juce_VST3_Wrapper.cpp, juce_VST3Common.h) croit l'hôte sur parole : un
#   bloc plus long qu'annoncé déborde ses tampons, une valeur de paramètre NaN, une fréquence NaN ou
#   négative, un appel sans tableaux de bus ou d'une autre taille d'échantillon passent tels quels.
#   Le module VST3 compile le client de la copie (r2v_juce_corrige_client), même raison que ci-dessus.
# - La vue de l'éditeur (juce_VST3_Wrapper.cpp) prend tout facteur d'échelle et toute taille que l'hôte
#   lui donne, même pour une fenêtre jamais redimensionnable ; sous Linux, elle se désinscrit de la
#   boucle du cadre courant, nul après un setFrame (nullptr), et retire d'un coup toutes les
#   inscriptions d'une boucle partagée ; sans boucle prêtée, ses appels se disputent la connexion X
#   avec le fil des messages de JUCE ; son éditeur lit le processeur que l'hôte peut libérer avant elle.
# - À attached(), la vue oublie le facteur d'échelle que l'hôte lui a donné plus tôt (avant setFrame, avant
#   attached, détachée) : sous Windows, l'estimation du moniteur le remplace, et la fenêtre s'ouvre à une
#   autre taille que celle que getSize a dite à l'hôte.
# - L'état du composant (juce_VST3_Wrapper.cpp, setState et getState) : une lecture courte d'un flux
#   dimensionné écrase la précédente, un compte d'octets trop grand est copié tel quel hors du tampon,
#   un état coupé ou illisible est répondu kResultOk, à moitié appliqué parfois, et une écriture
#   courte coupe l'état sauvé. Le client lit le processeur par processor/EtatRestaurable.h.
# - Le contrôleur d'édition et le composant répondent à ce qui n'existe pas : getParameterInfo hors de
#   la liste lève std::out_of_range hors du module (ParameterContainer du SDK VST3, vstparameters.h),
#   un NaN a un texte, des bus, canaux, listes et programmes absents ont une réponse ou la mettent à
#   zéro. Le SDK est lu par le chemin d'inclusion : celui de la copie passe devant celui du système.

set (R2V_JUCE_CORRIGE "${CMAKE_BINARY_DIR}/juce-corrige")
set (R2V_CORRECTIFS_JUCE
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3Common-reference.patch"
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3PluginFormat-nom-de-piste.patch"
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3-porte-de-l-hote.patch"
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3-vue-de-l-editeur.patch"
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3-echelle-de-l-hote.patch"
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3-etat-du-composant.patch"
    "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3-controleur.patch")
set (_r2v_modules_corriges juce_audio_processors juce_audio_plugin_client)
set (_r2v_temoin "${R2V_JUCE_CORRIGE}/.correctif-applique")

# Le témoin retient le module d'origine et l'empreinte de chaque correctif : un correctif changé,
# ajouté ou retiré refait toute la copie.
set (_r2v_attendu "${JUCE_MODULES_DIR}|${_r2v_modules_corriges}")
foreach (_r2v_correctif IN LISTS R2V_CORRECTIFS_JUCE)
    file (SHA256 "${_r2v_correctif}" _r2v_empreinte)
    get_filename_component (_r2v_nom "${_r2v_correctif}" NAME)
    string (APPEND _r2v_attendu "|${_r2v_nom}:${_r2v_empreinte}")
endforeach()

set (_r2v_a_faire TRUE)
if (EXISTS "${_r2v_temoin}")
    file (READ "${_r2v_temoin}" _r2v_lu)
    if (_r2v_lu STREQUAL _r2v_attendu)
        set (_r2v_a_faire FALSE)
    endif()
endif()

if (_r2v_a_faire)
    find_program (R2V_PATCH patch REQUIRED)
    file (REMOVE_RECURSE "${R2V_JUCE_CORRIGE}")
    file (MAKE_DIRECTORY "${R2V_JUCE_CORRIGE}")
    foreach (_r2v_module IN LISTS _r2v_modules_corriges)
        file (COPY "${JUCE_MODULES_DIR}/${_r2v_module}" DESTINATION "${R2V_JUCE_CORRIGE}")
    endforeach()
    foreach (_r2v_correctif IN LISTS R2V_CORRECTIFS_JUCE)
        execute_process (COMMAND "${R2V_PATCH}" -p1 --forward --batch -i "${_r2v_correctif}"
                         WORKING_DIRECTORY "${R2V_JUCE_CORRIGE}"
                         RESULT_VARIABLE _r2v_res OUTPUT_VARIABLE _r2v_sortie ERROR_VARIABLE _r2v_sortie)
        if (NOT _r2v_res EQUAL 0)
            message (FATAL_ERROR "Le correctif ${_r2v_correctif} ne s'applique pas :\n${_r2v_sortie}")
        endif()
    endforeach()
    file (WRITE "${_r2v_temoin}" "${_r2v_attendu}")
endif()

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${R2V_CORRECTIFS_JUCE})

# `cible` lie un module qui lui donne à compiler `source` (chemin dans les modules) du module installé :
# elle compile celui de la copie à sa place, et lit les en-têtes de la copie, SDK VST3 compris, avant
# ceux du système.
function (_r2v_juce_corrige_source cible source)
    set_source_files_properties ("${JUCE_MODULES_DIR}/${source}"
                                 TARGET_DIRECTORY ${cible} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources (${cible} PRIVATE "${R2V_JUCE_CORRIGE}/${source}")
    target_include_directories (${cible} BEFORE PRIVATE "${R2V_JUCE_CORRIGE}"
                                "${R2V_JUCE_CORRIGE}/juce_audio_processors/format_types/VST3_SDK")
endfunction()

function (r2v_juce_corrige_hote cible)
    _r2v_juce_corrige_source (${cible} juce_audio_processors/juce_audio_processors.cpp)
endfunction()

function (r2v_juce_corrige_client cible)
    _r2v_juce_corrige_source (${cible} juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
endfunction()
