/*
 * Draws the product logo, the maker's emblem on its tile and the maker's signature. The logo
 * outline is parsed once from path data in logo units. Each draw copies it, then scales and shifts
 * the copy to the requested anchor and height. The emblem is built in a 64-unit square, then
 * fitted to the largest centred square of the zone. dessinerMarque paints, in order, the layered
 * shadow, the bevelled tile, the dark face and its sheen, and finally the white emblem.
 */
#include "editor/Logo.h"

#include "editor/theme/Palette.h"
#include "editor/theme/Polices.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Trois lettres droites et grasses. Les contours intérieurs tournent à l'inverse des
    // extérieurs : la règle non nulle laisse l'œil du R ouvert.
    const char* const donneesLogo =
        // R : fût, panse, jambe ; puis l'œil
        "M 2 0 L 2 -750 L 430 -750 Q 690 -750 690 -525 Q 690 -375 560 -320 L 702 0 L 470 0 "
        "L 355 -290 L 212 -290 L 212 0 Z "
        "M 212 -460 L 400 -460 Q 480 -460 480 -525 Q 480 -590 400 -590 L 212 -590 Z "
        // 2 : crosse, diagonale, socle
        "M 757 -500 Q 757 -750 1107 -750 Q 1457 -750 1457 -520 Q 1457 -390 1290 -290 L 1050 -165 "
        "L 1457 -165 L 1457 0 L 757 0 L 757 -140 L 1130 -400 Q 1240 -460 1240 -530 "
        "Q 1240 -590 1107 -590 Q 974 -590 974 -500 Z "
        // V
        "M 1512 -750 L 1745 -750 L 1862 -230 L 1979 -750 L 2212 -750 L 1972 0 L 1752 0 Z";
}

const juce::Path& cheminsLogo()
{
    // Parsed on the first call only. Callers receive a reference to this shared path and must copy
    // it before transforming it.
    static const juce::Path contour = juce::Drawable::parseSVGPath (donneesLogo);
    return contour;
}

float largeurLogo (float hauteur)
{
    // The 2210 units are the outline's horizontal span, from x = 2 to x = 2212.
    return hauteur / 750.0f * 2210.0f;
}

void dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float hauteur, juce::Colour couleur, float opacite)
{
    const auto s = hauteur / 750.0f;
    auto copie = cheminsLogo();
    // x' = s·x + ancre.x − 2s, so x = 2 lands on ancre.x. y' = s·y + ancre.y + hauteur / 2 maps
    // −750 to ancre.y − hauteur / 2 and 0 to ancre.y + hauteur / 2.
    copie.applyTransform (juce::AffineTransform (s, 0.0f, ancre.x - 2.0f * s,
                                                 0.0f, s, ancre.y + hauteur / 2.0f));

    // The colour's own alpha is multiplied by the opacity. A negative opacity is treated as 0, and
    // the result is capped at 255.
    const auto alpha = std::min (255, juce::roundToInt ((float) couleur.getAlpha() * std::max (0.0f, opacite)));
    g.setColour (couleur.withAlpha ((juce::uint8) alpha));
    g.fillPath (copie);
}

void dessinerLogoTheme (juce::Graphics& g, juce::Point<float> ancre, float hauteur)
{
    dessinerLogo (g, ancre, hauteur, paletteCourante().logo, 1.0f);
}

juce::Path cheminMarque (juce::Rectangle<float> zone)
{
    juce::Path chevron;
    chevron.startNewSubPath (11.0f, 52.0f);
    chevron.lineTo (32.0f, 12.0f);
    chevron.lineTo (53.0f, 52.0f);

    juce::Path marque;
    // A 9-unit stroke with rounded caps and joins turns the open chevron into a filled outline.
    // The dot is then added as a separate ellipse.
    juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (marque, chevron);
    marque.addEllipse (26.5f, 35.5f, 11.0f, 11.0f);

    // Réduit à 0,74 du carré et centré : 8,32 unités de marge de chaque côté.
    const auto s = std::min (zone.getWidth(), zone.getHeight());
    const auto e = s / 64.0f;
    // 0.74 × 64 = 47.36 units, leaving (64 − 47.36) / 2 = 8.32 units on each side. Each unit is
    // scaled by e so that this margin centres the emblem in the square.
    marque.applyTransform (juce::AffineTransform (0.74f * e, 0.0f, zone.getX() + zone.getWidth() / 2.0f - s / 2.0f + 8.32f * e,
                                                  0.0f, 0.74f * e, zone.getY() + zone.getHeight() / 2.0f - s / 2.0f + 8.32f * e));
    return marque;
}

void dessinerMarque (juce::Graphics& g, juce::Rectangle<float> zone, float f)
{
    const auto s = std::min (zone.getWidth(), zone.getHeight());
    const auto sx = zone.getX() + zone.getWidth() / 2.0f - s / 2.0f;
    const auto sy = zone.getY() + zone.getHeight() / 2.0f - s / 2.0f;
    // The tile's corner radius is 14/64 of its side.
    const auto k = 14.0f * s / 64.0f;

    if (f > 0.0f)
    {
        // Trois couches qui se recouvrent adoucissent l'ombre, décalée vers le bas.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.13f * f) * 255.0f)));
        // Each layer is inflated by d and uses the same translucent black, so the overlaps get
        // darker towards the tile. The std::max calls keep the sizes from going negative.
        for (int n = 3; n >= 1; --n)
        {
            const auto d = 0.018f * s * (float) n;
            g.fillRoundedRectangle (sx - d, sy + 0.035f * s - d, std::max (0.0f, s + 2.0f * d),
                                    std::max (0.0f, s + 2.0f * d), k + d);
        }
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc6c9ce), sx, sy, juce::Colour (0xff3c3f44), sx, sy + s, false));
    g.fillRoundedRectangle (sx, sy, s, s, k);

    // The bevel is 4.5 % of the side, but never less than 0.7 pixels, so it stays visible on small
    // tiles.
    const auto m = std::max (0.045f * s, 0.7f);
    const juce::Rectangle<float> face (sx + m, sy + m, std::max (0.0f, s - 2.0f * m), std::max (0.0f, s - 2.0f * m));
    // The face's corner radius shrinks by the bevel width, so the face fits inside the tile, but
    // it never goes below 0.5.
    const auto coin = std::max (0.5f, k - m);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRoundedRectangle (face, coin);

    // A white sheen fades to transparent over the top 55 % of the face.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1affffff), sx + m, sy + m,
                                             juce::Colour (0x00ffffff), sx + m, sy + m + 0.55f * (s - 2.0f * m), false));
    g.fillRoundedRectangle (face, coin);

    g.setColour (juce::Colours::white);
    g.fillPath (cheminMarque ({ sx, sy, s, s }));
}

void dessinerSignature (juce::Graphics& g, juce::Point<float> centre, float h, juce::Colour couleur)
{
    g.setColour (couleur);
    g.setFont (policeOuRemplacement ("Futura", "Bold", h).withExtraKerningFactor (0.32f));
    // The text box is 12h wide and 1.6h tall, centred on the point. Text that does not fit is not
    // squashed, because the last argument is false.
    g.drawText ("BREVALD", juce::Rectangle<float> (centre.x - 6.0f * h, centre.y - 0.8f * h, 12.0f * h, 1.6f * h),
                juce::Justification::centred, false);
}
