#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Le curseur invisible d'un bouton : tout le travail de la souris, et un sens réversible.
// Inversé, la fin de la plage est à gauche de l'arc et tirer vers le haut va vers son début.
struct CurseurSens : public juce::Slider
{
    ~CurseurSens() override;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double valeur) override;

    bool inverse = false;
};
