/*
 * Checks the generated noise texture and the rendered faceplate. The texture is compared value by
 * value with a hand-written 48-bit linear congruential generator seeded with 11. The faceplate is
 * rendered once per suite at double scale into a shared static image. Each test then probes that
 * image at grid points converted to panel pixels by pointGrille and scaled by 2.
 */
#include "editor/Dessin.h"
#include "editor/Facade.h"

#include "Images.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Le générateur de juce::Random refait à la main : état sur 48 bits, 32 bits du haut / 2^32.
    struct Generateur
    {
        // The state is kept to its low 48 bits by the mask in suivant.
        juce::uint64 etat;
        float suivant()
        {
            // Multiply, add 11, and keep 48 bits.
            etat = (etat * 0x5DEECE66Dull + 11) & ((1ull << 48) - 1);
            // The output is bits 16 to 47 of the state divided by 2^32, giving a value in [0, 1].
            const auto v = (float) (juce::uint32) (etat >> 16) / 4294967296.0f;
            // Rounding a value close to 2^32 into a float can give exactly 1.0, so that case is
            // replaced by the largest float below 1.
            return v == 1.0f ? 0.99999988f : v;
        }
    };

    // Bounds and format are compared first, then the raw bytes row by row. Only width ×
    // pixelStride bytes per row are compared, so any padding past the end of a row is ignored.
    bool identiques (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    // La façade de la fenêtre : 1148 x 222 pixels de panneau, image au double.
    struct Facade : testing::Test
    {
        // Panel size in pixels; the image is twice as large in each direction.
        static constexpr int w = 1148, h = 222;
        // One image is shared by every test in the suite. It is rendered in SetUpTestSuite and
        // released in TearDownTestSuite when the suite ends.
        static inline juce::Image image;
        static void SetUpTestSuite() { image = rendreFacade (w, h); }
        static void TearDownTestSuite() { image = {}; }

        // Converts grid coordinates to panel pixels, with the panel placed at the origin.
        static juce::Point<float> grille (float gx, float gy) { return pointGrille ({ 0, 0, w, h }, gx, gy); }
        // Reads the image pixel under a panel point; the 2 is the render scale.
        static juce::Colour en (juce::Point<float> p) { return essai::pixel (image, p, 2.0f); }
        static juce::Rectangle<int> zone (float x0, float y0, float x1, float y1)
        {
            // Scales a panel rectangle by 2 and rounds outward, so the ink search covers every
            // image pixel the rectangle touches.
            return juce::Rectangle<float>::leftTopRightBottom (x0, y0, x1, y1).transformedBy (juce::AffineTransform::scale (2.0f)).getSmallestIntegerContainer();
        }
    };
}

TEST (TextureBruit, GraineFixeEtValeursDuGenerateur)
{
    const auto& texture = textureBruit();
    ASSERT_EQ (texture.getWidth(), 160);
    ASSERT_EQ (texture.getHeight(), 160);
    EXPECT_EQ (texture.getFormat(), juce::Image::ARGB);
    // The second call returns the same object, and a fresh texture must match it exactly, so the
    // texture is both cached and reproducible.
    EXPECT_EQ (&texture, &textureBruit());
    EXPECT_TRUE (identiques (texture, creerTextureBruit()));

    // Toutes les valeurs, ligne par ligne puis colonne par colonne, depuis la graine 11.
    Generateur gen { 11 };
    int blancs = 0, ecarts = 0;
    for (int y = 0; y < 160; ++y)
    {
        for (int x = 0; x < 160; ++x)
        {
            const auto v = gen.suivant();
            // Alpha runs from (0 × 0.04 + 0.012) × 255 ≈ 3 at v = 0.5 up to (0.5 × 0.04 + 0.012) ×
            // 255 ≈ 8 near 0 or 1, which is the 3 to 8 range asserted below.
            const auto alpha = juce::roundToInt ((std::abs (v - 0.5f) * 0.04f + 0.012f) * 255.0f);
            const auto p = texture.getPixelAt (x, y);
            // A pixel counts as a mismatch if its alpha differs, if red is not 255 for v above 0.5
            // and 0 otherwise, or if blue differs from red.
            ecarts += p.getAlpha() != alpha || p.getRed() != (v > 0.5f ? 255 : 0) || p.getRed() != p.getBlue();
            blancs += v > 0.5f;
            ASSERT_GE (p.getAlpha(), 3);
            ASSERT_LE (p.getAlpha(), 8);
        }
    }
    EXPECT_EQ (ecarts, 0);
    // About half of the 25,600 values should be white; the tolerance is 400.
    EXPECT_NEAR (blancs, 160 * 160 / 2, 400);

    // Quelques pixels à la main : la première valeur de la graine 11 vaut 0,7311 (blanc, alpha 8).
    Generateur premier { 11 };
    const auto v0 = premier.suivant();
    // 11 × multiplier + 11 is below 2^48, so the first value needs no mask and can be computed
    // directly.
    EXPECT_NEAR (v0, (float) ((11ull * 0x5DEECE66Dull + 11) >> 16) / 4294967296.0f, 1e-7f);
    EXPECT_EQ (texture.getPixelAt (0, 0).getAlpha(), juce::roundToInt ((std::abs (v0 - 0.5f) * 0.04f + 0.012f) * 255.0f));
}

