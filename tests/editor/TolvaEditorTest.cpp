/*
 * Exercises the compressor's editor window through the EssaiEditeur fixture, which supplies the
 * editor, its processor and helpers to render, publish auto-adjust states and set parameters. The
 * tests check the fixed 1180×364 layout down to each control's bounds, that any imposed size is
 * undone at once, and the wording of the status line. They also cover how the header message is
 * drawn, how the mode selector enables attack and release, which zones each timer tick repaints,
 * and how a missed appearance change is caught up. Pixel checks go through encre, which measures
 * what differs from the background in a zone. Waits go through attendreTic, which pumps messages
 * until the tick counter moves.
 */
#include "Editeur.h"
#include "Images.h"
#include "PairEnregistreur.h"
#include "Souris.h"
#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Inverseur.h"
#include "editor/Selecteur.h"
#include "editor/theme/Suivi.h"

#include <cmath>
#include <limits>

namespace
{
    using Editeur = essai::EssaiEditeur;
    using juce::Rectangle;

    // The literals below contain accented characters; reading them explicitly as UTF-8 makes the
    // resulting juce::String compare equal to the editor's own text.
    juce::String utf8 (const char* t) { return juce::String (juce::CharPointer_UTF8 (t)); }

    // Le compteur du minuteur avance d'un cran par tic : on attend le prochain.
    bool attendreTic (TolvaEditor& e)
    {
        // The counter is compared with != rather than >, so a tick is still seen if the counter
        // goes back to zero; after 500 ms without a tick this returns false, which callers turn
        // into a failed ASSERT.
        const auto avant = e.compteurTicks;
        return essai::pomperJusqua ([&] { return e.compteurTicks != avant; }, 500.0);
    }

    // Sum of the absolute red, green and blue differences with alpha ignored, from 0 for equal
    // colours up to 765 between black and white.
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
             + std::abs (a.getBlue() - b.getBlue());
    }

    struct Encre
    {
        int pixels = 0;           // pixels qui s'écartent du fond
        juce::Colour plusFonce;   // le plus éloigné du fond
        // Stays -1 when no pixel counts as ink, so callers check pixels > 0 before using it.
        int droite = -1;          // colonne la plus à droite touchée
    };

    // Scans every pixel of the zone row by row. Among those that count as ink, it keeps the count,
    // the rightmost column and the colour farthest from the background; with no ink, plusFonce
    // keeps its default colour.
    Encre encre (const juce::Image& image, Rectangle<int> zone, juce::Colour fond)
    {
        Encre e;
        int ecartMax = 0;
        for (int y = zone.getY(); y < zone.getBottom(); ++y)
            for (int x = zone.getX(); x < zone.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto ecart = distance (c, fond);
                // Differences of 24 or less, summed over the three channels, count as background,
                // so faint shading does not register as ink.
                if (ecart <= 24)
                    continue;
                ++e.pixels;
                e.droite = std::max (e.droite, x);
                // Strict comparison: of several pixels equally far from the background, the first
                // one scanned is kept.
                if (ecart > ecartMax)
                {
                    ecartMax = ecart;
                    e.plusFonce = c;
                }
            }
        return e;
    }
}

