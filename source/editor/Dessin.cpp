/*
 * Drawing helpers for the front panel. They convert grid and polar coordinates, with angle 0 at
 * noon and angles growing clockwise, and paint the layered pieces: drop shadows, reflections,
 * screws, a toggle lever, an indicator lamp and three knob bodies. Every painter sets its own
 * colour or gradient before filling, so it leaves the Graphics fill changed for the caller. Each
 * knob painter takes a centre, a radius r and an angle a, and paints back to front: shadow, body,
 * details that rotate with a, fixed highlights, then the pointer line. All sizes are expressed as
 * fractions of r, so one routine serves every knob scale.
 */
#include "editor/Dessin.h"

#include "editor/theme/Polices.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // A filled circle centred on c; this and the other local helpers spare the painters the
    // top-left corner arithmetic.
    void disque (juce::Graphics& g, juce::Point<float> c, float rayon)
    {
        g.fillEllipse (c.x - rayon, c.y - rayon, 2.0f * rayon, 2.0f * rayon);
    }

    void cercle (juce::Graphics& g, juce::Point<float> c, float rayon, float epaisseur)
    {
        g.drawEllipse (c.x - rayon, c.y - rayon, 2.0f * rayon, 2.0f * rayon, epaisseur);
    }

    // addCentredArc measures angles clockwise from twelve o'clock, matching pointPolaire. The
    // stroke runs from de to a.
    void arc (juce::Graphics& g, juce::Point<float> c, float rayon, float de, float a, float epaisseur)
    {
        juce::Path p;
        p.addCentredArc (c.x, c.y, rayon, rayon, 0.0f, de, a, true);
        g.strokePath (p, juce::PathStrokeType (epaisseur));
    }

    void degrade (juce::Graphics& g, juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2)
    {
        g.setGradientFill (juce::ColourGradient (c1, x1, y1, c2, x2, y2, false));
    }
}

// This maps a point of a 979 × 189 grid proportionally into zone. For example, gx = 979 lands on
// the zone's right edge, and gy = 94.5 on its vertical middle.
juce::Point<float> pointGrille (juce::Rectangle<int> zone, float gx, float gy)
{
    return { (float) zone.getWidth() * gx / 979.0f + (float) zone.getX(),
             (float) zone.getHeight() * gy / 189.0f + (float) zone.getY() };
}

// Angle 0 points up and π/2 points right, the same convention as StyleBouton::demiAngle.
juce::Point<float> pointPolaire (juce::Point<float> c, float angle, float rayon)
{
    return { c.x + rayon * std::sin (angle), c.y - rayon * std::cos (angle) };
}

float eclairage (float angle)
{
    // The result lies between 0 and 1. It peaks at angle −0.55 rad, just left of noon, and falls
    // to 0 opposite, so the lit side is up and to the left.
    return 0.5f + 0.5f * std::cos (angle + 0.55f);
}

juce::Colour avecAlpha (juce::Colour couleur, float fraction)
{
    // This replaces the alpha instead of multiplying it. The fraction is clamped first, so 0.5
    // gives 128 and 1.3 gives 255.
    return couleur.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, fraction) * 255.0f));
}

void dessinerOmbre (juce::Graphics& g, juce::Point<float> c, float r, float f)
{
    // The shadow centre moves down-right by (0.1r, 0.24r). The radial fade runs from alpha f at
    // the centre, through 0.8f at 66 %, to transparent at 1.42r.
    const juce::Point<float> o (c.x + 0.1f * r, c.y + 0.24f * r);
    juce::ColourGradient gr (avecAlpha (juce::Colours::black, f), o.x, o.y,
                             juce::Colour (0x00000000), o.x + 1.42f * r, o.y, true);
    gr.addColour (0.66, avecAlpha (juce::Colours::black, 0.8f * f));
    g.setGradientFill (gr);
    disque (g, o, 1.42f * r);
}

