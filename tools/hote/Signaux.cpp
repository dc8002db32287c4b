#include "hote/Signaux.h"

#include <cmath>

namespace hote
{
bool genererSignal (const juce::String& description, double frequence, double duree, int canaux,
                    juce::AudioBuffer<float>& son, juce::String& erreur)
{
    const auto champs = juce::StringArray::fromTokens (description, ":", "");
    const auto genre = champs[0];
    const int n = juce::jmax (1, (int) std::lround (duree * frequence));
    son.setSize (juce::jmax (1, canaux), n);
    son.clear();

    auto niveau = [&] (int i, double parDefaut) {
        return juce::Decibels::decibelsToGain (champs.size() > i ? champs[i].getDoubleValue() : parDefaut);
    };

    if (genre == "silence")
        return true;

    if (genre == "impulsion")
    {
        for (int c = 0; c < son.getNumChannels(); ++c)
            son.setSample (c, 0, 1.0f);
        return true;
    }

    if (genre == "sinus" || genre == "rafales")
    {
        const double f = champs.size() > 1 ? champs[1].getDoubleValue() : 997.0;
        const double a = niveau (2, -6.0);
        const int periodeRafale = (int) (0.5 * frequence);
        for (int i = 0; i < n; ++i)
        {
            const bool muet = genre == "rafales" && (i % periodeRafale) >= periodeRafale / 2;
            const auto v = muet ? 0.0f : (float) (a * std::sin (juce::MathConstants<double>::twoPi * f * i / frequence));
            for (int c = 0; c < son.getNumChannels(); ++c)
                son.setSample (c, i, v);
        }
        return true;
    }

    if (genre == "bruit")
    {
        const double a = niveau (1, -12.0);
        juce::Random hasard (1234);
        for (int c = 0; c < son.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                son.setSample (c, i, (float) (a * (2.0 * hasard.nextDouble() - 1.0)));
        return true;
    }

    erreur = "signal inconnu : " + description;
    return false;
}
}
