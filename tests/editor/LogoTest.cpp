#include "editor/Logo.h"
#include "editor/theme/Palette.h"

#include "Images.h"

#include <gtest/gtest.h>

TEST (Logo, ContourDansSaBoiteEtYeuxOuverts)
{
    const auto& contour = cheminsLogo();
    EXPECT_EQ (&contour, &cheminsLogo());   // construit une seule fois
    EXPECT_TRUE (contour.isUsingNonZeroWinding());
    const auto boite = contour.getBounds();
    EXPECT_FLOAT_EQ (boite.getX(), 2.0f);
    EXPECT_FLOAT_EQ (boite.getRight(), 2212.0f);
    EXPECT_FLOAT_EQ (boite.getY(), -750.0f);
    EXPECT_FLOAT_EQ (boite.getBottom(), 0.0f);
    EXPECT_FLOAT_EQ (largeurLogo (15.0f), 44.2f);
    EXPECT_FLOAT_EQ (largeurLogo (10.0f), 2.0f * 14.733334f);

    // Pleins et vides en unités du logo : le fût et la panse du R, son œil, l'intérieur du V.
    EXPECT_TRUE (contour.contains (100.0f, -400.0f));
    EXPECT_TRUE (contour.contains (600.0f, -525.0f));
    EXPECT_FALSE (contour.contains (346.0f, -525.0f));
    EXPECT_FALSE (contour.contains (1862.0f, -600.0f));
    EXPECT_TRUE (contour.contains (1862.0f, -60.0f));
    EXPECT_FALSE (contour.contains (1000.0f, -400.0f));   // sous la crosse du 2
    EXPECT_TRUE (contour.contains (1107.0f, -80.0f));     // son socle
    EXPECT_FALSE (contour.contains (729.0f, -400.0f));    // entre le R et le 2
}

TEST (Logo, LargeurHauteurEtAncre)
{
    // Ancre sur un bord de pixel : la première colonne est pleine ; dans la colonne 54, seul le coin
    // du V (bord supérieur jusqu'à 54,2, flanc qui rentre de 0,54 pixel par ligne) : environ 4 %.
    const juce::Point<float> ancre (10.0f, 20.5f);
    const auto image = essai::rendre (80, 40, 1.0f, [&] (juce::Graphics& g)
                                      { dessinerLogo (g, ancre, 15.0f, juce::Colours::white, 1.0f); });
    const auto boite = essai::boiteEncre (image, image.getBounds(), essai::visible);
    ASSERT_TRUE (boite.has_value());
    EXPECT_EQ (boite->getX(), 10);
    EXPECT_EQ (boite->getRight(), 55);   // 10 + 44,2 : la colonne 54 est entamée
    EXPECT_EQ (boite->getY(), 13);
    EXPECT_EQ (boite->getBottom(), 28);
    EXPECT_EQ (image.getPixelAt (10, 20).getAlpha(), 255);
    EXPECT_GE (image.getPixelAt (54, 13).getAlpha(), 4);
    EXPECT_LE (image.getPixelAt (54, 13).getAlpha(), 16);
    EXPECT_EQ (image.getPixelAt (54, 14).getAlpha(), 0);
}

TEST (Logo, OpaciteEtCouleurDuTheme)
{
    const juce::Point<float> ancre (4.0f, 30.0f);
    const juce::Point<float> fut (8.0f, 30.0f);   // dans le fût du R à la hauteur 40
    struct Cas { juce::uint32 couleur; float opacite; int alpha; };
    const Cas cas[] = {
        { 0xffffffff, 1.0f, 255 }, { 0xffffffff, 0.0f, 0 }, { 0xffffffff, 2.0f, 255 },
        { 0x80ffffff, 0.5f, 64 }, { 0x80ffffff, 4.0f, 255 },
    };
    for (const auto& k : cas)
    {
        const auto image = essai::rendre (140, 60, 1.0f, [&] (juce::Graphics& g)
                                          { dessinerLogo (g, ancre, 40.0f, juce::Colour (k.couleur), k.opacite); });
        EXPECT_EQ (essai::pixel (image, fut, 1.0f).getAlpha(), k.alpha) << std::hex << k.couleur << " " << k.opacite;
        if (k.alpha == 0)
        {
            EXPECT_EQ (essai::boiteEncre (image, image.getBounds(), essai::visible), std::nullopt);
        }
    }

    juce::Component editeur;
    juce::LookAndFeel_V4 apparence;
    for (bool sombre : { false, true })
    {
        appliquerTheme (editeur, apparence, sombre);
        const auto image = essai::rendre (140, 60, 1.0f, [&] (juce::Graphics& g) { dessinerLogoTheme (g, ancre, 40.0f); });
        EXPECT_EQ (essai::pixel (image, fut, 1.0f).getARGB(), (sombre ? 0xffffffffu : 0xff0b1220u));
    }
}