// Checks the fixed, non-resizable size, the exact bounds of every control and drawn zone, where
// the status message sits relative to the painted subtitle, and that the plate image is built only
// once.
TEST_F (Editeur, DispositionA1180Par364)
{
    auto& e = *editeur;
    EXPECT_EQ (e.getWidth(), 1180);
    EXPECT_EQ (e.getHeight(), 364);
    EXPECT_FALSE (e.isResizable());

    const std::pair<juce::Component*, Rectangle<int>> attendues[] = {
        { e.boutonGain.get(),           { 194, 59, 124, 104 } },
        { e.boutonRatio.get(),          { 359, 59, 124, 104 } },
        { e.boutonSeuil.get(),          { 529, 59, 124, 104 } },
        { e.selecteurVu.get(),          { 663, 59, 120, 104 } },
        { e.boutonAttaque.get(),        { 194, 164, 124, 104 } },
        { e.boutonRelache.get(),        { 359, 164, 124, 104 } },
        { e.selecteurMode.get(),        { 531, 164, 120, 104 } },
        { e.boutonFiltre.get(),         { 663, 164, 120, 104 } },
        { e.boutonMix.get(),            { 824, 194, 68, 75 } },
        { e.inverseurCompression.get(), { 131, 191, 56, 74 } },
        { e.inverseurExterne.get(),     { 1008, 201, 56, 74 } },
        { e.boutonAuto.get(),           { 968, 15, 196, 30 } },
    };
    // Every mismatch prints the actual bounds next to the expected ones.
    for (auto& [commande, zone] : attendues)
        EXPECT_EQ (commande->getBounds(), zone) << commande->getBounds().toString() << " au lieu de " << zone.toString();

    EXPECT_EQ (e.zoneEntete, Rectangle<int> (16, 12, 1148, 36));
    EXPECT_EQ (e.zonePanneau, Rectangle<int> (16, 58, 1148, 222));
    EXPECT_EQ (e.zoneStatut, Rectangle<int> (22, 288, 1136, 20));
    EXPECT_EQ (e.zoneVu, Rectangle<int> (817, 67, 199, 102));
    EXPECT_EQ (e.zoneLampe, Rectangle<int> (950, 213, 56, 56));

    // Le texte d'état finit 14 pixels avant AUTO et commence juste après le sous-titre dessiné.
    EXPECT_EQ (e.zoneMessage.getRight(), 968 - 14);
    EXPECT_EQ (e.zoneMessage.getY(), 12);
    EXPECT_EQ (e.zoneMessage.getHeight(), 36);
    // The subtitle's ink is looked for in a band starting at x 76, 600 pixels wide, at the
    // header's height. Its rightmost inked column fixes where the message may start: between 18
    // and 22 pixels to its right.
    const auto soustitre = encre (rendu(), { 76, 12, 600, 36 }, paletteCourante().fond);
    ASSERT_GT (soustitre.pixels, 0);
    EXPECT_GE (e.zoneMessage.getX(), soustitre.droite + 18);
    EXPECT_LE (e.zoneMessage.getX(), soustitre.droite + 18 + 4);

    // La plaque, rendue une fois au double du panneau ; les dispositions suivantes la gardent.
    ASSERT_EQ (e.facade.getWidth(), 2296);
    // 444 is twice the panel's height of 222, as 2296 is twice its width of 1148.
    ASSERT_EQ (e.facade.getHeight(), 444);
    // The pixel buffer's address is kept. Three more layouts at the same size must leave it in
    // place, showing that resized() did not render the plate again.
    const auto* plaque = e.facade.getPixelData();
    for (int i = 0; i < 3; ++i)
    {
        e.setSize (1180, 364);
        e.resized();
    }
    EXPECT_EQ (e.facade.getPixelData(), plaque);
}

// Quoi qu'on lui impose (un hôte, une vue qui la force), la fenêtre reprend aussitôt sa taille et
// sa disposition, sans jamais rendre sa plaque à une autre taille.
TEST_F (Editeur, UneAutreTailleEstAussitotRemise)
{
    auto& e = *editeur;
    const auto* plaque = e.facade.getPixelData();
    const auto vu = e.zoneVu;
    const auto bornesAuto = e.boutonAuto->getBounds();
    // Half of the largest int, so a huge width or height still leaves position plus size
    // representable.
    constexpr int grand = std::numeric_limits<int>::max() / 2;

    // Covers an empty rectangle, a 1×1 one, an offset with a wrong size and a very large size. It
    // also covers each dimension made huge on its own, and finally the correct size itself.
    const Rectangle<int> tailles[] = { { 0, 0, 0, 0 },      { 0, 0, 1, 1 },        { 10, 20, 800, 600 },
                                       { 0, 0, 100000, 100000 }, { 0, 0, grand, 364 }, { 0, 0, 1180, grand },
                                       { 0, 0, 1180, 364 } };
    for (const auto& t : tailles)
    {
        e.setBounds (t);
        // Only the size is restored and the position stays: {10, 20, 800, 600} must end as {10,
        // 20, 1180, 364}.
        EXPECT_EQ (e.getBounds(), t.withSize (1180, 364)) << t.toString();
        EXPECT_EQ (e.facade.getPixelData(), plaque) << t.toString();
        EXPECT_EQ (e.facade.getBounds(), Rectangle<int> (0, 0, 2296, 444)) << t.toString();
        EXPECT_EQ (e.zoneVu, vu) << t.toString();
        EXPECT_EQ (e.boutonAuto->getBounds(), bornesAuto) << t.toString();
    }
}

