# Construction croisée pour Windows 64 bits avec le MinGW-w64 de Debian (fils POSIX), sur le JUCE
# 7.0.5 de la machine de construction :
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DR2V_MINGW_PREFIX=<prefixe> ...
# scripts/windows.sh remplit <prefixe> (libpng, libjpeg, GoogleTest, libebur128) et configure.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (R2V_TRIPLET x86_64-w64-mingw32)
# La variante « posix » : std::thread et std::mutex de libstdc++ n'existent qu'avec elle.
set (CMAKE_C_COMPILER   ${R2V_TRIPLET}-gcc-posix)
set (CMAKE_CXX_COMPILER ${R2V_TRIPLET}-g++-posix)
set (CMAKE_RC_COMPILER  ${R2V_TRIPLET}-windres)

set (R2V_MINGW_PREFIX "" CACHE PATH "Bibliothèques construites pour MinGW-w64 (scripts/windows.sh)")

set (CMAKE_FIND_ROOT_PATH /usr/${R2V_TRIPLET} ${R2V_MINGW_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config de la cible, qui ne voit que le préfixe : jamais un .pc de la machine.
set (PKG_CONFIG_EXECUTABLE /usr/bin/${R2V_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config de la cible")
if (R2V_MINGW_PREFIX)
    set (ENV{PKG_CONFIG_LIBDIR} "${R2V_MINGW_PREFIX}/lib/pkgconfig")
endif()

# JUCE est un paquet de la machine de construction, hors des racines de la cible : on le désigne.
if (NOT JUCE_DIR)
    file (GLOB _r2v_juce /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
    if (_r2v_juce)
        list (GET _r2v_juce 0 _r2v_juce)
        set (JUCE_DIR "${_r2v_juce}" CACHE PATH "JUCE de la machine de construction")
    endif()
endif()

# Tout en statique : le module et les programmes n'importent que des DLL du système. Sans -static,
# le « z » nu que JUCE lie prend libz.dll.a et se heurte au libz.a de libpng.
set (ZLIB_USE_STATIC_LIBS ON)
set (CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest lance les exécutables de la cible sous Wine.
set (CMAKE_CROSSCOMPILING_EMULATOR wine)