TEST_F (Facade, DeuxRendusIdentiques)
{
    ASSERT_EQ (image.getWidth(), 2 * w);
    ASSERT_EQ (image.getHeight(), 2 * h);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    // A second render must match the cached one byte for byte.
    EXPECT_TRUE (identiques (image, rendreFacade (w, h)));
}

TEST_F (Facade, FentesTransparentesSansBiseauALInterieur)
{
    // Panel pixels per grid unit: 1148 / 979 ≈ 1.17.
    const auto u = (float) w / 979.0f;
    for (auto [gx, gy] : { std::pair { 12.0f, 16.0f }, { 12.0f, 173.0f }, { 967.0f, 16.0f }, { 967.0f, 173.0f } })
    {
        const auto c = grille (gx, gy);
        int dedans = 0, dehors = 0;
        // Distance signée au bord de la fente (un stade de 20u x 13u), en pixels du panneau.
        for (int y = (int) (2 * (c.y - 12 * u)); y < (int) (2 * (c.y + 12 * u)); ++y)
        {
            for (int x = (int) (2 * (c.x - 16 * u)); x < (int) (2 * (c.x + 16 * u)); ++x)
            {
                const juce::Point<float> p (((float) x + 0.5f) / 2.0f, ((float) y + 0.5f) / 2.0f);
                // Signed distance to a stadium: first the horizontal excess beyond the straight
                // half-length 3.5u, then the distance from the centre line minus the end radius
                // 6.5u. The result is negative inside the slot.
                const auto dx = std::max (0.0f, std::abs (p.x - c.x) - 3.5f * u);
                const auto d = std::hypot (dx, p.y - c.y) - 6.5f * u;
                // Pixels within 2 of the image edge are skipped.
                if (! image.getBounds().reduced (2).contains (x, y))
                    continue;   // l'anneau extérieur déborde du bord de la plaque
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                // The band between -0.4 and 0.6 is the antialiased edge and is skipped. Inside the
                // slot must be fully transparent, and a ring up to 4 pixels outside must be fully
                // opaque.
                if (d <= -0.4f)
                {
                    ++dedans;
                    EXPECT_EQ (alpha, 0) << gx << "," << gy << " pixel " << x << "," << y;
                }
                else if (d >= 0.6f && d <= 4.0f)
                {
                    ++dehors;
                    EXPECT_EQ (alpha, 255) << gx << "," << gy << " pixel " << x << "," << y;
                }
            }
        }
        // Over 300 pixels must be checked on each side, so the loops cannot pass without testing
        // anything.
        EXPECT_GT (dedans, 300);
        EXPECT_GT (dehors, 300);
    }
}

TEST_F (Facade, PlaqueBleueAssombrieVersLeBas)
{
    // Same column near the top and near the bottom of the plate.
    const auto haut = en (grille (300, 4)), bas = en (grille (300, 185));
    EXPECT_EQ (haut.getAlpha(), 255);
    EXPECT_GT (haut.getBlue(), haut.getRed());
    EXPECT_NEAR (haut.getBlue(), 0x5f, 6);
    EXPECT_NEAR (bas.getBlue(), 0x4e, 6);
    EXPECT_LT (bas.getBrightness(), haut.getBrightness());
}