TEST_F (Editeur, LigneDEtat)
{
    const auto debut = utf8 ("Réduction de gain : ");
    const auto milieu = utf8 (" dB · retard de ");
    const auto fin = utf8 (" ms, compensé par ton logiciel");

    // Avant toute préparation : fréquence nulle, rien mesuré.
    EXPECT_EQ (editeur->texteStatut(), debut + "0,0" + milieu + "1,0" + fin);

    struct Cas { double frequence; const char* retard; };
    // The 49-sample latency produces the expected text: 49 / 44100 ≈ 1.11 ms prints "1,1", 49 /
    // 48000 ≈ 1.02 ms prints "1,0", and 49 / 96000 ≈ 0.51 ms prints "0,5".
    for (auto [frequence, retard] : { Cas { 44100.0, "1,1" }, Cas { 48000.0, "1,0" }, Cas { 96000.0, "0,5" } })
    {
        processeur.setRateAndBufferSizeDetails (frequence, 512);
        processeur.prepareToPlay (frequence, 512);
        ASSERT_EQ (processeur.compresseur.latence, 49);
        EXPECT_EQ (editeur->texteStatut(), debut + "0,0" + milieu + retard + fin) << frequence;
    }

    auto& c = processeur.compresseur;
    c.reductionGain.store (3.2f);
    c.sidechainActif.store (true);
    // The processor is still at 96 kHz from the last loop case, hence "0,5".
    EXPECT_EQ (editeur->texteStatut(), debut + "3,2" + milieu + "0,5" + fin) << "INT : pas de mention du sidechain";

    // Back to 48 kHz, so the latency part reads "1,0" in the full-sentence comparisons that
    // follow.
    processeur.setRateAndBufferSizeDetails (48000.0, 512);
    processeur.prepareToPlay (48000.0, 512);
    regler ("externe", 1.0f);
    ASSERT_TRUE (editeur->inverseurExterne->enMarche);
    EXPECT_EQ (editeur->texteStatut(),
               utf8 ("Réduction de gain : 3,2 dB · retard de 1,0 ms, compensé par ton logiciel · sidechain externe branché"));
    // In EXT mode with a key present, the indicator is fully lit.
    EXPECT_EQ (editeur->inverseurExterne->niveauVoyant(), 1.0f);

    // EXT mode with no key: the latency text stays, a warning is appended, and the indicator goes
    // out.
    c.sidechainActif.store (false);
    EXPECT_EQ (editeur->texteStatut(), debut + "3,2" + milieu + "1,0" + fin
                                           + utf8 (" · aucune entrée sidechain branchée : il écoute son propre son"));
    EXPECT_EQ (editeur->inverseurExterne->niveauVoyant(), 0.0f);

    // Sur INT, le voyant reste éteint même avec une clé branchée.
    c.sidechainActif.store (true);
    regler ("externe", 0.0f);
    EXPECT_EQ (editeur->inverseurExterne->niveauVoyant(), 0.0f);
}

// The same text is published first as a failure message, then as an applied result. The failure is
// drawn in the alert colour with thin strokes, the result in the secondary text colour with bold
// strokes, both right-aligned in zoneMessage. The idle state with empty text leaves the zone
// blank.
TEST_F (Editeur, TexteDEnteteEchecMaigreEnAlerteLeResteEnGras)
{
    const auto& palette = paletteCourante();
    const auto texte = utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture.");
    auto& e = *editeur;

    publier (brevald::autoreglage::Auto::etatMessage, texte);
    ASSERT_TRUE (attendreEntete (texte));
    const auto echec = encre (rendu(), e.zoneMessage, palette.fond);

    publier (brevald::autoreglage::Auto::etatApplique, texte);
    const auto compteRendu = encre (rendu(), e.zoneMessage, palette.fond);

    ASSERT_GT (echec.pixels, 0);
    // plusFonce, the most contrasted pixel, stands for the text colour. For the failure it must
    // lie nearer the alert colour than the secondary one, and the reverse holds for the applied
    // result.
    EXPECT_LT (distance (echec.plusFonce, palette.alerte), distance (echec.plusFonce, palette.texteSecondaire))
        << echec.plusFonce.toDisplayString (false);
    EXPECT_LT (distance (compteRendu.plusFonce, palette.texteSecondaire), distance (compteRendu.plusFonce, palette.alerte))
        << compteRendu.plusFonce.toDisplayString (false);
    // Le même texte en gras couvre nettement plus de pixels.
    EXPECT_GT ((double) compteRendu.pixels, 1.15 * echec.pixels);
    // Aligné à droite de sa zone.
    EXPECT_GE (echec.droite, e.zoneMessage.getRight() - 3);

    publier (brevald::autoreglage::Auto::etatRepos, {});
    ASSERT_TRUE (attendreEntete ({}));
    // No pixel of the message zone may differ from the background by more than the ink threshold.
    EXPECT_EQ (encre (rendu(), e.zoneMessage, palette.fond).pixels, 0);
}

