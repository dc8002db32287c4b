/*
 * Draws the front panel's VU meter and pilot lamp, and advances their ballistics on each timer
 * tick. fractionVu, angleFraction and angleVu turn a dB VU reading into an amplitude fraction and
 * then into an angle, so the scale line, red zone, ticks, percent dots and needle all share one
 * law. mettreAJourMesures eases aiguilleVu and niveauLampe toward the processor's atomics and
 * marks the areas to repaint. dessinerVu and dessinerLampe read only those eased members, so the
 * drawings move only after a measurement update.
 */
#include "editor/VuMetre.h"

#include "editor/Dessin.h"
#include "editor/Inverseur.h"
#include "editor/Logo.h"
#include "editor/Selecteur.h"
#include "editor/TolvaEditor.h"
#include "editor/theme/Polices.h"
#include "processor/TolvaProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Ink for the scale line, ticks and figures; the signature uses the same colour at partial
    // alpha.
    const juce::Colour encre { 0xff221a10 };

    // Demi-course de l'échelle : le rayon vaut 1,22 fois la largeur du cadran, la corde 0,8 fois.
    const float demiCourse = std::asin (0.4f / 1.22f);
    // fractionVu(−20) = 0.1 / 1.4125 ≈ 0.0708, the amplitude at the left end of the scale; it
    // relies on no other static of this file.
    const float fractionMin = fractionVu (-20.0f);

    // A rectangle of the given size centred on a point, with negative sizes clamped to zero.
    juce::Rectangle<float> boite (juce::Point<float> centre, float largeur, float hauteur)
    {
        return juce::Rectangle<float> (std::max (0.0f, largeur), std::max (0.0f, hauteur)).withCentre (centre);
    }

    void texteCentre (juce::Graphics& g, const juce::String& texte, juce::Rectangle<float> zone)
    {
        g.drawText (texte, zone, juce::Justification::centred, false);
    }

    // Strokes an arc about the pivot from angle de to angle a (radians, clockwise from 12 o'clock,
    // as addCentredArc takes them); butt ends let the scale line and the red zone meet edge to
    // edge at 0 VU.
    void arcVu (juce::Graphics& g, juce::Point<float> pivot, float rayon, float de, float a, float epaisseur)
    {
        juce::Path arc;
        arc.addCentredArc (pivot.x, pivot.y, rayon, rayon, 0.0f, de, a, true);
        g.strokePath (arc, juce::PathStrokeType (epaisseur, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

// Divides by 1.4125 ≈ 10^(3/20), so +3 VU gives 1, 0 VU about 0.708 and −20 VU about 0.0708.
float fractionVu (float lecture)
{
    return std::pow (10.0f, lecture / 20.0f) / 1.4125f;
}

// Maps fractionMin to −demiCourse and 1 to +demiCourse, linearly in amplitude. Worked at 0 VU:
// (0.708 − 0.0708) / 0.929 ≈ 0.686, doubled minus one is 0.371, times 0.334 ≈ +0.124 rad, just
// right of vertical. Fractions outside [fractionMin, 1] land beyond the scale ends.
float angleFraction (float fraction)
{
    return 2.0f * demiCourse * (fraction - fractionMin) / (1.0f - fractionMin) - demiCourse;
}

float angleVu (float lecture)
{
    return angleFraction (fractionVu (lecture));
}

void TolvaEditor::mettreAJourMesures()
{
    const auto maintenant = juce::Time::getMillisecondCounterHiRes();
    // Un trou du minuteur (fenêtre cachée, hôte occupé) ne fait pas sauter l'aiguille d'un coup.
    const auto dt = juce::jlimit (0.0, 0.2, (maintenant - derniereMesureMs) / 1000.0);
    derniereMesureMs = maintenant;

    const auto& c = processeur.compresseur;
    // En sortie, 0 VU vaut −18 dBFS ; en compression, l'aiguille part de 0 VU vers la gauche.
    const auto cible = juce::jlimit (-24.0f, 6.0f, selecteurVu != nullptr && selecteurVu->valeur != 0
                                                       ? c.niveauSortie.load() + 18.0f
                                                       : -c.reductionGain.load());
    // First-order easing with a 0.3 s time constant: at the 33 ms tick the needle covers about 11
    // % of the remaining gap, and with dt capped at 0.2 s it never covers more than two thirds.
    // The lamp uses 0.4 s, so at most half.
    aiguilleVu += (cible - aiguilleVu) * (float) std::min (dt / 0.3, 1.0);
    niveauLampe += (c.mesureLampe.load() - niveauLampe) * (float) std::min (dt / 0.4, 1.0);

    // 8 pixels autour du cadran pour son ombre ; la ligne d'état montre la réduction, et le voyant
    // du levier EXT/INT suit l'entrée sidechain.
    repaint (zoneVu.getX() - 8, zoneVu.getY() - 8, std::max (0, zoneVu.getWidth() + 16),
             std::max (0, zoneVu.getHeight() + 16));
    repaint (zoneLampe);
    repaint (zoneStatut);
    if (inverseurExterne != nullptr)
        inverseurExterne->repaint();
}

void TolvaEditor::dessinerVu (juce::Graphics& g, juce::Rectangle<float> zone) const
{
    const auto x = zone.getX(), y = zone.getY(), w = zone.getWidth(), h = zone.getHeight();

    // The dial is inset 4.5 % of the width and 8.5 % of the height on each side.
    const auto fx = x + 0.045f * w, fy = y + 0.085f * h, fw = 0.91f * w, fh = 0.83f * h;

    // Boîtier : ombre, corps, filet de lumière. Le cadre noir du cadran, opaque, en recouvre tout
    // l'intérieur : à chaque tic, inutile d'y peindre ombre et dégradé.
    g.saveState();
    // The integer container can include pixels the black frame covers only in part; shrinking it
    // by one leaves those edge pixels to the case paint, so no gap shows round the frame.
    g.excludeClipRegion (juce::Rectangle<float> (fx - 1.5f, fy - 1.5f, fw + 3.0f, fh + 3.0f).getSmallestIntegerContainer()
                             .reduced (1));
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (x - 1.5f, y + 0.5f, w + 3.0f, h + 3.0f, 4.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2c2e), 0.0f, y, juce::Colour (0xff060606), 0.0f, y + h, false));
    g.fillRoundedRectangle (zone, 3.5f);
    g.setColour (juce::Colour (0x1affffff));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 3.5f, 1.0f);
    g.restoreState();

    // Cadran rétroéclairé, ambre chaud.
    g.setColour (juce::Colours::black);
    // Drawn after restoreState, this frame fills the area excluded from the case paint.
    g.fillRect (fx - 1.5f, fy - 1.5f, fw + 3.0f, fh + 3.0f);
    const juce::Point<float> foyer (fx + 0.48f * fw, fy + 0.62f * fh);
    // Radial gradient (last argument true) of radius 0.66 fw around the focus, passing the middle
    // amber at half radius.
    juce::ColourGradient fond (juce::Colour (0xffffd667), foyer.x, foyer.y,
                               juce::Colour (0xffd47b14), foyer.x + 0.66f * fw, foyer.y, true);
    fond.addColour (0.5, juce::Colour (0xfff6ad33));
    g.setGradientFill (fond);
    g.fillRect (fx, fy, std::max (0.0f, fw), std::max (0.0f, fh));

    g.saveState();
    // From here to the final restoreState, everything is clipped to the dial; the arc, figures and
    // needle all reach beyond it.
    g.reduceClipRegion (juce::roundToInt (fx), juce::roundToInt (fy), juce::roundToInt (fw), juce::roundToInt (fh));

    // Le pivot est sous le cadran : le haut de l'arc tombe à 0,42 de sa hauteur.
    const auto rayon = 1.22f * fw;
    // With the pivot one radius below the arc's top and a chord of 0.8 fw centred at 0.48 fw, the
    // scale runs from 0.08 fw to 0.88 fw across the dial.
    const juce::Point<float> pivot (fx + 0.48f * fw, fy + 0.42f * fh + rayon);
    const auto point = [&] (float angle, float r) { return pointPolaire (pivot, angle, r); };

    g.setColour (encre);
    arcVu (g, pivot, rayon, -demiCourse, angleVu (0.0f), 1.1f);
    // Le bord extérieur de la zone rouge rejoint l'arc de l'échelle.
    g.setColour (juce::Colour (0xffb4321c));
    // The end fraction is exactly 1, so the red zone runs from 0 VU to +demiCourse, the +3 VU end.
    arcVu (g, pivot, rayon - 0.035f * fh, angleVu (0.0f), angleFraction (std::pow (10.0f, 0.15f) / 1.4125f), 0.07f * fh);

    // Repères ; les nombres sans signe, le − et le + n'apparaissent qu'aux deux bouts.
    const auto policeNombres = policeSysteme (0.15f * fh, juce::Font::plain);
    for (const int v : { -20, -10, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3 })
    {
        // −6 and −4 get shorter, thinner ticks and no figure; the others show their absolute
        // value, since the signs are drawn separately at the ends.
        const bool mineur = v == -6 || v == -4;
        const auto angle = angleVu ((float) v);
        g.setColour (encre);
        // Ticks grow outward from the arc, and figures sit further out at rayon + 0.21 fh, above
        // the scale.
        g.drawLine ({ point (angle, rayon), point (angle, rayon + (mineur ? 0.07f : 0.11f) * fh) }, mineur ? 1.0f : 1.3f);
        if (! mineur)
        {
            g.setFont (policeNombres);
            texteCentre (g, juce::String (std::abs (v)), boite (point (angle, rayon + 0.21f * fh), 0.3f * fh, 0.17f * fh));
        }
    }

    g.setFont (policeSysteme (0.24f * fh, juce::Font::plain));
    texteCentre (g, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")), { fx + 0.1f * fw - 0.15f * fh, fy, 0.3f * fh, 0.26f * fh });
    texteCentre (g, "+", { fx + 0.88f * fw - 0.15f * fh, fy, 0.3f * fh, 0.26f * fh });

    // Échelle en pour cent : 100 % sur 0 VU, 10 % sur −20 VU.
    const auto policePourCent = policeSysteme (0.085f * fh, juce::Font::plain);
    for (int p = 0; p <= 100; p += 10)
    {
        // Percent p scales the 0 VU amplitude: 100 % gives 0 VU, 10 % gives 0.0708 (−20 VU), and 0
        // % gives fraction 0, about −0.385 rad, a dot just past the left end.
        const auto angle = angleFraction ((float) p / 100.0f * fractionVu (0.0f));
        g.setColour (encre);
        // Dots lie inside the arc and their labels further in, so this scale reads below the dB
        // one.
        g.fillEllipse (boite (point (angle, rayon - 0.11f * fh), 0.035f * fh, 0.035f * fh));
        if (p % 20 == 0)
        {
            g.setFont (policePourCent);
            texteCentre (g, juce::String (p), boite (point (angle, rayon - 0.2f * fh), 0.3f * fh, 0.1f * fh));
        }
    }

    g.setFont (policeSysteme (0.21f * fh, juce::Font::plain));
    texteCentre (g, "VU", boite ({ fx + 0.87f * fw, fy + 0.8f * fh }, 0.2f * fw, 0.24f * fh));
    dessinerSignature (g, { fx + 0.27f * fw, fy + 0.89f * fh }, 0.1f * fh, juce::Colour (0xcc221a10));

    // L'aiguille et son ombre ; seule sa part dans le cadran se voit.
    const auto pointe = point (angleVu (aiguilleVu), rayon + 0.17f * fh);
    g.setColour (juce::Colour (0x29000000));
    // A shadow offset 2 px right and 1 px down, drawn first so the needle covers it.
    g.drawLine (pivot.x + 2.0f, pivot.y + 1.0f, pointe.x + 2.0f, pointe.y + 1.0f, 1.6f);
    g.setColour (juce::Colour (0xff120e0a));
    g.drawLine ({ pivot, pointe }, 1.4f);

    // Ombres du haut et des côtés, reflet de la vitre.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80000000), 0.0f, fy, juce::Colour (0x00000000), 0.0f, fy + 0.18f * fh, false));
    // Top and side darkening are painted over the needle, so they shade it too.
    g.fillRect (fx, fy, std::max (0.0f, fw), std::max (0.0f, 0.18f * fh));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x4c000000), fx, 0.0f, juce::Colour (0x00000000), fx + 0.05f * fw, 0.0f, false));
    g.fillRect (fx, fy, std::max (0.0f, 0.05f * fw), std::max (0.0f, fh));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x4c000000), fx + fw, 0.0f, juce::Colour (0x00000000), fx + 0.95f * fw, 0.0f, false));
    g.fillRect (fx + 0.95f * fw, fy, std::max (0.0f, 0.05f * fw), std::max (0.0f, fh));

    // The glass reflection: a quadrilateral from the left edge, 42 % across at the top and 22 % at
    // the bottom.
    juce::Path vitre;
    vitre.startNewSubPath (fx, fy);
    vitre.lineTo (fx + 0.42f * fw, fy);
    vitre.lineTo (fx + 0.22f * fw, fy + fh);
    vitre.lineTo (fx, fy + fh);
    vitre.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x21ffffff), fx, fy, juce::Colour (0x00ffffff), fx + 0.3f * fw, fy + 0.4f * fh, false));
    g.fillPath (vitre);

    g.restoreState();
}

