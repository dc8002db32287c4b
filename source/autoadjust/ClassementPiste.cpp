#include "autoadjust/ClassementPiste.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brevald::autoreglage
{
    namespace
    {
        // Consultés seulement après le classeur de noms : « Vocal Mix » reste une voix.
        const char* const motsMix[] = { "mix", "master", "mastr", "2bus", "2-bus", "stereo out", "st out" };

        constexpr double mouvementMinimalVoix = 4.0;

        bool contientMotMix (const juce::String& nom)
        {
            for (auto* mot : motsMix)
                if (nom.containsIgnoreCase (mot))
                    return true;
            return false;
        }

        // Longueur des trames en échantillons, calculée en double pour qu'un débit absurde ne
        // déborde pas : le résultat dépasse alors la capture et il n'y a aucune trame.
        double longueurTrame (double sampleRate)
        {
            // Même repli que l'analyseur pour un débit nul, négatif ou NaN.
            const double debit = sampleRate > 0.0 ? sampleRate : 48000.0;
            return std::max (16.0, std::round (0.02 * debit));
        }
    }

    bool busAuSpectre (const MesuresSonie& m)
    {
        const auto& b = m.bandes;
        return b[0] > -16.0 && b[1] > -14.0 && b[3] > -20.0 && b[4] > -26.0 && b[5] > -32.0;
    }

    bool voixAuSpectre (const MesuresSonie& m)
    {
        const auto& b = m.bandes;
        const double medium = std::max (b[2], b[3]);
        const double autres = std::max ({ b[0], b[1], b[4], b[5] });
        return b[0] < -20.0 && b[1] < -10.0 && medium >= autres - 1.0 && (b[5] > -26.0 || b[4] > -14.0);
    }

    bool voixAuCentre (const MesuresSonie& m)
    {
        return ! m.stereo || m.coteSurMilieu < -12.0;
    }

    double mouvementTrames (const juce::AudioBuffer<float>& capture, double sampleRate)
    {
        const int canaux = capture.getNumChannels();
        const int longueur = capture.getNumSamples();
        const double f = longueurTrame (sampleRate);

        if (canaux < 1 || f > longueur)
            return 0.0;

        const int F = static_cast<int> (f);
        std::vector<double> niveaux;
        niveaux.reserve (static_cast<size_t> (longueur / F));

        for (int debut = 0; debut + F <= longueur; debut += F)
        {
            double e = 0.0;
            for (int c = 0; c < canaux; ++c)
            {
                const float* x = capture.getReadPointer (c, debut);
                for (int i = 0; i < F; ++i)
                    e += static_cast<double> (x[i]) * x[i];
            }
            niveaux.push_back (10.0 * std::log10 (e / (static_cast<double> (canaux) * F) + 1e-20));
        }

        // Les silences entre les phrases ne comptent pas : seules les trames à moins de 40 dB
        // de la plus forte entrent dans l'écart type.
        const double plancher = *std::max_element (niveaux.begin(), niveaux.end()) - 40.0;
        double somme = 0.0, sommeCarres = 0.0;
        int gardees = 0;
        for (double n : niveaux)
        {
            if (n > plancher)
            {
                somme += n;
                sommeCarres += n * n;
                ++gardees;
            }
        }

        if (gardees < 2)
            return 0.0;

        const double moyenne = somme / gardees;
        return std::sqrt (std::max (0.0, sommeCarres / gardees - moyenne * moyenne));
    }

    CategoriePiste classerAuSon (const MesuresSonie& m, const juce::AudioBuffer<float>& capture, double sampleRate)
    {
        if (! m.valide || ! m.spectreValide)
            return CategoriePiste::Instrument;

        if (busAuSpectre (m))
            return CategoriePiste::BusMix;

        const bool spectre = voixAuSpectre (m);
        const bool centre = voixAuCentre (m);
        const bool mouvement = mouvementTrames (capture, sampleRate) >= mouvementMinimalVoix;

        return spectre && centre && mouvement ? CategoriePiste::Voix : CategoriePiste::Instrument;
    }

    CategoriePiste classerPiste (const juce::String& nomPiste, const juce::AudioBuffer<float>& capture,
                                 double sampleRate, bool& parNom)
    {
        parNom = true;
        const auto n = nomPiste.trim();

        if (n.isNotEmpty())
        {
            const auto k = classerNom (n.toRawUTF8());

            if (k == TypePiste::VoixLead || k == TypePiste::Choeurs)
                return CategoriePiste::Voix;
            if (k == TypePiste::Bus)
                return CategoriePiste::BusMix;
            if (contientMotMix (n))
                return CategoriePiste::BusMix;
            if (k != TypePiste::Inconnu)
                return CategoriePiste::Instrument;
        }

        parNom = false;

        // Une capture sans canal n'a rien à mesurer ; l'analyseur veut au moins un canal.
        if (capture.getNumChannels() < 1)
            return CategoriePiste::Instrument;

        return classerAuSon (analyserSon (capture, sampleRate), capture, sampleRate);
    }
}
