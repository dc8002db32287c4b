#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Le contournement du client VST3, sans claquement : l'entrée brute retardée de la latence (le son
// de l'hôte tel quel) et la sortie du moteur, qui ne cesse jamais de traiter, sont alignées ; chaque
// bascule passe de l'une à l'autre en un fondu à gain égal de 10 ms, dès le bloc où elle arrive.
class Contournement
{
public:
    // Hors du fil audio : les lignes à la latence du moteur, le tampon à son plus grand morceau.
    void preparer (double frequence, int morceauMax, int latence);

    // Plus grand morceau que retarder et melanger prennent d'un coup ; 0 avant toute préparation.
    int morceauMax() const noexcept { return entreeRetardee.getNumSamples(); }

    // Fil audio, avant le moteur : range les n échantillons bruts de chaque canal dans les lignes et
    // garde l'entrée d'il y a `latence` échantillons. n <= morceauMax().
    void retarder (const float* const* entree, int canaux, int n) noexcept;

    // Fil audio, après le moteur : `sortie` tient le traité des mêmes n échantillons ; y laisse le
    // traité, l'entrée retardée ou leur fondu, selon `contourne` et la bascule en cours. Le premier
    // morceau après une préparation part d'emblée du bon côté, sans fondu.
    void melanger (float* const* sortie, int canaux, int n, bool contourne) noexcept;

private:
    juce::AudioBuffer<float> entreeRetardee;
    std::vector<float> lignes[2];
    int position = 0;
    int latence = 0;

    int dureeFondu = 1;     // échantillons
    int fondu = 0;          // 0 : le traité seul ; dureeFondu : l'entrée retardée seule
    bool depart = true;     // aucun morceau depuis la préparation
};
