#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Trousse de dessin de la face avant. Fonctions libres, sans état : elles peignent dans le
// juce::Graphics reçu, dans ses coordonnées, et laissent sa couleur ou son remplissage changés.
// Angles en radians, dans le sens horaire à partir de midi.

// Couleurs fixes de la façade : elles ne suivent pas le thème.
inline const juce::Colour texteFacade { 0xffeef1f4 };
inline const juce::Colour bleuFacade { 0xff23455f };
inline const juce::Colour ambre { 0xfff59e0b };

// Grille de dessin de 979 x 189 unités étirée sur le rectangle, indépendamment en x et en y.
juce::Point<float> pointGrille (juce::Rectangle<int> zone, float gx, float gy);

// Point à l'angle a et au rayon r autour du centre : (cx + r sin a, cy − r cos a).
juce::Point<float> pointPolaire (juce::Point<float> centre, float angle, float rayon);

// Éclat d'une ligne de lumière selon son angle : la lumière vient d'en haut à gauche.
float eclairage (float angle);

// Octet d'alpha d'une fraction, bornée à 0..1, arrondie au plus proche.
juce::Colour avecAlpha (juce::Colour couleur, float fraction);

void dessinerOmbre (juce::Graphics&, juce::Point<float> centre, float rayon, float force);
void dessinerReflet (juce::Graphics&, juce::Point<float> centre, float largeur, float hauteur, float force);
void dessinerTrait (juce::Graphics&, juce::Point<float> depart, juce::Point<float> arrivee, float epaisseur);
void dessinerEtiquette (juce::Graphics&, const juce::String& texte, juce::Point<float> centre,
                        const juce::Font& police, juce::Colour couleur, float decalage);
void dessinerVis (juce::Graphics&, juce::Point<float> centre, float rayon);
void dessinerLevier (juce::Graphics&, juce::Point<float> centre, bool enHaut);
void dessinerVoyant (juce::Graphics&, juce::Point<float> centre, float rayon, juce::Colour couleur, float niveau);

// Corps des boutons : l'angle 0 pointe vers midi.
void dessinerBoutonCannele (juce::Graphics&, juce::Point<float> centre, float rayon, float angle);
void dessinerBoutonPointeur (juce::Graphics&, juce::Point<float> centre, float rayon, float angle);
void dessinerBoutonStrie (juce::Graphics&, juce::Point<float> centre, float rayon, float angle);
