#pragma once

#include "processor/TolvaProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace essai
{
    // Une faute trouvée : le message, puis abort pour que libFuzzer garde l'entrée fautive.
    [[noreturn]] inline void faute (const char* quoi)
    {
        std::fprintf (stderr, "FAUTE : %s\n", quoi);
        std::abort();
    }

    // Vit jusqu'à la fin du processus, volontairement jamais détruit : libFuzzer sort par exit()
    // sans revenir ici, et l'analyseur de fuites ne compte pas ce qui reste atteignable.
    inline void initialiserJuce()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
    }

    // Un processeur dont le membre ne cherche pas de chef : rien ne sort de la machine et aucun chef
    // d'un autre essai ne lui parle. Ses rappels de réglage restent ceux que le processeur a posés.
    inline TolvaProcessor& processeurIsole()
    {
        static auto* p = []
        {
            initialiserJuce();
            auto* nouveau = new TolvaProcessor();
            nouveau->membreReseau.signalThreadShouldExit();
            nouveau->membreReseau.notify();
            if (! nouveau->membreReseau.stopThread (3000))
                faute ("le membre ne s'arrête pas");
            return nouveau;
        }();
        return *p;
    }

    // Valeurs normalisées de tous les paramètres, dans l'ordre de l'hôte.
    inline std::vector<float> valeurs (juce::AudioProcessor& p)
    {
        std::vector<float> v;
        for (auto* param : p.getParameters())
            v.push_back (param->getValue());
        return v;
    }

    inline bool memesValeurs (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Comparaison exacte : un paramètre « inchangé » ne bouge pas d'un ulp.
        return a == b;
    }

    inline bool valeursDansLeursPlages (const std::vector<float>& v)
    {
        for (auto x : v)
            if (! std::isfinite (x) || x < 0.0f || x > 1.0f)
                return false;
        return true;
    }
}
