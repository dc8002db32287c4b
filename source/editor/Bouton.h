#pragma once

#include "editor/CurseurSens.h"
#include "editor/TolvaEditor.h"

#include <functional>
#include <vector>

// Une étiquette de l'échelle d'un bouton, à la valeur du paramètre où elle se trouve.
struct Graduation
{
    double valeur;
    const char* libelle;   // UTF-8, non possédé ; nul pour une étiquette vide
};

// Géométrie et genre de corps d'un bouton ; copié dans chaque bouton.
struct StyleBouton
{
    int genre;                  // 0 cannelé, 1 à pointeur, 2 strié
    float taille;
    float rayonPoints;
    float rayonEtiquettes;
    int nombrePoints;           // 0 : pas d'anneau
    float demiAngle;            // radians ; 0 vers midi, sens horaire
    float centreX;              // le composant fait deux fois cette largeur
    float centreY;
    float basSousCentre;
    float decalageTitre;
    float taillePoliceEchelle;
    bool titreGras;
};

extern const StyleBouton styleGrand;
extern const StyleBouton stylePetit;
extern const StyleBouton styleFleche;

// Un bouton rotatif de la face avant. Il peint son anneau, son échelle, son titre et son corps ;
// le curseur intérieur, invisible, prend la souris et parle au paramètre.
class TolvaEditor::Bouton : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    Bouton (juce::AudioProcessorValueTreeState& etat, const juce::String& identifiant, const char* titre,
            std::vector<Graduation> graduations, StyleBouton style, bool inverse,
            std::function<juce::String (double)> format);
    ~Bouton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // L'infobulle passe au curseur : la fenêtre d'infobulles interroge le composant sous la souris,
    // et c'est toujours lui.
    void setTooltip (const juce::String& texte) override;

    // Le centre du bouton, dans les coordonnées du parent.
    void placer (juce::Point<float> centre);
    void activer (bool oui);

    CurseurSens curseur;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attache;
    juce::String titre;
    std::vector<Graduation> graduations;
    StyleBouton style;
    bool actif = true;
    std::function<juce::String (double)> format;

private:
    JUCE_DECLARE_NON_COPYABLE (Bouton)
};
