// Planches PNG de la trousse de dessin : la façade, les corps de boutons, le levier, les voyants,
// le logo et l'emblème.

#include "editor/Dessin.h"
#include "editor/Facade.h"
#include "editor/Logo.h"
#include "Planches.h"

#include <gtest/gtest.h>

using essai::ecrire;
using essai::planche;

// The DISABLED_ prefix keeps this out of normal runs. It checks no pixels; the only assertions are
// that each PNG opens and writes.
TEST (Planches, DISABLED_Ecrire)
{
    const auto facade = rendreFacade (1148, 222);
    ecrire (facade, "facade.png");
    // Les deux bouts de la plaque, à la résolution de l'image : fentes, vis, gravures, emblème.
    ecrire (facade.getClippedImage ({ 0, 0, 440, 444 }), "facade-gauche.png");
    // The crop at x 1856, 440 wide, ends at 2296, which is twice 1148. The crop height of 444 is
    // likewise twice 222, so rendreFacade yields a double-size image.
    ecrire (facade.getClippedImage ({ 1856, 0, 440, 444 }), "facade-droite.png");

    // La façade réduite comme l'éditeur la peint, avec les corps de boutons à leur place.
    ecrire (planche (1148, 222, 1.0f, [] (juce::Graphics& g)
    {
        // High-quality resampling is needed because the double-size facade is drawn into a 1148 by
        // 222 rectangle.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (rendreFacade (1148, 222), juce::Rectangle<float> (0.0f, 0.0f, 1148.0f, 222.0f),
                     juce::RectanglePlacement::stretchToFit);
        const juce::Rectangle<int> zone (0, 0, 1148, 222);
        // Grid coordinates are mapped by pointGrille into the zone. Five fluted knobs share size
        // 30 and angle -0.6.
        for (auto [gx, gy] : { std::pair { 205.0f, 47.0f }, { 345.0f, 47.0f }, { 490.0f, 47.0f },
                               { 205.0f, 136.0f }, { 345.0f, 136.0f } })
            dessinerBoutonCannele (g, pointGrille (zone, gx, gy), 30.0f, -0.6f);
        dessinerBoutonPointeur (g, pointGrille (zone, 603.0f, 47.0f), 18.5f, 0.0f);
        // The pointer knobs at 0.838 and -0.838 show mirrored positions side by side.
        dessinerBoutonPointeur (g, pointGrille (zone, 490.0f, 136.0f), 18.5f, 0.838f);
        dessinerBoutonPointeur (g, pointGrille (zone, 603.0f, 136.0f), 18.5f, -0.838f);
        dessinerBoutonStrie (g, pointGrille (zone, 718.0f, 150.0f), 14.0f, 2.356f);
        dessinerLevier (g, pointGrille (zone, 122.0f, 147.0f), true);
        dessinerLevier (g, pointGrille (zone, 870.0f, 156.0f), false);
    }), "apercu.png");

    // The same three angles serve each knob type, so the three PNGs can be compared knob for knob.
    const float angles[] = { -2.356f, 0.0f, 1.2f };
    // A 240 by 80 plate at scale 3 gives a 720 by 240 PNG, with knob centres at x 40, 120 and 200.
    ecrire (planche (240, 80, 3.0f, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < 3; ++i)
            dessinerBoutonCannele (g, { 40.0f + 80.0f * (float) i, 40.0f }, 30.0f, angles[i]);
    }), "bouton-cannele.png");
    ecrire (planche (240, 80, 3.0f, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < 3; ++i)
            dessinerBoutonPointeur (g, { 40.0f + 80.0f * (float) i, 40.0f }, 18.5f, angles[i]);
    }), "bouton-pointeur.png");
    ecrire (planche (120, 40, 5.0f, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < 3; ++i)
            dessinerBoutonStrie (g, { 20.0f + 40.0f * (float) i, 20.0f }, 14.0f, angles[i]);
    }), "bouton-strie.png");

    ecrire (planche (100, 60, 4.0f, [] (juce::Graphics& g)
    {
        // The facade blue background shows the lever edges as they appear on the plate, in both of
        // its states.
        g.fillAll (bleuFacade);
        dessinerLevier (g, { 28.0f, 30.0f }, true);
        dessinerLevier (g, { 72.0f, 30.0f }, false);
    }), "levier.png");

    ecrire (planche (160, 40, 5.0f, [] (juce::Graphics& g)
    {
        g.fillAll (bleuFacade);
        // The levels include 0 and 0.05 to show a voyant off and barely lit. Each level is drawn
        // in two sizes and colours.
        const float niveaux[] = { 0.0f, 0.05f, 0.5f, 1.0f };
        for (int i = 0; i < 4; ++i)
        {
            dessinerVoyant (g, { 20.0f + 40.0f * (float) i, 12.0f }, 2.4f, juce::Colour (0xff34d399), niveaux[i]);
            dessinerVoyant (g, { 20.0f + 40.0f * (float) i, 28.0f }, 5.0f, juce::Colour (0xffffa53a), niveaux[i]);
        }
    }), "voyants.png");

    ecrire (planche (160, 60, 4.0f, [] (juce::Graphics& g)
    {
        dessinerLogo (g, { 10.0f, 15.0f }, 15.0f, juce::Colours::white, 1.0f);
        // The logo is drawn at heights 15 and 10, in white and in the facade text colour, with the
        // signature below.
        dessinerLogo (g, { 70.0f, 15.0f }, 10.0f, texteFacade, 1.0f);
        dessinerSignature (g, { 80.0f, 42.0f }, 10.0f, juce::Colour (0xffeef1f4));
    }), "logo.png");
    ecrire (planche (128, 64, 4.0f, [] (juce::Graphics& g)
    {
        g.fillAll (bleuFacade);
        dessinerMarque (g, { 8.0f, 8.0f, 48.0f, 48.0f }, 1.0f);
        // The wide zone checks that the tile stays centred, and that a force of 0 draws no shadow,
        // next to the square zone at force 1.
        dessinerMarque (g, { 64.0f, 4.0f, 60.0f, 40.0f }, 0.0f);
    }), "marque.png");
}
