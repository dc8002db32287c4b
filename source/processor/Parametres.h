#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Plage dont la valeur `centre` tombe au milieu de la course normalisée.
juce::NormalisableRange<float> plageCentree (float debut, float fin, float pas, float centre);

// Textes de valeur que l'hôte affiche pour « ratio » et « filtre ».
juce::String texteRatio (float valeur, int longueurMax);
juce::String texteFiltre (float valeur, int longueurMax);

// Texte tapé vers valeur, pour tous les paramètres continus : le nombre en tête du texte, comme le
// lit le framework, mais un « nan » vaut 0 comme un texte sans nombre ; l'arrondi au pas et la
// plage viennent ensuite.
float valeurDuTexte (const juce::String& texte);
