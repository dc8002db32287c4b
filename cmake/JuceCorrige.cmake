# Le client VST3 de JUCE 7.0.5 copie à chaque appel de process une table de canaux qui contient un
# std::vector (juce_VST3Common.h) : une allocation sur le fil audio à chaque bloc. On copie le module
# installé dans l'arbre de construction, on y applique notre correctif d'une ligne, et ce dossier passe
# en tête du chemin d'inclusion des cibles du plug-in. Les fichiers du système ne sont jamais touchés.

set (R2V_JUCE_CORRIGE "${CMAKE_BINARY_DIR}/juce-corrige")
set (R2V_CORRECTIF_VST3 "${CMAKE_CURRENT_LIST_DIR}/correctifs/juce_VST3Common-reference.patch")
set (_r2v_temoin "${R2V_JUCE_CORRIGE}/.correctif-applique")

file (SHA256 "${R2V_CORRECTIF_VST3}" _r2v_empreinte)
set (_r2v_attendu "${JUCE_MODULES_DIR}|${_r2v_empreinte}")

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
    file (COPY "${JUCE_MODULES_DIR}/juce_audio_processors" DESTINATION "${R2V_JUCE_CORRIGE}")
    execute_process (COMMAND "${R2V_PATCH}" -p1 --forward --batch -i "${R2V_CORRECTIF_VST3}"
                     WORKING_DIRECTORY "${R2V_JUCE_CORRIGE}"
                     RESULT_VARIABLE _r2v_res OUTPUT_VARIABLE _r2v_sortie ERROR_VARIABLE _r2v_sortie)
    if (NOT _r2v_res EQUAL 0)
        message (FATAL_ERROR "Le correctif de juce_VST3Common.h ne s'applique pas :\n${_r2v_sortie}")
    endif()
    file (WRITE "${_r2v_temoin}" "${_r2v_attendu}")
endif()

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${R2V_CORRECTIF_VST3}")
