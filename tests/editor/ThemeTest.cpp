/*
 * Checks the module's theme code: every colour of the two palettes, how applying a theme rewrites
 * a LookAndFeel_V4 and notifies components, the label, name and system font helpers with their
 * fallbacks, and the look-and-feel that hides rotary sliders. The current palette is module-wide
 * state shared by every test. The Theme fixture therefore puts it back to dark after each test.
 * Font tests branch on whether the wanted family is installed, so one run checks only one of the
 * two paths.
 */
#include "editor/theme/Palette.h"
#include "editor/theme/Polices.h"
#include "editor/theme/SansDessin.h"

#include <gtest/gtest.h>

namespace
{
    using Scheme = juce::LookAndFeel_V4::ColourScheme;

    // Chaque essai rend le module dans l'état du chargement : thème sombre.
    struct Theme : testing::Test
    {
        // A throwaway component and LookAndFeel are enough to switch the module-wide palette back
        // to dark. Without this, a test that ends in light would make the next test's
        // paletteCourante checks fail.
        void TearDown() override
        {
            juce::Component c;
            juce::LookAndFeel_V4 l;
            appliquerTheme (c, l, true);
        }
    };

    // Compte les avis de changement d'apparence qu'un composant reçoit.
    struct Temoin : juce::Component
    {
        int changements = 0;
        // Counts every look-and-feel change notification. Tests zero it after setLookAndFeel,
        // which also sends one.
        void lookAndFeelChanged() override { ++changements; }
    };

    void verifierSchema (const juce::LookAndFeel_V4& l, const juce::uint32 (&attendues)[9])
    {
        // getCurrentColourScheme is not const on LookAndFeel_V4, hence the cast; the scheme is
        // only read.
        const auto schema = const_cast<juce::LookAndFeel_V4&> (l).getCurrentColourScheme();
        // The nine indices cover every UIColour value in enum order, so attendues[i] is the
        // expected ARGB of the i-th UIColour.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (schema.getUIColour ((Scheme::UIColour) i).getARGB(), attendues[i]) << "couleur " << i;
    }

    const juce::uint32 schemaSombre[9] = { 0xff323e44, 0xff263238, 0xff323e44, 0xff8e989b, 0xffffffff,
                                          0xff42a2c8, 0xffffffff, 0xff181f22, 0xffffffff };
    const juce::uint32 schemaClair[9] = { 0xffefefef, 0xffffffff, 0xffffffff, 0xffdddddd, 0xff000000,
                                         0xffa9a9a9, 0xffffffff, 0xff42a2c8, 0xff000000 };

    // One colour id with its expected ARGB under the light theme and under the dark one.
    struct Reprise { int id; juce::uint32 clair; juce::uint32 sombre; };

    // Les sept couleurs que le thème clair impose ; en sombre, celles du jeu sombre du framework.
    const Reprise reprises[] = {
        { juce::TooltipWindow::backgroundColourId,          0xffffffff, 0xff181f22 },
        { juce::TooltipWindow::textColourId,                0xff17151f, 0xffffffff },
        { juce::TooltipWindow::outlineColourId,             0xffd0cddc, 0x00000000 },
        { juce::PopupMenu::backgroundColourId,              0xffffffff, 0xff323e44 },
        { juce::PopupMenu::textColourId,                    0xff17151f, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId,   0xffeeedf4, 0xff181f22 },
        { juce::PopupMenu::highlightedTextColourId,         0xff17151f, 0xffffffff },
    };
}

