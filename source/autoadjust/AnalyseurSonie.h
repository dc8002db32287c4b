#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <limits>

// Mesures d'un extrait : sonie, crête, stéréo et spectre. Chaque champ garde sa valeur par
// défaut quand la mesure qui le remplit n'a pas eu lieu (extrait trop court, silence, mono).
struct MesuresSonie
{
    static constexpr int nombreBandes = 6;

    bool valide = false;                                                    // au moins un bloc et une sonie finie
    double duree = 0.0;                                                     // s, au débit de travail
    bool stereo = false;
    double sonieIntegree = -std::numeric_limits<double>::infinity();        // LUFS, avec portes
    double sonieCourtDerniere = -std::numeric_limits<double>::infinity();   // LUFS, dernière fenêtre de 3 s
    double sonieMomentDerniere = -std::numeric_limits<double>::infinity();  // LUFS, dernier bloc de 400 ms
    double crete = -std::numeric_limits<double>::infinity();                // dB, crête interpolée
    double creteSurSonie = std::numeric_limits<double>::quiet_NaN();        // dB
    double plageSonie = std::numeric_limits<double>::quiet_NaN();           // LU
    double coteSurMilieu = -std::numeric_limits<double>::infinity();        // dB, énergie côté / milieu
    double correlation = 1.0;
    bool spectreValide = false;
    std::array<double, nombreBandes> bandes { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; // dB, part de chaque bande du milieu
    bool spectreTotalValide = false;
    double coteGraves = -40.0;                                              // dB, côté / milieu de 20 à 150 Hz
    double part200a500 = 0.0;                                               // dB, dans milieu + côté
    double part2000a5000 = 0.0;                                             // dB, dans milieu + côté
    bool stereoSpectreValide = false;
    std::array<double, nombreBandes> coteParBande { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; // dB, plancher -60
};

// Analyse complète d'un tampon (canaux 0 et 1 ; les suivants sont ignorés).
MesuresSonie analyserSon (const juce::AudioBuffer<float>& tampon, double sampleRate);
