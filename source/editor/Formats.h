#pragma once

#include <juce_core/juce_core.h>

// Textes affichés par la fenêtre : virgule décimale, espace avant l'unité.
// Les textes que l'hôte montre pour les paramètres sont ailleurs et gardent le point.

// Virgule fixe à n décimales (arrondi de la bibliothèque C), puis "." devient ",".
juce::String texteDecimal (double valeur, int decimales);

// Formateurs des sept boutons : la valeur en unités du paramètre, le texte montré au survol.
juce::String formatSeuil (double valeur);
juce::String formatRatio (double valeur);
juce::String formatAttaque (double valeur);
juce::String formatRelache (double valeur);
juce::String formatGain (double valeur);
juce::String formatMix (double valeur);
juce::String formatFiltre (double valeur);

// Infobulles des douze commandes, dans l'ordre où l'éditeur les pose.
juce::String infobulleSeuil();
juce::String infobulleRatio();
juce::String infobulleAttaque();
juce::String infobulleRelache();
juce::String infobulleGain();
juce::String infobulleMix();
juce::String infobulleFiltre();
juce::String infobulleMode();
juce::String infobulleVu();
juce::String infobulleCompression();
juce::String infobulleExterne();
juce::String infobulleAuto();