TEST_F (Theme, ToutesLesCouleursDesDeuxPalettes)
{
    // A pointer to member lets one loop read the same field from both palettes.
    struct Entree { juce::Colour Palette::* champ; const char* nom; juce::uint32 sombre; juce::uint32 claire; };
    const Entree entrees[] = {
        { &Palette::fond,            "fond",            0xff0a0a0a, 0xfff4f3f8 },
        { &Palette::surface,         "surface",         0xff141414, 0xffffffff },
        { &Palette::surfaceHaute,    "surfaceHaute",    0xff262626, 0xffdddbe6 },
        { &Palette::bordure,         "bordure",         0xff333333, 0xffd0cddc },
        { &Palette::survol,          "survol",          0xff333333, 0xffeeedf4 },
        { &Palette::texte,           "texte",           0xffe8e4dc, 0xff17151f },
        { &Palette::texteSecondaire, "texteSecondaire", 0xffc8c4bc, 0xff4b485e },
        { &Palette::texteDiscret,    "texteDiscret",    0x8ce8e4dc, 0xff6d6a80 },
        { &Palette::vert,            "vert",            0xff22c55e, 0xff167a42 },
        { &Palette::rouge,           "rouge",           0xffef4444, 0xffc93a45 },
        { &Palette::alerte,          "alerte",          0xfff59e0b, 0xff94560a },
        { &Palette::bleu,            "bleu",            0xff60a5fa, 0xff2563eb },
        { &Palette::bleuVif,         "bleuVif",         0xff2563eb, 0xff2563eb },
        { &Palette::bleuProfond,     "bleuProfond",     0xff1e40af, 0xff1e40af },
        { &Palette::blanc,           "blanc",           0xffffffff, 0xffffffff },
        { &Palette::voile,           "voile",           0x1fffffff, 0x1fffffff },
        { &Palette::logo,            "logo",            0xffffffff, 0xff0b1220 },
        { &Palette::accent,          "accent",          0xff60a5fa, 0xff2563eb },
        { &Palette::accentFonce,     "accentFonce",     0xff1d4ed8, 0xff1e3a8a },
    };

    // Palette must hold exactly one Colour per table entry (19 here), so adding a colour field
    // without an entry here stops the build.
    static_assert (sizeof (Palette) == std::size (entrees) * sizeof (juce::Colour), "une couleur par champ");
    for (const auto& e : entrees)
    {
        EXPECT_EQ ((paletteSombre().*e.champ).getARGB(), e.sombre) << e.nom;
        EXPECT_EQ ((paletteClaire().*e.champ).getARGB(), e.claire) << e.nom;
    }

    // No theme has been applied in this test, so the current palette must be the dark one that the
    // fixture restores.
    EXPECT_EQ (&paletteCourante(), &paletteSombre());
}

