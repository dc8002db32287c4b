#include "editor/Dessin.h"
#include "editor/theme/Polices.h"

#include "Images.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
}

// Les bornes des commandes de la fenêtre à sa taille fixe : la grille et l'arrondi doivent les redonner.
TEST (Grille, PointsDuPanneauEtPointsPolaires)
{
    const juce::Rectangle<int> panneau (16, 58, 1148, 222);
    struct Cas { float gx, gy, centreX, centreY; int gauche, haut; };
    const Cas cas[] = {
        { 205, 47, 62, 54, 194, 59 },   { 345, 47, 62, 54, 359, 59 },   { 490, 47, 62, 54, 529, 59 },
        { 603, 47, 60, 54, 663, 59 },   { 205, 136, 62, 54, 194, 164 }, { 345, 136, 62, 54, 359, 164 },
        { 490, 136, 60, 54, 531, 164 }, { 603, 136, 60, 54, 663, 164 }, { 718, 150, 34, 40, 824, 194 },
        { 122, 147, 28, 40, 131, 191 }, { 870, 156, 28, 40, 1008, 201 }, { 820, 156, 28, 28, 950, 213 },
        { 683, 8, 0, 0, 817, 67 },
    };
    for (const auto& c : cas)
    {
        const auto p = pointGrille (panneau, c.gx, c.gy);
        EXPECT_EQ (juce::roundToInt (p.x - c.centreX), c.gauche) << c.gx << "," << c.gy;
        EXPECT_EQ (juce::roundToInt (p.y - c.centreY), c.haut) << c.gx << "," << c.gy;
    }
    const auto a = pointGrille (panneau, 683, 8), b = pointGrille (panneau, 853, 95);
    EXPECT_EQ (juce::roundToInt (b.x - a.x), 199);
    EXPECT_EQ (juce::roundToInt (b.y - a.y), 102);

    const juce::Point<float> centre (10.0f, 20.0f);
    const auto haut = pointPolaire (centre, 0.0f, 5.0f);
    const auto droite = pointPolaire (centre, pi / 2.0f, 5.0f);
    const auto bas = pointPolaire (centre, pi, 5.0f);
    EXPECT_NEAR (haut.x, 10.0f, 1e-5f);   EXPECT_NEAR (haut.y, 15.0f, 1e-5f);
    EXPECT_NEAR (droite.x, 15.0f, 1e-5f); EXPECT_NEAR (droite.y, 20.0f, 1e-5f);
    EXPECT_NEAR (bas.x, 10.0f, 1e-5f);    EXPECT_NEAR (bas.y, 25.0f, 1e-5f);

    EXPECT_NEAR (eclairage (-0.55f), 1.0f, 1e-6f);
    EXPECT_NEAR (eclairage (pi - 0.55f), 0.0f, 1e-6f);
    EXPECT_NEAR (eclairage (0.0f), 0.5f + 0.5f * std::cos (0.55f), 1e-6f);
}

TEST (Voyant, HaloSeulementAuDessusDeCinqPourCent)
{
    const juce::Point<float> c (32.0f, 32.0f);
    const auto r = 5.0f;
    // Sur l'horizontale, entre le socle (rayon 7) et le bord du halo (rayon 16).
    const juce::Point<float> dansLeHalo (c.x + 10.5f, c.y);

    struct Cas { float niveau; int alphaMin, alphaMax; };
    const Cas cas[] = {
        { 0.0f, 0, 0 }, { 0.05f, 0, 0 }, { 0.2f, 5, 13 },
        // 0,45 × 255 au centre, nul à 3,2 r : environ 39 à 10,5 pixels
        { 1.0f, 35, 44 },
    };
    for (const auto& k : cas)
    {
        const auto image = essai::rendre (64, 64, 1.0f, [&] (juce::Graphics& g)
                                          { dessinerVoyant (g, c, r, juce::Colour (0xff34d399), k.niveau); });
        const auto a = essai::pixel (image, dansLeHalo, 1.0f).getAlpha();
        EXPECT_GE (a, k.alphaMin) << k.niveau;
        EXPECT_LE (a, k.alphaMax) << k.niveau;
        // Le socle est opaque quel que soit le niveau.
        EXPECT_EQ (essai::pixel (image, { c.x + 5.5f, c.y + 0.5f }, 1.0f).getAlpha(), 255) << k.niveau;
    }
}

TEST (Voyant, CorpsTerneAZeroPleineCouleurAUn)
{
    const auto k = juce::Colour (0xffffa53a);
    const juce::Point<float> c (16.0f, 16.0f);
    // Un point du corps hors du reflet, où le dégradé passe près de la couleur du corps.
    const juce::Point<float> corps (c.x + 1.0f, c.y + 1.0f);
    const auto teinte = [&] (float niveau)
    {
        const auto image = essai::rendre (32, 32, 4.0f, [&] (juce::Graphics& g) { dessinerVoyant (g, c, 5.0f, k, niveau); });
        return essai::pixel (image, corps, 4.0f);
    };

    const auto eteint = teinte (0.0f), allume = teinte (1.0f), trop = teinte (3.0f);
    EXPECT_LT (eteint.getBrightness(), 0.5f);
    EXPECT_GT (allume.getBrightness(), 0.8f);
    EXPECT_GT (allume.getSaturation(), eteint.getSaturation());
    EXPECT_NEAR (allume.getHue(), k.getHue(), 0.03f);
    // Au-dessus de 1, le corps reste à la pleine couleur.
    EXPECT_EQ (trop.getARGB(), allume.getARGB());
}

