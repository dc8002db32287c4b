#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Signaux d'essai générés, décrits par un texte court :
//   sinus:FREQ:DBFS, bruit:DBFS, impulsion, silence, rafales:FREQ:DBFS (0,25 s sur 0,5 s).
namespace hote
{
    bool genererSignal (const juce::String& description, double frequence, double duree, int canaux,
                        juce::AudioBuffer<float>& son, juce::String& erreur);
}