TEST (Marque, PlusGrandCarreCentreDansLaZone)
{
    const float echelle = 4.0f;
    for (auto zone : { juce::Rectangle<float> (10, 20, 100, 60), juce::Rectangle<float> (5, 0, 40, 90),
                       juce::Rectangle<float> (0, 0, 64, 64) })
    {
        const auto s = std::min (zone.getWidth(), zone.getHeight());
        const auto e = s / 64.0f;
        const auto image = essai::rendre (120, 100, echelle, [&] (juce::Graphics& g)
                                          { g.setColour (juce::Colours::white); g.fillPath (cheminMarque (zone)); });
        const auto boite = essai::boiteEncre (image, image.getBounds(), essai::visible);
        ASSERT_TRUE (boite.has_value());
        const auto encre = boite->toFloat() / echelle;

        // Le chevron épais de 9 unités, bouts et jointure ronds, va de 6,5 à 57,5 en x et de 7,5
        // (12 − 4,5) à 56,5 en y. Réduit à 0,74 avec 8,32 unités de marge.
        const auto x = [&] (float u) { return zone.getCentreX() - s / 2.0f + (0.74f * u + 8.32f) * e; };
        const auto y = [&] (float u) { return zone.getCentreY() - s / 2.0f + (0.74f * u + 8.32f) * e; };
        EXPECT_NEAR (encre.getX(), x (6.5f), 0.3f) << zone.toString();
        EXPECT_NEAR (encre.getRight(), x (57.5f), 0.3f) << zone.toString();
        EXPECT_NEAR (encre.getY(), y (7.5f), 0.3f) << zone.toString();
        EXPECT_NEAR (encre.getBottom(), y (56.5f), 0.3f) << zone.toString();
    }
}

TEST (Marque, OmbreSelonSaForce)
{
    // Tuile de 64 pixels dans une zone large : elle va de x 48 à 112, de y 8 à 72.
    const juce::Rectangle<float> zone (0, 8, 160, 64);
    const auto rendu = [&] (float force)
    { return essai::rendre (160, 90, 1.0f, [&] (juce::Graphics& g) { dessinerMarque (g, zone, force); }); };

    const auto sans = rendu (0.0f), normale = rendu (1.0f), forte = rendu (10.0f);
    // Sous la tuile, dans les trois couches de l'ombre décalée vers le bas.
    const juce::Point<float> dessous (80.0f, 74.5f);
    EXPECT_EQ (essai::pixel (sans, dessous, 1.0f).getAlpha(), 0);
    EXPECT_NEAR (essai::pixel (normale, dessous, 1.0f).getAlpha(), juce::roundToInt (255.0f * (1.0f - std::pow (0.87f, 3.0f))), 3);
    EXPECT_EQ (essai::pixel (forte, dessous, 1.0f).getARGB(), 0xff000000u);

    // La tuile elle-même ne dépend pas de l'ombre ; rien à gauche ni à droite du carré sans ombre.
    EXPECT_EQ (essai::boiteEncre (sans, { 0, 0, 47, 90 }, essai::visible), std::nullopt);
    EXPECT_EQ (essai::boiteEncre (sans, { 113, 0, 47, 90 }, essai::visible), std::nullopt);
    EXPECT_EQ (essai::pixel (sans, { 80.0f, 40.0f }, 1.0f).getARGB(), essai::pixel (forte, { 80.0f, 40.0f }, 1.0f).getARGB());

    // Le sommet du chevron est blanc, le creux entre ses branches est la face noire.
    const auto e = 64.0f / 64.0f;
    const auto versPixel = [&] (float ux, float uy) { return juce::Point<float> (48.0f + 0.74f * e * ux + 8.32f * e, 8.0f + 0.74f * e * uy + 8.32f * e); };
    EXPECT_EQ (essai::pixel (sans, versPixel (32.0f, 15.0f), 1.0f).getARGB(), 0xffffffffu);
    EXPECT_LT (essai::pixel (sans, versPixel (32.0f, 29.0f), 1.0f).getBrightness(), 0.15f);
    EXPECT_EQ (essai::pixel (sans, versPixel (32.0f, 41.0f), 1.0f).getARGB(), 0xffffffffu);   // le point
}

TEST (Marque, PetiteTuileGardeUneFace)
{
    // Sous 15,6 pixels la marge reste de 0,7 pixel : le centre de la face reste noir, le biseau autour.
    const auto image = essai::rendre (12, 12, 8.0f, [] (juce::Graphics& g) { dessinerMarque (g, { 1, 1, 10, 10 }, 0.0f); });
    EXPECT_GT (essai::pixel (image, { 1.3f, 6.0f }, 8.0f).getBrightness(), 0.3f);   // biseau
    EXPECT_LT (essai::pixel (image, { 2.0f, 6.0f }, 8.0f).getBrightness(), 0.15f);  // face
}

TEST (Signature, NomCentreSurSonPoint)
{
    const juce::Point<float> centre (100.0f, 20.0f);
    const auto image = essai::rendre (200, 40, 2.0f, [&] (juce::Graphics& g)
                                      { dessinerSignature (g, centre, 10.0f, juce::Colour (0xcc221a10)); });
    const auto boite = essai::boiteEncre (image, image.getBounds(), essai::visible);
    ASSERT_TRUE (boite.has_value());
    // L'espacement suit aussi la dernière lettre : l'encre penche de 0,16 em vers la gauche.
    EXPECT_NEAR (boite->toFloat().getCentreX() / 2.0f, centre.x - 0.16f * 10.0f, 1.0f);
    EXPECT_NEAR (boite->toFloat().getCentreY() / 2.0f, centre.y, 1.5f);
    EXPECT_GT (boite->getWidth() / 2, 50);   // 0,32 em d'espace entre les sept lettres
}

TEST (Marque, SymetriqueDeGaucheADroite)
{
    // Tuile, ombre, face et emblème sont tous symétriques autour de l'axe vertical de la zone.
    const auto image = essai::rendre (100, 80, 1.0f, [] (juce::Graphics& g) { dessinerMarque (g, { 10, 4, 80, 64 }, 1.0f); });
    int ecarts = 0, encre = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 50; ++x)
        {
            const auto a = image.getPixelAt (x, y), b = image.getPixelAt (99 - x, y);
            encre += a.getAlpha() != 0;
            ecarts += std::abs (a.getAlpha() - b.getAlpha()) > 2 || std::abs (a.getRed() - b.getRed()) > 3;
        }
    EXPECT_GT (encre, 1000);
    EXPECT_EQ (ecarts, 0);
}
