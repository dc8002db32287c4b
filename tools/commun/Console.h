#pragma once

#include "commun/Textes.h"

#include <iostream>

#if JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#endif

// Nos programmes écrivent de l'UTF-8. Une console Windows ne le lit pas sûrement : sa page de code
// est l'OEM, et sous Wine la bibliothèque C passe encore par la page ANSI, quoi qu'on règle. Elle
// reçoit donc son texte en UTF-16, par WriteConsoleW ; un tube ou un fichier reçoit les octets UTF-8.
namespace console
{
    inline void ecrire (std::ostream& flux, const juce::String& texte)
    {
       #if JUCE_WINDOWS
        const auto poignee = GetStdHandle (&flux == &std::cout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode (poignee, &mode))
        {
            flux.flush();
            const auto large = texte.toUTF16();
            DWORD ecrits = 0;
            WriteConsoleW (poignee, large.getAddress(), (DWORD) large.length(), &ecrits, nullptr);
            return;
        }
       #endif
        flux << texte.toRawUTF8() << std::flush;
    }

    inline void ecrire (std::ostream& flux, const char* texte) { ecrire (flux, outils::utf8 (texte)); }
}
