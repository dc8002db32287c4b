#pragma once

#include "editor/TolvaEditor.h"

#include <functional>

// Levier à deux positions, une étiquette au-dessus (la position de marche) et une au-dessous,
// et un voyant facultatif. Agit au relâché dans le composant, en un geste complet.
class TolvaEditor::Inverseur : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    Inverseur (juce::RangedAudioParameter& parametre, const char* texteHaut, const char* texteBas, float valeurOn);
    ~Inverseur() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Le centre du levier, dans les coordonnées du parent.
    void placer (juce::Point<float> centre);

    bool enMarche = true;
    // Niveau du voyant, 0 à 1 ; sans fonction, pas de voyant.
    std::function<float()> niveauVoyant;
    juce::String texteHaut;
    juce::String texteBas;
    float valeurOn;
    juce::ParameterAttachment attache;

private:
    JUCE_DECLARE_NON_COPYABLE (Inverseur)
};
