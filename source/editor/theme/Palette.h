#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Couleurs du thème : fond de la fenêtre, textes de l'en-tête, logo, ligne d'état et, en clair,
// infobulles et menus. La façade, elle, est peinte en couleurs fixes.
// Plusieurs entrées ne sont lues par rien ; elles restent pour garder le jeu complet.
struct Palette
{
    juce::Colour fond;
    juce::Colour surface;
    juce::Colour surfaceHaute;
    juce::Colour bordure;
    juce::Colour survol;
    juce::Colour texte;
    juce::Colour texteSecondaire;
    juce::Colour texteDiscret;
    juce::Colour vert;
    juce::Colour rouge;
    juce::Colour alerte;
    juce::Colour bleu;
    juce::Colour bleuVif;
    juce::Colour bleuProfond;
    juce::Colour blanc;
    juce::Colour voile;
    juce::Colour logo;
    juce::Colour accent;
    juce::Colour accentFonce;
};

const Palette& paletteSombre();
const Palette& paletteClaire();

// Une seule palette en vigueur pour tout le module, sombre au chargement : tous les éditeurs
// ouverts suivent le même réglage du système, ils peignent donc avec la même.
const Palette& paletteCourante();

// Passe un éditeur au thème sombre (vrai) ou clair : palette courante, jeu de couleurs de son
// propre look-and-feel, couleurs des infobulles et menus en clair, puis prévient ses enfants et
// le repeint. C'est le seul endroit qui change la palette courante.
void appliquerTheme (juce::Component& editeur, juce::LookAndFeel_V4& apparence, bool sombre);
