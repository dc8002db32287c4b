/*
 * Paints the empty front plate and caches it as an image. A seeded noise tile is built once and
 * reused as a tiled fill for the plate's grain. dessinerFacade clips to the plate with its four
 * slots cut out, then layers the gradients, grain, edge bevels and slot rims inside that clip. It
 * restores the clip before drawing the screws, engraved labels, emblem and logo, so those are
 * never cut by the slots. rendreFacade runs the same drawing at double scale for sharper
 * downscaled repaints.
 */
#include "editor/Facade.h"

#include "editor/Dessin.h"
#include "editor/Logo.h"
#include "editor/theme/Polices.h"

#include <cmath>

juce::Image creerTextureBruit()
{
    juce::Image image (juce::Image::ARGB, 160, 160, true, juce::NativeImageType());
    juce::Random hasard (11);

    for (int y = 0; y < 160; ++y)
    {
        for (int x = 0; x < 160; ++x)
        {
            const auto v = hasard.nextFloat();
            // |v − 0.5| spans 0 to 0.5, so the alpha fraction spans 0.012 to 0.032, about 3 to 8
            // out of 255. Values above 0.5 give white pixels and the rest give black.
            const auto fraction = std::abs (v - 0.5f) * 0.04f + 0.012f;
            image.setPixelAt (x, y, (v > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (fraction));
        }
    }

    return image;
}

const juce::Image& textureBruit()
{
    // A function-local static is initialised once, on the first call, so every later call returns
    // the same image.
    static const juce::Image texture = creerTextureBruit();
    return texture;
}

void dessinerFacade (juce::Graphics& g, int largeur, int hauteur)
{
    const juce::Rectangle<int> zone (0, 0, largeur, hauteur);
    const auto w = (float) largeur;
    const auto h = (float) hauteur;
    // The grid is 979 units wide, so u converts grid units into pixels along x. The slot sizes
    // scale with the width only.
    const auto u = w / 979.0f;

    // Fentes de fixation, bouts ronds.
    juce::Path fentes;
    for (auto [gx, gy] : { std::pair { 12.0f, 16.0f }, { 12.0f, 173.0f }, { 967.0f, 16.0f }, { 967.0f, 173.0f } })
    {
        const auto c = pointGrille (zone, gx, gy);
        // Each slot is 20 × 13 grid units. Its corner radius is half its height, which gives the
        // slot fully round ends.
        fentes.addRoundedRectangle (c.x - 10.0f * u, c.y - 6.5f * u, 20.0f * u, 13.0f * u, 6.5f * u);
    }

    // Pair-impair : les fentes sont des trous de la plaque ; tout ce qui suit jusqu'aux vis y est
    // découpé, biseaux des fentes compris.
    juce::Path plaque;
    plaque.addRoundedRectangle (0.0f, 0.0f, w, h, 2.5f);
    plaque.addPath (fentes);
    // The slots lie inside the plate's outline. The even-odd rule makes them holes, whereas
    // non-zero winding would fill them.
    plaque.setUsingNonZeroWinding (false);

    // The saved state is restored after the slot rims. This stops the screws and labels that
    // follow from being clipped by the holes.
    g.saveState();
    g.reduceClipRegion (plaque);

    g.setGradientFill (juce::ColourGradient (bleuFacade, 0.0f, 0.0f, juce::Colour (0xff19354e), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    // A faint radial highlight, centred above the top edge, fades out by 1.05 × w.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x13ffffff), 0.5f * w, -0.25f * h,
                                             juce::Colour (0x00ffffff), 1.05f * w, -0.25f * h, true));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setTiledImageFill (textureBruit(), 0, 0, 1.0f);
    g.fillRect (0.0f, 0.0f, w, h);

    // The one-pixel light lines on the top and left edges and the dark lines on the bottom and
    // right edges give a raised bevel.
    g.setColour (juce::Colour (0x38ffffff));
    g.fillRect (0.0f, 0.0f, w, 1.0f);
    g.setColour (juce::Colour (0x73000000));
    g.fillRect (0.0f, h - 1.5f, w, 1.5f);
    g.setColour (juce::Colour (0x14ffffff));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.setColour (juce::Colour (0x4c000000));
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);

    g.setColour (juce::Colour (0x8c000000));
    g.strokePath (fentes, juce::PathStrokeType (1.6f));
    g.setColour (juce::Colour (0x29ffffff));
    // A thin light stroke, shifted one pixel down, draws the lit lower lip of each slot under its
    // dark rim.
    g.strokePath (fentes, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.0f, 1.0f));

    g.restoreState();

    for (auto [gx, gy] : { std::pair { 62.0f, 42.0f }, { 62.0f, 146.0f }, { 912.0f, 42.0f }, { 912.0f, 146.0f } })
        dessinerVis (g, pointGrille (zone, gx, gy), 4.8f);

    // Le décalage de "BREVALD" compense l'espacement ajouté après la dernière lettre : 0,32 × 16 / 2.
    dessinerEtiquette (g, "BREVALD", pointGrille (zone, 72.0f, 68.0f), policeFutura (16.0f), texteFacade, 2.56f);
    dessinerEtiquette (g, "R2V", pointGrille (zone, 72.0f, 85.0f), policeEtiquette (12.5f, true), texteFacade, 0.0f);
    dessinerEtiquette (g, "OPTICAL TUBE COMPRESSOR", pointGrille (zone, 72.0f, 96.5f),
                       policeEtiquette (10.5f, false), texteFacade, 0.0f);

    const auto centreMarque = pointGrille (zone, 913.0f, 73.0f);
    dessinerMarque (g, juce::Rectangle<float> (17.0f * u, 17.0f * u).withCentre (centreMarque), 1.0f);

    // Centré sous l'emblème : la moitié de largeurLogo (10).
    const auto sousMarque = pointGrille (zone, 913.0f, 93.0f);
    // 14.733334 is largeurLogo (10) / 2, that is 10 / 750 × 2210 / 2. Shifting left by it centres
    // the logo under the emblem, because dessinerLogo anchors on the logo's left edge.
    dessinerLogo (g, { sousMarque.x - 14.733334f, sousMarque.y }, 10.0f, texteFacade, 1.0f);
}

juce::Image rendreFacade (int largeur, int hauteur)
{
    // The image is twice the panel's size, and the 2× transform lets dessinerFacade keep working
    // in panel pixels.
    juce::Image image (juce::Image::ARGB, 2 * largeur, 2 * hauteur, true, juce::NativeImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    dessinerFacade (g, largeur, hauteur);
    return image;
}
