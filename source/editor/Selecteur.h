#pragma once

#include "editor/TolvaEditor.h"

#include <functional>
#include <vector>

// Une position d'un sélecteur.
struct OptionSelecteur
{
    int valeur;            // l'indice du choix
    float angle;           // degrés ; 0 vers midi, sens horaire
    const char* libelle;   // UTF-8, non possédé ; nul pour une étiquette vide
};

// Sélecteur rotatif à pointeur. Agit au relâché dans le composant, en un geste complet ;
// n'affiche une nouvelle position que quand l'attache la renvoie.
class TolvaEditor::Selecteur : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    Selecteur (juce::RangedAudioParameter& parametre, const char* titre, std::vector<OptionSelecteur> options,
               std::function<void()> quandChange);
    ~Selecteur() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Le centre du sélecteur, dans les coordonnées du parent.
    void placer (juce::Point<float> centre);

    int valeur = 0;
    juce::String titre;
    std::vector<OptionSelecteur> options;   // triées par angle
    std::function<void()> quandChange;
    juce::ParameterAttachment attache;

private:
    JUCE_DECLARE_NON_COPYABLE (Selecteur)
};
