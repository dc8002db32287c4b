#pragma once

#include "autoadjust/AnalyseurSonie.h"
#include "autoadjust/ClasseurNom.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevald::autoreglage
{
    // Codes figés : l'analyse choisit cible, ratio et textes d'après eux.
    enum class CategoriePiste : int
    {
        Voix       = 0,
        BusMix     = 1,
        Instrument = 2
    };

    // Le nom de la piste prime ; le son n'est mesuré que si le nom est vide ou ne dit rien.
    // parNom dit au rapport lequel des deux a décidé.
    CategoriePiste classerPiste (const juce::String& nomPiste, const juce::AudioBuffer<float>& capture,
                                 double sampleRate, bool& parNom);

    // Reconnaissance au son, à partir des mesures de la capture et de la capture elle-même.
    CategoriePiste classerAuSon (const MesuresSonie& mesures, const juce::AudioBuffer<float>& capture,
                                 double sampleRate);

    // Un bus couvre tout le spectre : graves, bas-médium, médium, aigus et extrême aigu présents.
    bool busAuSpectre (const MesuresSonie& mesures);

    // Une voix tient dans le médium, sans grave, avec un peu de présence ou d'air.
    bool voixAuSpectre (const MesuresSonie& mesures);

    // Une voix est au centre : mono, ou côté au moins 12 dB sous le milieu.
    bool voixAuCentre (const MesuresSonie& mesures);

    // Écart type, en dB, du niveau des trames de 20 ms (16 échantillons au moins) à moins de
    // 40 dB de la plus forte ; 0 avec moins de deux trames gardées. Une voix bouge de 4 dB au moins.
    double mouvementTrames (const juce::AudioBuffer<float>& capture, double sampleRate);
}