TEST_F (Theme, ClairPuisSombreSurUnVraiLookAndFeel)
{
    Temoin editeur, enfant;
    editeur.addChildComponent (enfant);
    juce::LookAndFeel_V4 apparence;
    editeur.setLookAndFeel (&apparence);
    // Zeroed after setLookAndFeel, so the counts below measure only what appliquerTheme sends.
    editeur.changements = enfant.changements = 0;

    // false selects the light theme.
    appliquerTheme (editeur, apparence, false);

    EXPECT_EQ (&paletteCourante(), &paletteClaire());
    verifierSchema (apparence, schemaClair);
    for (const auto& r : reprises)
        EXPECT_EQ (apparence.findColour (r.id).getARGB(), r.clair) << std::hex << r.id;
    // La fenêtre d'infobulles, enfant de l'éditeur sans apparence propre, lit les mêmes couleurs.
    EXPECT_EQ (enfant.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (editeur.changements, 1);
    // One notification per application, and it reaches the child as well as the component the
    // theme was applied to.
    EXPECT_EQ (enfant.changements, 1);

    // Switching back to dark must overwrite both the scheme and the seven light overrides on the
    // same LookAndFeel.
    appliquerTheme (editeur, apparence, true);

    EXPECT_EQ (&paletteCourante(), &paletteSombre());
    verifierSchema (apparence, schemaSombre);
    for (const auto& r : reprises)
        EXPECT_EQ (apparence.findColour (r.id).getARGB(), r.sombre) << std::hex << r.id;
    EXPECT_EQ (editeur.changements, 2);
    EXPECT_EQ (enfant.changements, 2);

    // apparence is declared after the two components, so it is destroyed first. Detaching here
    // keeps editeur from pointing at a dead LookAndFeel.
    editeur.setLookAndFeel (nullptr);
}

TEST_F (Theme, DeuxEditeursPartagentLaPalette)
{
    juce::Component premier, second;
    juce::LookAndFeel_V4 a, b;
    appliquerTheme (premier, a, false);
    appliquerTheme (second, b, false);
    // Each call switches the palette for the whole module, not just for its own component.
    EXPECT_EQ (&paletteCourante(), &paletteClaire());

    // Le dernier thème appliqué vaut pour tout le module ; l'apparence de l'autre n'est pas touchée.
    appliquerTheme (second, b, true);
    EXPECT_EQ (&paletteCourante(), &paletteSombre());
    // Applying to second touches only b. a keeps the light tooltip background it was given.
    EXPECT_EQ (a.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xffffffffu);
}

TEST (Polices, RepliSansAvenirNextCondensed)
{
    const auto installee = juce::Font::findAllTypefaceNames().contains ("Avenir Next Condensed");
    // The availability helper must agree with the system's real font list, because the
    // expectations below branch on it.
    ASSERT_EQ (avenirDisponible(), installee);

    const auto grasse = policeEtiquette (12.5f, true);
    const auto normale = policeEtiquette (10.5f, false);
    EXPECT_FLOAT_EQ (grasse.getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (normale.getHeight(), 10.5f);
    // The label font adds no extra kerning on either path.
    EXPECT_FLOAT_EQ (grasse.getExtraKerningFactor(), 0.0f);

    if (installee)
    {
        EXPECT_EQ (grasse.getTypefaceName(), "Avenir Next Condensed");
        EXPECT_EQ (grasse.getTypefaceStyle(), "Demi Bold");
        EXPECT_EQ (normale.getTypefaceStyle(), "Medium");
        EXPECT_FLOAT_EQ (grasse.getHorizontalScale(), 1.0f);
        // With the family installed, no condensing is applied, and the fallback checks below do
        // not apply.
        return;
    }

    // La police par défaut, grasse à la place de "Demi Bold", resserrée à 0,86.
    EXPECT_EQ (grasse.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (grasse.isBold());
    EXPECT_FALSE (normale.isBold());
    // The fallback emulates the condensed face by squeezing the default font horizontally to 0.86.
    EXPECT_FLOAT_EQ (grasse.getHorizontalScale(), 0.86f);
    EXPECT_FLOAT_EQ (normale.getHorizontalScale(), 0.86f);

    const juce::String texte ("OPTICAL TUBE COMPRESSOR");
    const auto large = largeurTexte (policeSysteme (12.5f, juce::Font::bold), texte);
    ASSERT_GT (large, 50.0f);
    // Compares against the uncondensed system bold font. For example, a width of 200 px means
    // about 172 px is expected, with 2 px of tolerance.
    EXPECT_NEAR (largeurTexte (grasse, texte), 0.86f * large, 0.01f * large);
}

TEST (Polices, FuturaSystemeEtPetitesCapitales)
{
    const auto futura = policeFutura (16.0f);
    EXPECT_FLOAT_EQ (futura.getHeight(), 16.0f);
    // Extra kerning of 0.32 em is applied whether or not the family is installed.
    EXPECT_FLOAT_EQ (futura.getExtraKerningFactor(), 0.32f);

    const auto installee = juce::Font::findAllTypefaceNames().contains ("Futura");
    const auto parDefaut = juce::Font (16.0f);
    if (installee)
    {
        EXPECT_EQ (futura.getTypefaceName(), "Futura");
        EXPECT_EQ (futura.getTypefaceStyle(), "Medium");
    }
    else
    {
        // Remplacée par la police par défaut, avec ses métriques : pas l'ascendante pleine hauteur
        // de la police vide que JUCE 7 donne pour une famille absente.
        EXPECT_EQ (futura.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_FALSE (futura.isBold());
        // A requested "Bold" style becomes the bold flag on the replacement font.
        EXPECT_TRUE (policeOuRemplacement ("Futura", "Bold", 10.0f).isBold());
        EXPECT_FLOAT_EQ (futura.getAscent(), parDefaut.getAscent());
        // At a height of 16, an ascent below 15 shows real metrics rather than a full-height
        // ascent.
        EXPECT_LT (futura.getAscent(), 15.0f);
    }

    // Le nom s'écrit, espacé de 0,32 em après chacune des sept lettres.
    const juce::String nom ("BREVALD");
    const auto sansEspace = largeurTexte (futura.withExtraKerningFactor (0.0f), nom);
    ASSERT_GT (sansEspace, 30.0f);
    // Kerning adds 0.32 × 16 = 5.12 px after each letter, so 7 letters add 35.84 px to the
    // unkerned width, within half a pixel.
    EXPECT_NEAR (largeurTexte (futura, nom), sansEspace + 7 * 0.32f * 16.0f, 0.5f);

    // policeSysteme turns style flags into bold and italic on the default sans-serif font, with no
    // horizontal scaling.
    const auto systeme = policeSysteme (11.0f, juce::Font::bold | juce::Font::italic);
    EXPECT_EQ (systeme.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (systeme.isBold());
    EXPECT_TRUE (systeme.isItalic());
    EXPECT_FALSE (policeSysteme (12.0f, 0).isBold());
    EXPECT_FLOAT_EQ (systeme.getHorizontalScale(), 1.0f);

    const auto capitales = policePetitesCapitales (11.5f);
    // Small capitals use the default sans-serif font in bold, at the given height, with 0.14 em of
    // extra kerning.
    EXPECT_EQ (capitales.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (capitales.isBold());
    EXPECT_FLOAT_EQ (capitales.getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (capitales.getExtraKerningFactor(), 0.14f);

}

TEST (SansDessin, LeCurseurRotatifNePeintRienLeRestePeint)
{
    // Paints the slider into a fully transparent image and counts the pixels left with non-zero
    // alpha.
    const auto peint = [] (juce::Slider& curseur)
    {
        juce::Image image (juce::Image::ARGB, curseur.getWidth(), curseur.getHeight(), true);
        juce::Graphics g (image);
        curseur.paintEntireComponent (g, true);
        int encres = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                encres += image.getPixelAt (x, y).getAlpha() != 0;
        return encres;
    };

    juce::Slider rotatif (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    rotatif.setBounds (0, 0, 72, 72);
    rotatif.setRange (0.0, 1.0);
    juce::LookAndFeel_V4 ordinaire;
    rotatif.setLookAndFeel (&ordinaire);
    // This baseline shows that the slider draws with the ordinary look-and-feel, so a count of
    // zero later comes from sansDessin alone.
    ASSERT_GT (peint (rotatif), 100);   // le même curseur se voit avec l'apparence ordinaire

    rotatif.setLookAndFeel (&sansDessin());
    // Both ends of the range and a value in between, so no thumb position leaves a mark.
    for (auto valeur : { 0.0, 0.37, 1.0 })
    {
        rotatif.setValue (valeur);
        EXPECT_EQ (peint (rotatif), 0) << valeur;
    }

    juce::Slider lineaire (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    lineaire.setBounds (0, 0, 100, 20);
    lineaire.setLookAndFeel (&sansDessin());
    // sansDessin blanks only rotary sliders. A linear slider under it still draws.
    EXPECT_GT (peint (lineaire), 100);

    rotatif.setLookAndFeel (nullptr);
    // Both sliders are detached before the function-local LookAndFeel instances go out of scope.
    lineaire.setLookAndFeel (nullptr);
}
