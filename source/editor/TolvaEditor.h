#pragma once

#include "editor/theme/Suivi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TolvaProcessor;

// La fenêtre du plug-in : une face avant de 1180 x 364 pixels, jamais redimensionnable.
// Elle ne change le processeur que par ses commandes (attaches de paramètres) et par le bouton AUTO.
// Tout ici tourne sur le fil des messages.
class TolvaEditor : public juce::AudioProcessorEditor,
                    public juce::Timer
{
public:
    // Les commandes de la face avant, chacune dans son fichier (Bouton.h, Selecteur.h, Inverseur.h,
    // BoutonAuto.h).
    class Bouton;
    class Selecteur;
    class Inverseur;
    class BoutonAuto;

    static constexpr int largeurFenetre = 1180, hauteurFenetre = 364;

    explicit TolvaEditor (TolvaProcessor& p);
    ~TolvaEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // ATTACK et RELEASE ne servent qu'en Manual et Fixed-Manual.
    void synchroniserMode();
    static float largeurSousTitre();
    // La ligne d'état sous le panneau : réduction, retard ajouté et, sur EXT, l'entrée sidechain.
    juce::String texteStatut() const;

    void appliquerTheme (bool sombre);
    void rendreFacade();

    // Balistique de l'aiguille et de la lampe, puis les zones à repeindre.
    void mettreAJourMesures();
    void dessinerVu (juce::Graphics&, juce::Rectangle<float> zone) const;
    void dessinerLampe (juce::Graphics&, juce::Rectangle<float> zone) const;

    TolvaProcessor& processeur;

    std::unique_ptr<Bouton> boutonSeuil, boutonRatio, boutonAttaque, boutonRelache, boutonGain, boutonMix, boutonFiltre;
    std::unique_ptr<Selecteur> selecteurMode, selecteurVu;
    std::unique_ptr<Inverseur> inverseurCompression, inverseurExterne;
    std::unique_ptr<BoutonAuto> boutonAuto;

    juce::String messageEntete;
    juce::LookAndFeel_V4 apparence;
    juce::TooltipWindow infobulles { this, 500 };

    double derniereMesureMs = 0.0;
    // En dB VU, entre −24 et +6.
    float aiguilleVu = 0.0f;
    float niveauLampe = 0.0f;

    juce::Rectangle<int> zoneEntete, zonePanneau, zoneVu, zoneLampe, zoneStatut, zoneMessage;
    // Au double de la taille du panneau ; nulle avant la première disposition.
    juce::Image facade;
    brevald::theme::Suivi suivi;
    int compteurTicks = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaEditor)
};
