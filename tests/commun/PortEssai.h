#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

#include <unistd.h>

namespace essai
{
    // Variables du processus, que voient aussi les enfants qu'il lance. MinGW n'a pas setenv.
    inline void poserVariable (const char* nom, const char* valeur)
    {
       #if JUCE_WINDOWS
        _putenv_s (nom, valeur);
       #else
        setenv (nom, valeur, 1);
       #endif
    }

    inline void oterVariable (const char* nom)
    {
       #if JUCE_WINDOWS
        _putenv_s (nom, "");   // une valeur vide retire la variable
       #else
        unsetenv (nom);
       #endif
    }

    // Six ports libres pour ce processus, loin de 47860 : les tests ne croisent ni un chef lancé
    // à côté ni un autre processus de test. Sous 32768, hors des plages éphémères de Linux et de
    // Windows : aucune connexion sortante ne les prend, ni ne tombe sur elle-même en appelant l'un
    // d'eux où personne n'écoute encore. Posé avant le premier appel de portDeBase.
    inline int choisirPortEssai()
    {
        if (std::getenv ("R2V_ENFANT_PORT") != nullptr)
            return 0;

        for (int tour = 0; tour < 200; ++tour)
        {
            const int base = 20000 + (int) (((unsigned) getpid() * 7919u + (unsigned) tour * 104729u) % 2000u) * 6;
            bool libres = true;

            for (int p = base; p < base + 6 && libres; ++p)
            {
                juce::StreamingSocket essai;
                libres = essai.createListener (p, "127.0.0.1");
            }

            if (libres)
            {
                poserVariable ("BREVALD_PORT_ESSAI", juce::String (base).toRawUTF8());
                return base;
            }
        }

        return 0;
    }
}