void dessinerReflet (juce::Graphics& g, juce::Point<float> c, float largeur, float hauteur, float f)
{
    // A radial fade from white at alpha f to transparent at half the width, filling an ellipse of
    // the given size centred on c.
    g.setGradientFill (juce::ColourGradient (avecAlpha (juce::Colours::white, f), c.x, c.y,
                                             juce::Colour (0x00ffffff), c.x + largeur / 2.0f, c.y, true));
    g.fillEllipse (c.x - largeur / 2.0f, c.y - hauteur / 2.0f, largeur, hauteur);
}

void dessinerTrait (juce::Graphics& g, juce::Point<float> p, juce::Point<float> q, float epaisseur)
{
    juce::Path trait;
    trait.startNewSubPath (p);
    trait.lineTo (q);
    // Rounded ends let short strokes, such as the knob pointers and groove marks, read as soft
    // lines.
    g.strokePath (trait, juce::PathStrokeType (epaisseur, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void dessinerEtiquette (juce::Graphics& g, const juce::String& texte, juce::Point<float> c,
                        const juce::Font& police, juce::Colour couleur, float decalage)
{
    g.setColour (couleur);
    g.setFont (police);
    // The box is 6 px wider and 2 px taller than the text, so drawText, with ellipsis disabled,
    // never has to cut it. decalage only moves the box sideways.
    const auto w = largeurTexte (police, texte) + 6.0f;
    const auto h = police.getHeight() + 2.0f;
    g.drawText (texte, juce::Rectangle<float> (c.x + decalage - w / 2.0f, c.y - h / 2.0f, w, h),
                juce::Justification::centred, false);
}

void dessinerVis (juce::Graphics& g, juce::Point<float> c, float r)
{
    g.setColour (juce::Colour (0x8c000000));
    // A dark disc 1.5 px larger and 0.6 px lower is drawn under the head as its drop shadow.
    disque (g, { c.x, c.y + 0.6f }, r + 1.5f);

    degrade (g, juce::Colour (0xff4b4d52), c.x - 0.6f * r, c.y - r, juce::Colour (0xff070708), c.x + 0.5f * r, c.y + r);
    disque (g, c, r);

    juce::Path six;
    for (int k = 0; k < 6; ++k)
    {
        // Six vertices at 0.48r, starting at 0.3 rad and spaced π/3 apart, form the hexagonal
        // socket.
        const auto p = pointPolaire (c, 0.3f + (float) k * pi / 3.0f, 0.48f * r);
        if (k == 0)
            six.startNewSubPath (p);
        else
            six.lineTo (p);
    }
    six.closeSubPath();
    g.setColour (juce::Colour (0xff020203));
    g.fillPath (six);

    g.setColour (juce::Colour (0x38ffffff));
    arc (g, c, 0.8f * r, -1.9f, -0.3f, 0.9f);
}

void dessinerLevier (juce::Graphics& g, juce::Point<float> c, bool enHaut)
{
    // The lever uses fixed pixel sizes: its base radius is 13.5 whatever the zone size.
    dessinerOmbre (g, c, 13.5f, 0.5f);

    degrade (g, juce::Colour (0xfff7f8f9), c.x - 8.1f, c.y - 12.15f, juce::Colour (0xff4d535a), c.x + 6.75f, c.y + 13.5f);
    disque (g, c, 13.5f);
    g.setColour (juce::Colour (0x80000000));
    cercle (g, c, 13.5f, 1.0f);

    degrade (g, juce::Colour (0xff60666e), c.x - 6.3f, c.y - 9.0f, juce::Colour (0xfff1f3f5), c.x + 5.4f, c.y + 9.0f);
    disque (g, c, 9.0f);
    g.setColour (juce::Colour (0xcc2b2f34));
    cercle (g, c, 9.0f, 1.1f);

    g.setColour (juce::Colour (0xff121316));
    disque (g, c, 4.25f);

    // t is the tip height, 15 px above or below the centre, depending on enHaut.
    const auto t = enHaut ? c.y - 15.0f : c.y + 15.0f;
    juce::Path levier;
    levier.startNewSubPath (c.x - 3.6f, c.y);
    levier.lineTo (c.x - 2.8f, t);
    levier.lineTo (c.x + 2.8f, t);
    levier.lineTo (c.x + 3.6f, c.y);
    levier.closeSubPath();
    juce::Path boule;
    boule.addEllipse (c.x - 4.5f, t - 5.25f, 9.0f, 10.5f);

    // Les ombres tombent toujours en bas à droite, levier en haut comme en bas.
    const auto decale = juce::AffineTransform::translation (1.6f, 3.2f);
    g.setColour (juce::Colour (0x59000000));
    g.fillPath (levier, decale);
    g.fillPath (boule, decale);

    // A horizontal gradient across the lever's width. Both ends share one colour, with light bands
    // at 35 % and 62 %, which makes the shaft look round.
    juce::ColourGradient metal (juce::Colour (0xff59606a), c.x - 4.2f, c.y, juce::Colour (0xff59606a), c.x + 4.2f, c.y, false);
    metal.addColour (0.35, juce::Colour (0xfffbfcfd));
    metal.addColour (0.62, juce::Colour (0xffc4c9cf));
    g.setGradientFill (metal);
    g.fillPath (levier);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x - 2.2f, t - 3.0f,
                                             juce::Colour (0xff59606a), c.x + 4.0f, t + 5.0f, true));
    g.fillPath (boule);
    g.setColour (juce::Colour (0x59000000));
    g.strokePath (boule, juce::PathStrokeType (0.7f));
}

void dessinerVoyant (juce::Graphics& g, juce::Point<float> c, float r, juce::Colour k, float n)
{
    g.setColour (juce::Colour (0xff0c0a09));
    disque (g, c, r + 2.0f);

    // The unlit colour keeps k's own alpha, so interpolating toward k with n changes only
    // brightness and saturation.
    const auto eteint = k.withMultipliedBrightness (0.35f).withMultipliedSaturation (0.7f).withAlpha (k.getAlpha());
    const auto m = eteint.interpolatedWith (k, n);

    // En dessous de 5 % le halo ne se verrait pas sur la façade : on ne le peint pas.
    if (n > 0.05f)
    {
        // The halo reaches 3.2r and its central alpha scales with n (0.45 at full level), so it
        // fades out as the lamp dims.
        g.setGradientFill (juce::ColourGradient (avecAlpha (k, 0.45f * n), c.x, c.y,
                                                 k.withAlpha ((juce::uint8) 0), c.x + 3.2f * r, c.y, true));
        disque (g, c, 3.2f * r);
    }

    g.setGradientFill (juce::ColourGradient (m.brighter (0.6f), c.x - 0.4f * r, c.y - 0.5f * r,
                                             m.darker (0.4f), c.x + r, c.y + r, true));
    disque (g, c, r);

    // The glint's alpha grows with the level, from 0.35 when off to 0.65 when fully lit.
    g.setColour (avecAlpha (juce::Colours::white, 0.35f + 0.3f * n));
    g.fillEllipse (c.x - 0.3f * r - 0.35f * r, c.y - 0.42f * r - 0.225f * r, 0.7f * r, 0.45f * r);
}

void dessinerBoutonCannele (juce::Graphics& g, juce::Point<float> c, float r, float a)
{
    dessinerOmbre (g, c, r, 0.6f);

    // Huit cannelures profondes de 9 % qui tournent avec le bouton : rayon plein à a + kπ/4.
    juce::Path contour;
    // 257 samples are taken; the last repeats angle 2π, so the outline closes on its starting
    // point.
    for (int i = 0; i <= 256; ++i)
    {
        const auto theta = (float) i * 2.0f * pi / 256.0f;
        // p reaches 1 at θ = a + π/8 + kπ/4, where the radius dips to 0.91r. Halfway to that, at θ
        // = a + π/16, p = 0.5 and p⁶ ≈ 0.016, so the radius is about 0.9986r. The sixth power
        // keeps each groove narrow.
        const auto p = 0.5f + 0.5f * std::cos (8.0f * (theta - a) + pi);
        const auto rho = r * (1.0f - 0.09f * std::pow (p, 6.0f));
        const auto point = pointPolaire (c, theta, rho);
        if (i == 0)
            contour.startNewSubPath (point);
        else
            contour.lineTo (point);
    }
    contour.closeSubPath();

    degrade (g, juce::Colour (0xff46484d), c.x - 0.55f * r, c.y - 0.85f * r, juce::Colour (0xff040405), c.x + 0.45f * r, c.y + 0.95f * r);
    g.fillPath (contour);

    for (int j = 0; j < 8; ++j)
    {
        // The same angles as the outline's dips, so each dark line and its lit edge sit inside a
        // groove and turn with it.
        const auto aj = a + pi / 8.0f + (float) j * pi / 4.0f;
        g.setColour (juce::Colour (0x9e000000));
        dessinerTrait (g, pointPolaire (c, aj, 0.66f * r), pointPolaire (c, aj, 0.9f * r), 0.08f * r);
        g.setColour (avecAlpha (juce::Colours::white, 0.04f + 0.2f * eclairage (aj)));
        dessinerTrait (g, pointPolaire (c, aj - 0.1f, 0.68f * r), pointPolaire (c, aj - 0.08f, 0.88f * r), 1.0f);
    }

    degrade (g, juce::Colour (0x5cffffff), c.x - 0.3f * r, c.y - r, juce::Colour (0x00ffffff), c.x, c.y + 0.15f * r);
    g.strokePath (contour, juce::PathStrokeType (1.1f));

    // The inner cap covers 62 % of the radius, leaving the grooves visible only around its rim.
    const auto e = 0.62f * r;
    g.setColour (juce::Colour (0x99000000));
    cercle (g, { c.x, c.y + 0.9f }, e, 1.6f);
    degrade (g, juce::Colour (0xff36383d), c.x - 0.5f * e, c.y - 0.85f * e, juce::Colour (0xff09090a), c.x + 0.5f * e, c.y + 0.9f * e);
    disque (g, c, e);

    g.setColour (juce::Colour (0x33ffffff));
    arc (g, c, e, -1.9f, 0.7f, 0.9f);

    dessinerReflet (g, { c.x - 0.2f * r, c.y - 0.46f * r }, 1.05f * r, 0.55f * r, 0.3f);

    // The pointer shadow is offset by (0.5, 1) and drawn slightly wider than the white pointer
    // that covers it. Both span 0.05r to 0.58r, inside the cap.
    const juce::Point<float> ombre (0.5f, 1.0f);
    g.setColour (juce::Colour (0x73000000));
    dessinerTrait (g, pointPolaire (c, a, 0.05f * r) + ombre, pointPolaire (c, a, 0.58f * r) + ombre, 0.11f * r);
    g.setColour (juce::Colour (0xfff5f5f2));
    dessinerTrait (g, pointPolaire (c, a, 0.05f * r), pointPolaire (c, a, 0.58f * r), 0.095f * r);
}

void dessinerBoutonStrie (juce::Graphics& g, juce::Point<float> c, float r, float a)
{
    dessinerOmbre (g, c, r, 0.55f);

    degrade (g, juce::Colour (0xff3b3d41), c.x - 0.6f * r, c.y - r, juce::Colour (0xff040405), c.x + 0.5f * r, c.y + r);
    disque (g, c, r);

    // There are 36 ticks at 10° steps, turning with a. Even ticks are lit by eclairage and odd
    // ones are dark, which gives the knurled rim.
    for (int i = 0; i < 36; ++i)
    {
        const auto theta = a + 2.0f * pi * (float) i / 36.0f;
        g.setColour (i % 2 == 0 ? avecAlpha (juce::Colours::white, 0.04f + 0.22f * eclairage (theta))
                                : juce::Colour (0x80000000));
        dessinerTrait (g, pointPolaire (c, theta, 0.8f * r), pointPolaire (c, theta, 0.97f * r), 0.9f);
    }

    // The cap stops at 0.72r and the ticks start at 0.8r, leaving a dark gap between them.
    const auto l = 0.72f * r;
    degrade (g, juce::Colour (0xff313338), c.x - 0.5f * l, c.y - 0.8f * l, juce::Colour (0xff0a0a0b), c.x + 0.5f * l, c.y + l);
    disque (g, c, l);
    g.setColour (juce::Colour (0x99000000));
    cercle (g, c, l, 1.0f);

    dessinerReflet (g, { c.x - 0.2f * r, c.y - 0.42f * r }, 0.9f * r, 0.45f * r, 0.26f);

    g.setColour (juce::Colour (0xfff5f5f2));
    // The pointer runs from the cap out across the tick band to 0.9r.
    dessinerTrait (g, pointPolaire (c, a, 0.12f * r), pointPolaire (c, a, 0.9f * r), 2.0f);
}

void dessinerBoutonPointeur (juce::Graphics& g, juce::Point<float> c, float r, float a)
{
    // Formes en coordonnées du bouton : origine au centre, y vers le bas, pointe vers −y.
    juce::Path lame;
    lame.startNewSubPath (-0.28f * r, -1.22f * r);
    lame.quadraticTo (0.0f, -1.64f * r, 0.28f * r, -1.22f * r);
    lame.lineTo (0.6f * r, 1.24f * r);
    lame.quadraticTo (0.0f, 2.164f * r, -0.6f * r, 1.24f * r);
    lame.closeSubPath();

    juce::Path corps;
    corps.addEllipse (-r, -r, 2.0f * r, 2.0f * r);

    juce::Path tout (corps);
    tout.addPath (lame);

    // Rotation happens about the origin before the move to c, which is why the shapes are built
    // around (0, 0).
    const auto t = juce::AffineTransform::rotation (a).translated (c.x, c.y);

    // Two shadows of body plus blade, a faint far one and a darker near one, are drawn with
    // offsets added after the rotation, so they always fall downward.
    g.setColour (juce::Colour (0x2e000000));
    g.fillPath (tout, t.translated (1.6f, 5.0f));
    g.setColour (juce::Colour (0x57000000));
    g.fillPath (tout, t.translated (0.6f, 2.2f));

    degrade (g, juce::Colour (0xff3e4045), c.x - 0.6f * r, c.y - 0.8f * r, juce::Colour (0xff050506), c.x + 0.5f * r, c.y + 0.9f * r);
    g.fillPath (corps, t);

    // Le liseré ne tourne pas : la lumière reste en place.
    g.setColour (juce::Colour (0x3dffffff));
    arc (g, c, r - 0.6f, -2.0f, 1.0f, 1.0f);

    // The edge gradient's endpoints are transformed with the blade, so its light ridge stays along
    // the blade's axis at any angle.
    auto gauche = juce::Point<float> (-0.6f * r, 0.0f).transformedBy (t);
    auto droite = juce::Point<float> (0.6f * r, 0.0f).transformedBy (t);
    juce::ColourGradient arete (juce::Colour (0xff060607), gauche, juce::Colour (0xff060607), droite, false);
    arete.addColour (0.4, juce::Colour (0xff2c2e33));
    arete.addColour (0.52, juce::Colour (0xff404247));
    arete.addColour (0.66, juce::Colour (0xff17181b));
    g.setGradientFill (arete);
    g.fillPath (lame, t);

    g.setColour (juce::Colour (0x21ffffff));
    g.strokePath (lame, juce::PathStrokeType (0.8f), t);

    dessinerReflet (g, { c.x - 0.3f * r, c.y - 0.5f * r }, r, 0.5f * r, 0.22f);

    g.setColour (juce::Colour (0xfff5f5f2));
    // The white line runs along the blade from −1.38r to −0.5r, toward the tip. Its width never
    // drops below 1.8 px on small knobs.
    dessinerTrait (g, juce::Point<float> (0.0f, -1.38f * r).transformedBy (t),
                   juce::Point<float> (0.0f, -0.5f * r).transformedBy (t), std::max (1.8f, 0.13f * r));
}
