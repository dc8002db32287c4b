#pragma once

#include "editor/TolvaEditor.h"

#include <functional>

// Le bouton AUTO de l'en-tête : ce que fait le contrôleur Auto, un voyant qui bat et, pendant
// l'écoute, une barre de progression. Un clic donne au contrôleur son étape suivante.
class TolvaEditor::BoutonAuto : public juce::Component,
                                public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (TolvaProcessor& p);
    ~BoutonAuto() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Relit le contrôleur ; vrai quand le bouton a demandé à être repeint.
    bool rafraichir();

    // Après chaque clic traité.
    std::function<void()> quandClic;
    TolvaProcessor& processeur;
    juce::String libelle;
    int etatAffiche = 0;
    float progressionAffichee = 0.0f;
    bool sourisDessus = false;

private:
    JUCE_DECLARE_NON_COPYABLE (BoutonAuto)
};
