#pragma once

#include <juce_graphics/juce_graphics.h>

// Polices de l'éditeur, construites à la demande à chaque peinture.

// La famille et le style demandés quand la famille est installée, sinon la police par défaut de
// même hauteur, grasse quand le style l'est.
juce::Font policeOuRemplacement (const juce::String& famille, const juce::String& style, float hauteur);

// Nom du fabricant gravé sur la façade : "Futura" "Medium", espacée de 0,32 em.
juce::Font policeFutura (float hauteur);

// Étiquettes des commandes et de la façade. Sans "Avenir Next Condensed", la police par défaut
// resserrée à 0,86 de sa largeur, grasse à la place de "Demi Bold".
juce::Font policeEtiquette (float hauteur, bool gras);

// Police par défaut ; styles juce::Font::bold (1) et juce::Font::italic (2).
juce::Font policeSysteme (float hauteur, int styles);

// Libellé du bouton Auto : police par défaut grasse, espacée.
juce::Font policePetitesCapitales (float hauteur);

// Réponse, établie une fois par processus, à « "Avenir Next Condensed" est-elle installée ? ».
bool avenirDisponible();

// Largeur d'un texte sur une ligne, espacement supplémentaire compris (celui qui suit la
// dernière lettre aussi) : l'avance que le dessin du texte utilise.
float largeurTexte (const juce::Font& police, const juce::String& texte);
