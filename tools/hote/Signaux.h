#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Signaux d'essai générés, décrits par un texte court :
//   sinus:HZ:DB, bruit:DB, impulsion, silence, rafales:HZ:DB (0,25 s sur 0,5 s).
namespace hote
{
    // Bornes d'une description : HZ au-dessus de 0 et sous la moitié de la fréquence
    // d'échantillonnage, DB en dBFS.
    constexpr double niveauMinDb = -120.0, niveauMaxDb = 24.0;

    struct DescriptionSignal
    {
        juce::String genre;
        double hz = 0.0;
        double niveauDb = 0.0;
    };

    // Lit une description pour une fréquence d'échantillonnage donnée ; un champ manquant, en trop,
    // qui n'est pas un nombre ou sort de ses bornes est refusé, et `erreur` le nomme.
    bool lireSignal (const juce::String& texte, double frequence, DescriptionSignal& description, juce::String& erreur);

    bool genererSignal (const juce::String& texte, double frequence, double duree, int canaux,
                        juce::AudioBuffer<float>& son, juce::String& erreur);
}