TEST (Levier, LaBouleEnHautOuEnBas)
{
    const juce::Point<float> c (40.0f, 40.0f);
    const auto bouleHaut = juce::Point<float> (c.x, c.y - 18.0f);
    const auto bouleBas = juce::Point<float> (c.x, c.y + 18.0f);
    const auto metal = [] (juce::Colour p) { return p.getAlpha() == 255 && p.getBrightness() > 0.35f; };

    const auto haut = essai::rendre (80, 80, 2.0f, [&] (juce::Graphics& g) { dessinerLevier (g, c, true); });
    const auto bas = essai::rendre (80, 80, 2.0f, [&] (juce::Graphics& g) { dessinerLevier (g, c, false); });

    EXPECT_TRUE (metal (essai::pixel (haut, bouleHaut, 2.0f)));
    EXPECT_FALSE (metal (essai::pixel (haut, bouleBas, 2.0f)));
    EXPECT_TRUE (metal (essai::pixel (bas, bouleBas, 2.0f)));
    EXPECT_FALSE (metal (essai::pixel (bas, bouleHaut, 2.0f)));

    // Au-dessus de l'écrou, rien que la boule levée : pas d'ombre qui monterait vers le haut.
    EXPECT_EQ (essai::pixel (bas, { c.x, c.y - 19.5f }, 2.0f).getAlpha(), 0);
    EXPECT_GT (essai::pixel (haut, { c.x, c.y - 19.5f }, 2.0f).getAlpha(), 0);
    EXPECT_EQ (essai::boiteEncre (haut, { 0, 0, 160, 2 * 14 }, essai::visible), std::nullopt);
    EXPECT_EQ (essai::boiteEncre (bas, { 0, 0, 160, 2 * 23 }, essai::visible), std::nullopt);
}

// Les trois corps : le pointeur blanc suit l'angle, 0 vers midi, et rien de blanc à l'opposé.
TEST (Boutons, LePointeurSuitLAngle)
{
    using Corps = void (*) (juce::Graphics&, juce::Point<float>, float, float);
    struct Genre { const char* nom; Corps corps; float rayon; float rhoPointeur; };
    const Genre genres[] = {
        { "cannele", dessinerBoutonCannele, 30.0f, 0.35f },
        { "pointeur", dessinerBoutonPointeur, 18.5f, 0.95f },
        { "strie", dessinerBoutonStrie, 14.0f, 0.5f },
    };
    const juce::Point<float> c (50.0f, 50.0f);
    const float echelle = 4.0f;

    for (const auto& genre : genres)
    {
        for (auto angle : { 0.0f, pi / 2.0f, -2.356f, 1.2f, pi })
        {
            const auto image = essai::rendre (100, 100, echelle, [&] (juce::Graphics& g) { genre.corps (g, c, genre.rayon, angle); });
            const auto rho = genre.rhoPointeur * genre.rayon;
            const auto sur = essai::pixel (image, pointPolaire (c, angle, rho), echelle);
            const auto oppose = essai::pixel (image, pointPolaire (c, angle + pi, rho), echelle);
            const auto cote = essai::pixel (image, pointPolaire (c, angle + pi / 2.0f, rho), echelle);
            EXPECT_TRUE (essai::clair (sur)) << genre.nom << " " << angle << " " << sur.toString();
            EXPECT_FALSE (essai::clair (oppose)) << genre.nom << " " << angle;
            EXPECT_FALSE (essai::clair (cote)) << genre.nom << " " << angle;
        }
    }
}

// Rayon plein dans l'axe du pointeur, cannelure la plus creuse à π/8 : le contour tourne avec le bouton.
TEST (Boutons, ContourCanneleAuPleinRayonSousLePointeur)
{
    const juce::Point<float> c (50.0f, 50.0f);
    const float r = 30.0f, echelle = 4.0f;
    for (auto angle : { 0.0f, 0.7f, -2.356f })
    {
        const auto image = essai::rendre (100, 100, echelle, [&] (juce::Graphics& g) { dessinerBoutonCannele (g, c, r, angle); });
        // Dedans, le corps est opaque ; dans le creux, seule l'ombre portée, translucide, passe.
        EXPECT_EQ (essai::pixel (image, pointPolaire (c, angle, r - 0.6f), echelle).getAlpha(), 255) << angle;
        EXPECT_EQ (essai::pixel (image, pointPolaire (c, angle + pi / 4.0f, r - 0.6f), echelle).getAlpha(), 255) << angle;
        EXPECT_LT (essai::pixel (image, pointPolaire (c, angle + pi / 8.0f, r - 0.6f), echelle).getAlpha(), 200) << angle;
        EXPECT_EQ (essai::pixel (image, pointPolaire (c, angle + pi / 8.0f, 0.91f * r - 0.8f), echelle).getAlpha(), 255) << angle;
    }
}

