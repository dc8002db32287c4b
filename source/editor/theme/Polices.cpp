#include "editor/theme/Polices.h"

namespace
{
    // Énumérer les polices coûte cher : une fois par processus ; une police installée ensuite
    // ne compte qu'au prochain chargement du module.
    const juce::StringArray& policesInstallees()
    {
        static const juce::StringArray noms = juce::Font::findAllTypefaceNames();
        return noms;
    }
}

bool avenirDisponible()
{
    static const bool disponible = policesInstallees().contains ("Avenir Next Condensed", false);
    return disponible;
}

juce::Font policeOuRemplacement (const juce::String& famille, const juce::String& style, float hauteur)
{
    if (policesInstallees().contains (famille, false))
        return juce::Font (famille, style, hauteur);

    // Sous Linux, JUCE 7 donne pour une famille absente une police vide dont l'ascendante vaut
    // toute la hauteur : les glyphes de secours tombent trop bas. On prend donc nous-mêmes la
    // police par défaut, avec ses vraies métriques.
    return juce::Font (hauteur, style.containsIgnoreCase ("Bold") ? juce::Font::bold : juce::Font::plain);
}

juce::Font policeFutura (float hauteur)
{
    return policeOuRemplacement ("Futura", "Medium", hauteur).withExtraKerningFactor (0.32f);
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
