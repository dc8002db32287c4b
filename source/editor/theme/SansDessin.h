#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Le curseur intérieur d'un bouton prend la souris et le clavier mais ne peint rien :
// le bouton dessine lui-même son corps.
struct SansDessin : public juce::LookAndFeel_V4
{
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override;
};

// Instance unique, de la durée du module : elle survit à tous les curseurs qui l'utilisent.
// Créée au premier appel : un objet global l'était avant les couleurs de JUCE qu'il lit (autre unité
// de traduction, ordre d'initialisation non défini ; vu par AddressSanitizer).
SansDessin& sansDessin();