TEST (Etiquette, CentreeSurSonPointDecalageCompris)
{
    const auto police = policeEtiquette (12.0f, true);
    const juce::Point<float> centre (60.0f, 20.0f);
    const float echelle = 4.0f;
    const auto encre = [&] (const juce::String& texte, float decalage)
    {
        const auto image = essai::rendre (120, 40, echelle, [&] (juce::Graphics& g)
                                          { dessinerEtiquette (g, texte, centre, police, juce::Colours::white, decalage); });
        return essai::boiteEncre (image, image.getBounds(), essai::visible);
    };

    for (const char* texte : { "OH", "THRESHOLD", "H" })
    {
        const auto boite = encre (texte, 0.0f);
        ASSERT_TRUE (boite.has_value()) << texte;
        EXPECT_NEAR (boite->toFloat().getCentreX() / echelle, centre.x, 0.75f) << texte;
        // Les capitales se tiennent entre la ligne de base et la hauteur de capitale : à un pixel près.
        EXPECT_NEAR (boite->toFloat().getCentreY() / echelle, centre.y, 1.5f) << texte;

        const auto decale = encre (texte, 2.56f);
        ASSERT_TRUE (decale.has_value());
        EXPECT_NEAR ((float) (decale->getX() - boite->getX()) / echelle, 2.56f, 0.3f) << texte;
    }

    EXPECT_EQ (encre ({}, 0.0f), std::nullopt);
}

TEST (Vis, DouilleSombreAuCentreTeteAutour)
{
    const juce::Point<float> c (20.0f, 20.0f);
    const auto image = essai::rendre (40, 40, 4.0f, [&] (juce::Graphics& g) { dessinerVis (g, c, 4.8f); });
    const auto douille = essai::pixel (image, c, 4.0f);
    EXPECT_EQ (douille.getAlpha(), 255);
    EXPECT_LT (douille.getBrightness(), 0.03f);
    // La tête, entre la douille (0,48 r) et le bord, est opaque et plus claire en haut à gauche.
    const auto hautGauche = essai::pixel (image, pointPolaire (c, -0.8f, 3.5f), 4.0f);
    const auto basDroite = essai::pixel (image, pointPolaire (c, pi - 0.8f, 3.5f), 4.0f);
    EXPECT_EQ (hautGauche.getAlpha(), 255);
    EXPECT_GT (hautGauche.getBrightness(), basDroite.getBrightness());
    EXPECT_EQ (essai::pixel (image, { c.x, c.y - 6.5f }, 4.0f).getAlpha(), 0);
}

// L'ombre portée tombe sous l'objet, décalée de 0,1 r à droite et 0,24 r vers le bas ; le reflet
// est centré sur son point. Les deux sont symétriques autour de leur centre.
TEST (OmbreEtReflet, CentresEtSymetries)
{
    const float r = 20.0f;
    const juce::Point<float> c (50.0f, 50.0f);
    const auto ombre = essai::rendre (100, 100, 1.0f, [&] (juce::Graphics& g) { dessinerOmbre (g, c, r, 1.0f); });
    const auto o = juce::Point<float> (c.x + 0.1f * r, c.y + 0.24f * r);   // (52, 54,8)

    const auto boite = essai::boiteEncre (ombre, ombre.getBounds(), essai::visible);
    ASSERT_TRUE (boite.has_value());
    EXPECT_NEAR (boite->toFloat().getCentreX(), o.x, 0.6f);
    EXPECT_NEAR (boite->toFloat().getCentreY(), o.y, 0.6f);
    EXPECT_NEAR ((float) boite->getWidth(), 2.84f * r, 2.0f);
    EXPECT_GE (essai::pixel (ombre, o, 1.0f).getAlpha(), 250);   // force 1 au centre
    // Symétrie gauche-droite autour de o.x = 52 (pixels 52 + k et 51 − k).
    for (int k = 0; k < 28; k += 3)
        EXPECT_NEAR (ombre.getPixelAt (52 + k, 60).getAlpha(), ombre.getPixelAt (51 - k, 60).getAlpha(), 2) << k;
    // Au rayon 0,66, 0,8 de la force.
    EXPECT_NEAR (essai::pixel (ombre, { o.x + 0.66f * 1.42f * r, o.y }, 1.0f).getAlpha(), 204, 8);

    const auto reflet = essai::rendre (100, 100, 1.0f, [&] (juce::Graphics& g)
                                       { dessinerReflet (g, { 50.0f, 40.0f }, 40.0f, 20.0f, 0.5f); });
    const auto b = essai::boiteEncre (reflet, reflet.getBounds(), essai::visible);
    ASSERT_TRUE (b.has_value());
    EXPECT_EQ (b->toFloat().getCentre(), juce::Point<float> (50.0f, 40.0f));
    EXPECT_GE (reflet.getPixelAt (50, 40).getRed(), 250);   // blanc
    EXPECT_NEAR (reflet.getPixelAt (50, 40).getAlpha(), 128, 6);   // force 0,5 au centre
}
