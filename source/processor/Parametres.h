#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Plage dont la valeur `centre` tombe au milieu de la course normalisée.
juce::NormalisableRange<float> plageCentree (float debut, float fin, float pas, float centre);

// Textes de valeur que l'hôte affiche pour « ratio » et « filtre ».
juce::String texteRatio (float valeur, int longueurMax);
juce::String texteFiltre (float valeur, int longueurMax);
