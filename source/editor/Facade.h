#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Grain de la plaque : 160 x 160 pixels ARGB tirés d'un juce::Random de graine 11, blanc ou noir
// à peine visible (alpha 3 à 8). Identique d'une exécution à l'autre.
juce::Image creerTextureBruit();

// La texture, construite une fois par processus au premier appel.
const juce::Image& textureBruit();

// Dessine la plaque vide (fentes, grain, biseaux, vis, gravures, emblème, logo) sur le
// rectangle (0, 0, largeur, hauteur), en pixels du panneau.
void dessinerFacade (juce::Graphics&, int largeur, int hauteur);

// La plaque rendue au double de la taille du panneau, pour être dessinée réduite de moitié
// à chaque peinture : c'est l'image que l'éditeur garde en cache.
juce::Image rendreFacade (int largeur, int hauteur);
