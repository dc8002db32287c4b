/*
 * Holds two fixed palettes, dark and light, and a pointer to the current one, which paint code
 * reads through paletteCourante. The pointer starts on the dark palette. appliquerTheme moves it,
 * resets the shared LookAndFeel_V4 to the matching stock scheme and, in light mode only, overrides
 * tooltip and popup-menu colours from the palette. It then tells the editor's components to
 * refresh.
 */
#include "editor/theme/Palette.h"

namespace
{
    const Palette sombre {
        juce::Colour (0xff0a0a0a), juce::Colour (0xff141414), juce::Colour (0xff262626), juce::Colour (0xff333333),
        juce::Colour (0xff333333), juce::Colour (0xffe8e4dc), juce::Colour (0xffc8c4bc), juce::Colour (0x8ce8e4dc),
        juce::Colour (0xff22c55e), juce::Colour (0xffef4444), juce::Colour (0xfff59e0b), juce::Colour (0xff60a5fa),
        juce::Colour (0xff2563eb), juce::Colour (0xff1e40af), juce::Colour (0xffffffff), juce::Colour (0x1fffffff),
        juce::Colour (0xffffffff), juce::Colour (0xff60a5fa), juce::Colour (0xff1d4ed8)
    };

    const Palette claire {
        juce::Colour (0xfff4f3f8), juce::Colour (0xffffffff), juce::Colour (0xffdddbe6), juce::Colour (0xffd0cddc),
        juce::Colour (0xffeeedf4), juce::Colour (0xff17151f), juce::Colour (0xff4b485e), juce::Colour (0xff6d6a80),
        juce::Colour (0xff167a42), juce::Colour (0xffc93a45), juce::Colour (0xff94560a), juce::Colour (0xff2563eb),
        juce::Colour (0xff2563eb), juce::Colour (0xff1e40af), juce::Colour (0xffffffff), juce::Colour (0x1fffffff),
        juce::Colour (0xff0b1220), juce::Colour (0xff2563eb), juce::Colour (0xff1e3a8a)
    };

    // Fil des messages seulement : ni verrou ni atomique.
    const Palette* courante = &sombre;
}

const Palette& paletteSombre()   { return sombre; }
const Palette& paletteClaire()   { return claire; }
const Palette& paletteCourante() { return *courante; }

void appliquerTheme (juce::Component& editeur, juce::LookAndFeel_V4& apparence, bool estSombre)
{
    // This comes first because the light overrides below read the palette through courante.
    courante = estSombre ? &sombre : &claire;

    // Poser un jeu de couleurs réinitialise toutes les couleurs standard : rien d'un passage
    // en clair ne survit au retour en sombre.
    apparence.setColourScheme (estSombre ? juce::LookAndFeel_V4::getDarkColourScheme()
                                         : juce::LookAndFeel_V4::getLightColourScheme());

    // The dark theme keeps the stock dark scheme's tooltip and menu colours; only the light one is
    // overridden.
    if (! estSombre)
    {
        const auto& p = *courante;
        apparence.setColour (juce::TooltipWindow::backgroundColourId, p.surface);
        apparence.setColour (juce::TooltipWindow::textColourId, p.texte);
        apparence.setColour (juce::TooltipWindow::outlineColourId, p.bordure);
        apparence.setColour (juce::PopupMenu::backgroundColourId, p.surface);
        apparence.setColour (juce::PopupMenu::textColourId, p.texte);
        apparence.setColour (juce::PopupMenu::highlightedBackgroundColourId, p.survol);
        apparence.setColour (juce::PopupMenu::highlightedTextColourId, p.texte);
    }

    // This lets the editor's components pick up the new look-and-feel colours; the repaint then
    // redraws what reads paletteCourante directly.
    editeur.sendLookAndFeelChange();
    editeur.repaint();
}