void TolvaEditor::dessinerLampe (juce::Graphics& g, juce::Rectangle<float> zone) const
{
    const auto c = zone.getCentre();
    // Froide, la lampe luit encore : 40 % du chemin vers ses couleurs chaudes.
    const auto k = juce::jlimit (0.0f, 1.0f, 0.6f * niveauLampe + 0.4f);
    const auto disque = [&] (float diametre) { g.fillEllipse (boite (c, diametre, diametre)); };

    // The glow's alpha k × 0.34 fades to nothing at 27 px, the radius of the 54 px disc, which
    // fits inside the 56 px zoneLampe.
    g.setGradientFill (juce::ColourGradient (avecAlpha (juce::Colour (0xffff3b1f), k * 0.34f), c.x, c.y,
                                             juce::Colour (0x00ff3b1f), c.x + 27.0f, c.y, true));
    disque (54.0f);

    // Layers run back to front, each covering the middle of the one before: glow, shadow, 26 px
    // bezel, 21 px ring, 19.4 px black rim, 17 px glass.
    dessinerOmbre (g, c, 13.0f, 0.5f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff7f8f9), c.x - 7.8f, c.y - 11.7f,
                                             juce::Colour (0xff4d535a), c.x + 6.5f, c.y + 13.0f, false));
    disque (26.0f);
    g.setColour (juce::Colour (0x80000000));
    g.drawEllipse (boite (c, 26.0f, 26.0f), 1.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff60666e), c.x - 6.5f, c.y - 9.1f,
                                             juce::Colour (0xffe9ecef), c.x + 6.5f, c.y + 9.1f, false));
    disque (21.0f);
    g.setColour (juce::Colours::black);
    disque (19.4f);

    // Each glass colour moves from its cold tone toward its hot tone by k.
    const auto interieur = juce::Colour (0xff6e130c).interpolatedWith (juce::Colour (0xffffb35c), k);
    const auto exterieur = juce::Colour (0xff2c0504).interpolatedWith (juce::Colour (0xffd1261a), k);
    const auto milieu = juce::Colour (0xff4a0a07).interpolatedWith (juce::Colour (0xfff04a24), k);
    juce::ColourGradient verre (interieur, c.x - 1.0f, c.y - 1.0f, exterieur, c.x + 8.5f, c.y, true);
    verre.addColour (0.55, milieu);
    g.setGradientFill (verre);
    disque (17.0f);

    for (int i = 0; i < 8; ++i)
    {
        // Eight rays 45° apart (2π × 0.125); their alpha follows cos(φ + 0.55), from 0.06 to 0.18,
        // so one side looks lit. They run from 2.975 to 8.075 px, inside the 8.5 px glass radius.
        const auto phi = (float) i * 6.2831855f * 0.125f;
        g.setColour (avecAlpha (juce::Colours::white, (0.5f * std::cos (phi + 0.55f) + 0.5f) * 0.12f + 0.06f));
        dessinerTrait (g, pointPolaire (c, phi, 2.975f), pointPolaire (c, phi, 8.075f), 0.7f);
    }

    g.setColour (juce::Colour (0xb2ffffff));
    // A fixed highlight at the upper left of the glass, the same at every lamp level.
    g.fillEllipse (c.x - 5.95f, c.y - 5.7375f, 5.95f, 3.825f);
}