// With the timer stopped, only the selector's own callback can enable or disable attack and
// release.
TEST_F (Editeur, ModeFixedEteintAttackEtReleaseAussitot)
{
    auto& e = *editeur;
    // Aucun tic ne peut y être pour quelque chose : seul le rappel du sélecteur agit.
    e.stopTimer();
    ASSERT_EQ (e.selecteurMode->valeur, 1);   // Manual
    ASSERT_TRUE (e.boutonAttaque->actif && e.boutonRelache->actif);

    essai::FenetreEssai fenetre (e);
    essai::EcouteParametre attaque (parametre ("attaque"));
    // Offsets of 60 and 62 fall near the horizontal middle of the 120- and 124-pixel-wide
    // controls; for the mode selector at {531, 164}, this gives the point (591, 218).
    const auto centreMode = e.selecteurMode->getBounds().getPosition().toFloat() + juce::Point<float> (60.0f, 54.0f);
    const auto centreAttaque = e.boutonAttaque->getBounds().getPosition().toFloat() + juce::Point<float> (62.0f, 54.0f);
    // Presses the attack knob, drags it 60 pixels up and releases it, a gesture that moves an
    // enabled knob.
    const auto tirer = [&] {
        fenetre.presser (centreAttaque);
        fenetre.glisser (centreAttaque - juce::Point<float> (0.0f, 60.0f));
        fenetre.relacher (centreAttaque - juce::Point<float> (0.0f, 60.0f));
    };

    // Après manual vient fixed, dans l'ordre des positions.
    fenetre.cliquer (centreMode);
    // Each click advances the selector: 1 (Manual) goes to 0 (fixed), then 0 goes to 2.
    ASSERT_EQ (e.selecteurMode->valeur, 0);
    for (auto* b : { e.boutonAttaque.get(), e.boutonRelache.get() })
    {
        EXPECT_FALSE (b->actif);
        EXPECT_FALSE (b->curseur.isEnabled());
    }
    // Fixed mode disables only attack and release; the other knobs stay active.
    EXPECT_TRUE (e.boutonRatio->actif);
    tirer();
    // EcouteParametre records events on the attack parameter, and a disabled knob must produce no
    // value event.
    EXPECT_EQ (attaque.compter (essai::EcouteParametre::Evenement::valeur), 0) << "un bouton éteint a bougé";

    // fixed/man. les rallume.
    fenetre.cliquer (centreMode);
    ASSERT_EQ (e.selecteurMode->valeur, 2);
    EXPECT_TRUE (e.boutonAttaque->actif && e.boutonRelache->actif);
    EXPECT_TRUE (e.boutonAttaque->curseur.isEnabled());
    tirer();
    // Once re-enabled, the same drag counts as exactly one gesture that changed the value.
    EXPECT_EQ (attaque.gestesAvecChangement(), 1);
}

// Records the rectangles invalidated on each tick through CadreEnregistreur. It checks that they
// are exactly the four measurement zones, in that order, plus the header once when a new message
// appears.
TEST_F (Editeur, UnTicRepeintLesQuatreZonesEtLEnteteSurChangement)
{
    auto& e = *editeur;
    essai::CadreEnregistreur cadre (e);
    auto& zones = cadre.pair().zones;

    // The VU zone {817, 67, 199, 102} grown by 8 on each side gives {809, 59, 215, 118}, and the
    // lamp and status zones equal zoneLampe and zoneStatut. Vector equality also checks the order
    // of the repaints.
    const std::vector<Rectangle<int>> parTic {
        { 809, 59, 215, 118 },              // le cadran et 8 pixels autour, pour son ombre
        { 950, 213, 56, 56 },               // la lampe
        { 22, 288, 1136, 20 },              // la ligne d'état
        e.inverseurExterne->getBounds(),    // le levier EXT/INT et son voyant
    };

    // A first full tick lets earlier invalidations through. zones is cleared only after it, so
    // each loop pass sees one tick's repaints alone.
    ASSERT_TRUE (attendreTic (e));
    for (int i = 0; i < 3; ++i)
    {
        zones.clear();
        ASSERT_TRUE (attendreTic (e));
        EXPECT_EQ (zones, parTic) << "tic " << i;
    }

    // Un nouveau texte publié : l'en-tête au tic qui le voit, puis plus. L'état du contrôleur ne
    // change pas, le bouton AUTO n'a rien à repeindre.
    publier (brevald::autoreglage::Auto::etatRepos, utf8 ("Auto arrêté."));
    zones.clear();
    ASSERT_TRUE (attendreTic (e));
    auto avecEntete = parTic;
    // The header's repaint comes after the four regular zones.
    avecEntete.push_back (e.zoneMessage);
    EXPECT_EQ (zones, avecEntete);

    zones.clear();
    ASSERT_TRUE (attendreTic (e));
    EXPECT_EQ (zones, parTic);

    // Les zones peintes, et seulement elles, reçoivent la fenêtre.
    auto& image = cadre.pair().image;
    // After clearing to transparent, peindre repaints only the last tick's zones. (1100, 120) lies
    // outside all four and stays transparent, while (1150, 290) lies inside the status zone (x
    // 22–1158, y 288–308) and shows the background.
    image.clear (image.getBounds());
    cadre.pair().peindre();
    EXPECT_EQ (image.getPixelAt (1100, 120), juce::Colour (0x00000000));
    EXPECT_EQ (image.getPixelAt (1150, 290), paletteCourante().fond);
}

