#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Contour du nom affiché "R2V", en unités du logo : x de 2 à 2212, y de −750 à 0 (ligne de base).
// Construit une fois par processus ; chaque dessin en transforme une copie.
const juce::Path& cheminsLogo();

// Largeur du logo pour une hauteur donnée : hauteur / 750 × 2210.
float largeurLogo (float hauteur);

// Le logo d'une couleur, son bord gauche sur x, son milieu vertical sur y.
void dessinerLogo (juce::Graphics&, juce::Point<float> ancre, float hauteur, juce::Colour couleur, float opacite);

// Le logo dans la couleur du thème en vigueur, opaque.
void dessinerLogoTheme (juce::Graphics&, juce::Point<float> ancre, float hauteur);

// Emblème du fabricant, chevron et point, ajusté au plus grand carré centré dans la zone.
juce::Path cheminMarque (juce::Rectangle<float> zone);

// L'emblème blanc sur sa tuile biseautée, avec ombre portée quand la force est positive.
void dessinerMarque (juce::Graphics&, juce::Rectangle<float> zone, float forceOmbre);

// Le nom du fabricant, très espacé, centré sur le point.
void dessinerSignature (juce::Graphics&, juce::Point<float> centre, float hauteur, juce::Colour couleur);
