#include "editor/theme/Polices.h"

bool avenirDisponible()
{
    // Énumérer les polices coûte cher : une fois par processus ; une police installée ensuite
    // ne compte qu'au prochain chargement du module.
    static const bool disponible = juce::Font::findAllTypefaceNames().contains ("Avenir Next Condensed", false);
    return disponible;
}

juce::Font policeFutura (float hauteur)
{
    return juce::Font ("Futura", "Medium", hauteur).withExtraKerningFactor (0.32f);
}

juce::Font policeEtiquette (float hauteur, bool gras)
{
    if (avenirDisponible())
        return juce::Font ("Avenir Next Condensed", gras ? "Demi Bold" : "Medium", hauteur);

    juce::Font police (hauteur, gras ? juce::Font::bold : juce::Font::plain);
    police.setHorizontalScale (0.86f);
    return police;
}

juce::Font policeSysteme (float hauteur, int styles)
{
    return juce::Font (hauteur, styles);
}

juce::Font policePetitesCapitales (float hauteur)
{
    return policeSysteme (hauteur, juce::Font::bold).withExtraKerningFactor (0.14f);
}

float largeurTexte (const juce::Font& police, const juce::String& texte)
{
    return police.getStringWidthFloat (texte);
}
