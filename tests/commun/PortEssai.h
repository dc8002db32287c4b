#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

#include <unistd.h>

namespace essai
{
    // Six ports libres pour ce processus, loin de 47860 : les tests ne croisent ni un chef lancé
    // à côté ni un autre processus de test. Posé avant le premier appel de portDeBase.
    inline int choisirPortEssai()
    {
        if (std::getenv ("R2V_ENFANT_PORT") != nullptr)
            return 0;

        for (int tour = 0; tour < 200; ++tour)
        {
            const int base = 20000 + (int) (((unsigned) getpid() * 7919u + (unsigned) tour * 104729u) % 4000u) * 6;
            bool libres = true;

            for (int p = base; p < base + 6 && libres; ++p)
            {
                juce::StreamingSocket essai;
                libres = essai.createListener (p, "127.0.0.1");
            }

            if (libres)
            {
                setenv ("BREVALD_PORT_ESSAI", juce::String (base).toRawUTF8(), 1);
                return base;
            }
        }

        return 0;
    }

}