// Paints the whole window once, changes every measured value, and lets three ticks repaint only
// their zones. The result is then compared pixel by pixel with a fresh full render.
TEST_F (Editeur, LesZonesDUnTicSuffisentAMontrerLesMesures)
{
    auto& e = *editeur;
    essai::CadreEnregistreur cadre (e);
    auto& pair = cadre.pair();
    // The full repaint gives the recorder a complete image on which partial repaints accumulate.
    e.repaint();
    pair.peindre();

    // Tout ce que les mesures changent : aiguille, lampe, ligne d'état, voyant d'EXT.
    auto& c = processeur.compresseur;
    regler ("externe", 1.0f);
    c.reductionGain.store (9.0f);
    c.mesureLampe.store (1.0f);
    c.sidechainActif.store (true);
    pair.peindre();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (attendreTic (e));
        pair.peindre();
    }
    // A needle below -1 shows the measurements did move, so the comparison is not between two
    // untouched images.
    ASSERT_LT (e.aiguilleVu, -1.0f);

    // Repeindre ces seules zones donne l'image d'une peinture entière, au pixel près.
    const auto entiere = rendu();
    int ecarts = 0;
    for (int y = 0; y < entiere.getHeight(); ++y)
        for (int x = 0; x < entiere.getWidth(); ++x)
            ecarts += pair.image.getPixelAt (x, y) != entiere.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (ecarts, 0);
}

TEST_F (Editeur, ThemeRattrapeEnTrenteTicsSansAvis)
{
    auto& e = *editeur;
    const bool systeme = estSombre();
    const auto& attendue = systeme ? paletteSombre() : paletteClaire();
    ASSERT_EQ (&paletteCourante(), &attendue);

    // La fenêtre a manqué un avis : elle croit l'autre apparence en vigueur et la montre.
    e.compteurTicks = 0;
    // Both the tracker's belief and the applied palette are set to the opposite appearance, so no
    // notification-driven path sees a mismatch.
    e.suivi.sombre = ! systeme;
    e.appliquerTheme (! systeme);
    ASSERT_NE (&paletteCourante(), &attendue);

    int tics = 0;
    // tics advances each time the counter differs from tics modulo 30, which follows a counter
    // that runs from 0 to 29 and back to 0. The timeout allows 40 ticks of 33 ms, scaled for
    // instrumented builds.
    const bool rattrape = essai::pomperJusqua ([&] {
        if (e.compteurTicks != tics % 30)
            ++tics;
        return &paletteCourante() == &attendue;
    }, 40 * 33.0 * essai::facteurInstrumentation);

    ASSERT_TRUE (rattrape);
    // Exactly thirty ticks pass before the palette matches the system again.
    EXPECT_EQ (tics, 30);
    EXPECT_EQ (e.suivi.sombre, systeme);
    EXPECT_EQ (e.apparence.findColour (juce::TooltipWindow::backgroundColourId),
               systeme ? juce::Colour (0xff181f22) : juce::Colour (0xffffffff));
    // (4, 300) lies left of the panel and status zones, which start at x 16 and x 22, so it shows
    // the background colour.
    EXPECT_EQ (rendu().getPixelAt (4, 300), attendue.fond);
}
