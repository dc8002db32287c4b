#pragma once

#include "commun/Textes.h"

#include <iostream>

#if JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
 #include <shellapi.h>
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

    // Les mots de la ligne de commande, le programme en premier. Sous Windows, argv est dans la page
    // de code ANSI, pas en UTF-8 : un mot accentué y deviendrait un texte que JUCE lit au-delà de sa
    // fin. La ligne se relit donc en UTF-16.
    inline juce::StringArray motsDeLaLigne (int argc, char** argv)
    {
        juce::StringArray mots;
       #if JUCE_WINDOWS
        int n = 0;
        if (auto** larges = CommandLineToArgvW (GetCommandLineW(), &n))
        {
            for (int i = 0; i < n; ++i)
                mots.add (juce::String (larges[i]));
            LocalFree (larges);
            return mots;
        }
       #endif
        for (int i = 0; i < argc; ++i)
            mots.add (juce::String::fromUTF8 (argv[i]));
        return mots;
    }
}
