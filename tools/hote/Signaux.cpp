/*
 * Turns a short colon-separated description into a test signal. lireSignal splits the text on
 * colons and takes the first field as the genre. It then looks up which numeric fields that genre
 * expects and checks their count and bounds against the sample rate. genererSignal calls it first,
 * so a refused text leaves the buffer untouched, and then fills a cleared buffer whose length is
 * the duration rounded to whole samples.
 */
#include "hote/Signaux.h"
#include "commun/Textes.h"

#include <cmath>

namespace hote
{
bool lireSignal (const juce::String& texte, double frequence, DescriptionSignal& d, juce::String& erreur)
{
    const auto champs = juce::StringArray::fromTokens (texte, ":", "");
    d = {};
    // An empty text gives an empty genre, which falls through to the unknown-signal refusal below.
    d.genre = champs[0];

    // Les champs que chaque genre attend, dans l'ordre.
    juce::StringArray attendus;
    if (d.genre == "sinus" || d.genre == "rafales")
        attendus = { "HZ", "DB" };
    else if (d.genre == "bruit")
        attendus = { "DB" };
    else if (d.genre != "silence" && d.genre != "impulsion")
    {
        erreur = "signal inconnu : " + texte;
        return false;
    }

    // The expected form quoted in messages, e.g. sinus:HZ:DB, or the bare genre for silence and
    // impulsion.
    const auto forme = attendus.isEmpty() ? d.genre : d.genre + ":" + attendus.joinIntoString (":");

    // Counts fields after the genre against expected names: sinus:440:-6:x has three against two,
    // and silence:1 has one against none, so both are refused.
    if (champs.size() - 1 > attendus.size())
    {
        erreur = "champ en trop : " + d.genre + juce::String::fromUTF8 (" s'écrit ") + forme;
        return false;
    }

    for (int i = 0; i < attendus.size(); ++i)
    {
        const auto& nom = attendus[i];
        if (i + 1 >= champs.size())
        {
            erreur = "champ " + nom + " manquant : " + d.genre + juce::String::fromUTF8 (" s'écrit ") + forme;
            return false;
        }

        double v = 0.0;
        const bool nombre = outils::lireNombre (champs[i + 1], v);

        if (nom == "HZ")
        {
            // At 48000 Hz the limit is 24000, which is itself refused, so a sine always stays
            // strictly below half the sample rate.
            if (! nombre || v <= 0.0 || v >= frequence / 2.0)
            {
                erreur = juce::String::fromUTF8 ("champ HZ refusé : « ") + champs[i + 1]
                       + juce::String::fromUTF8 (" » ; une fréquence en Hz au-dessus de 0 et sous ")
                       + juce::String (frequence / 2.0) + " (la moitié de la fréquence d'échantillonnage)";
                return false;
            }
            d.hz = v;
        }
        else
        {
            // Both level bounds are inclusive, so -120 and 24 are accepted.
            if (! nombre || v < niveauMinDb || v > niveauMaxDb)
            {
                erreur = juce::String::fromUTF8 ("champ DB refusé : « ") + champs[i + 1]
                       + juce::String::fromUTF8 (" » ; un niveau en dBFS de ") + juce::String (niveauMinDb)
                       + juce::String::fromUTF8 (" à ") + juce::String (niveauMaxDb);
                return false;
            }
            d.niveauDb = v;
        }
    }
    return true;
}

bool genererSignal (const juce::String& texte, double frequence, double duree, int canaux,
                    juce::AudioBuffer<float>& son, juce::String& erreur)
{
    DescriptionSignal d;
    if (! lireSignal (texte, frequence, d, erreur))
        return false;

    // Rounded to the nearest sample, with a floor of one: 0.00001 s at 48000 Hz rounds to 0 and
    // becomes 1.
    const int n = juce::jmax (1, (int) std::lround (duree * frequence));
    son.setSize (juce::jmax (1, canaux), n);
    son.clear();

    // Silence and impulsion leave niveauDb at 0, so a is 1 but unused for them; the -1000 floor
    // lies below every accepted level.
    const double a = juce::Decibels::decibelsToGain (d.niveauDb, -1000.0);

    if (d.genre == "impulsion")
    {
        for (int c = 0; c < son.getNumChannels(); ++c)
            son.setSample (c, 0, 1.0f);
    }
    else if (d.genre == "sinus" || d.genre == "rafales")
    {
        // Half a second in samples, 24000 at 48000 Hz. Samples 12000 to 23999 of each period are
        // muted, giving 0.25 s of sound and 0.25 s of silence.
        const int periodeRafale = (int) (0.5 * frequence);
        for (int i = 0; i < n; ++i)
        {
            const bool muet = d.genre == "rafales" && (i % periodeRafale) >= periodeRafale / 2;
            // The phase is computed from the absolute sample index rather than accumulated step by
            // step, and every channel gets the same value.
            const auto v = muet ? 0.0f : (float) (a * std::sin (juce::MathConstants<double>::twoPi * d.hz * i / frequence));
            for (int c = 0; c < son.getNumChannels(); ++c)
                son.setSample (c, i, v);
        }
    }
    else if (d.genre == "bruit")
    {
        // The fixed seed gives the same noise for the same description on every run. Channels draw
        // one after another from a single generator, so each channel gets different samples.
        juce::Random hasard (1234);
        for (int c = 0; c < son.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                son.setSample (c, i, (float) (a * (2.0 * hasard.nextDouble() - 1.0)));
    }
    return true;
}
}