TEST_F (Facade, VisGravuresEmblemeEtLogoSurLeursPoints)
{
    for (auto [gx, gy] : { std::pair { 62.0f, 42.0f }, { 62.0f, 146.0f }, { 912.0f, 42.0f }, { 912.0f, 146.0f } })
    {
        const auto c = grille (gx, gy);
        // Each screw's socket is nearly black, and 9 pixels to the right the plate still reads
        // blue.
        EXPECT_LT (en (c).getBrightness(), 0.05f) << gx << "," << gy;                         // douille
        EXPECT_GT (en ({ c.x + 9.0f, c.y }).getBlue(), en ({ c.x + 9.0f, c.y }).getRed());   // la plaque autour
    }

    // Gravures centrées sur x de grille 72, chacune sur sa ligne.
    struct Texte { const char* nom; float gy; float demiHauteur; };
    const Texte textes[] = { { "BREVALD", 68.0f, 8.0f }, { "R2V", 85.0f, 6.0f }, { "OPTICAL TUBE COMPRESSOR", 96.5f, 4.5f } };
    const auto x72 = grille (72, 0).x;
    for (const auto& t : textes)
    {
        const auto y = grille (0, t.gy).y;
        // The search band spans x 0 to 250 and the text's half-height around its grid line, and
        // only bright pixels count as ink.
        const auto boite = essai::boiteEncre (image, zone (0, y - t.demiHauteur, 250, y + t.demiHauteur), essai::clair);
        ASSERT_TRUE (boite.has_value()) << t.nom;
        // Converts the image-pixel box back to panel pixels.
        const auto encre = boite->toFloat() / 2.0f;
        EXPECT_NEAR (encre.getCentreX(), x72, 1.5f) << t.nom;
        EXPECT_NEAR (encre.getCentreY(), y, 1.5f) << t.nom;
    }

    // Emblème : tuile de 17 unités centrée sur (913, 73), sommet du chevron blanc, face noire dessous.
    const auto u = (float) w / 979.0f;
    const auto m = grille (913, 73);
    // s is the tile size in panel pixels and e is one 64th of it. dansTuile maps a point given in
    // that 64-unit space into the panel, applying the 0.74 scale and 8.32 offset the code uses.
    const auto s = 17.0f * u, e = s / 64.0f;
    const auto dansTuile = [&] (float ux, float uy)
    { return juce::Point<float> (m.x - s / 2.0f + (0.74f * ux + 8.32f) * e, m.y - s / 2.0f + (0.74f * uy + 8.32f) * e); };
    // These checks require the chevron top to be bright, the face below it to be dark, and the
    // left side of the tile to be dark.
    EXPECT_TRUE (essai::clair (en (dansTuile (32.0f, 13.0f))));
    EXPECT_LT (en (dansTuile (32.0f, 29.0f)).getBrightness(), 0.15f);
    EXPECT_LT (en (dansTuile (6.0f, 32.0f)).getBrightness(), 0.15f);
    // Just outside the tile, the plate shows through as blue.
    EXPECT_GT (en ({ m.x - 0.7f * s, m.y }).getBlue(), en ({ m.x - 0.7f * s, m.y }).getRed());

    // Logo centré sous l'emblème, 29,47 pixels de large, son milieu sur y de grille 93.
    const auto l = grille (913, 93);
    // Two searches of the same region are made: any visible ink, to confirm the logo is drawn, and
    // pixels with red above 0x80, which give its light extent.
    const auto logo = essai::boiteEncre (image, zone (m.x - 30, l.y - 6, m.x + 30, l.y + 6), essai::visible);
    const auto encreLogo = essai::boiteEncre (image, zone (m.x - 30, l.y - 6, m.x + 30, l.y + 6),
                                              [] (juce::Colour c) { return c.getRed() > 0x80; });
    ASSERT_TRUE (logo.has_value() && encreLogo.has_value());
    const auto b = encreLogo->toFloat() / 2.0f;
    // Half the logo width on each side of its centre.
    EXPECT_NEAR (b.getX(), l.x - 14.733334f, 0.75f);
    EXPECT_NEAR (b.getRight(), l.x + 14.733334f, 0.75f);
    EXPECT_NEAR (b.getCentreY(), l.y, 0.75f);
}
