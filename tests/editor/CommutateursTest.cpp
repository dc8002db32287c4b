// Les sélecteurs rotatifs et les leviers, essayés à la souris dans une vraie fenêtre, les paramètres
// vus du côté de l'hôte, l'affichage lu dans leur rendu.

#include "editor/Inverseur.h"
#include "editor/Selecteur.h"
#include "editor/theme/Polices.h"
#include "processor/TolvaProcessor.h"

#include "Images.h"
#include "Souris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace
{
    using P = juce::Point<float>;

    // Mode positions, each written as value, pointer angle in degrees and label, as the expected
    // displays below confirm. The values are listed as 0, 2, 1, which is the stepping order the
    // first click case walks: fixed, fixed/man., manual, then back to fixed.
    const std::vector<OptionSelecteur> positionsMode { { 0, -48.0f, "fixed" }, { 2, 0.0f, "fixed/man." },
                                                       { 1, 48.0f, "manual" } };
    const std::vector<OptionSelecteur> positionsVu { { 0, 0.0f, "compression" }, { 1, 48.0f, "output" } };
    // Sans "manual", et dans le désordre : le sélecteur doit les trier.
    const std::vector<OptionSelecteur> positionsSansManual { { 2, 48.0f, "fixed/man." }, { 0, -48.0f, "fixed" } };

    // Sets a parameter from its raw unit value by mapping it through the parameter's own range.
    // This notifies the host and every listener, just as the window would.
    void regler (juce::RangedAudioParameter& p, float brut) { p.setValueNotifyingHost (p.convertTo0to1 (brut)); }
    // Reads the value back in raw units, so the tests can compare it directly with 0, 1 or 2
    // instead of a normalised fraction.
    float brut (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

    // Every snapshot is taken at this scale, so panel coordinates must be multiplied by it before
    // a pixel is read.
    constexpr float echelle = 4.0f;

    juce::Image instantane (juce::Component& c)
    {
        // The `true` includes child components, so the snapshot shows the control exactly as it
        // paints.
        return c.createComponentSnapshot (c.getLocalBounds(), true, echelle);
    }

    // Direction, en degrés, du trait clair du pointeur : le centre de ses pixels vu du centre du
    // bouton (60, 54). Les libellés sont plus loin que 26 pixels.
    float anglePointeur (juce::Component& c)
    {
        // The pointer direction is the centroid of the bright pixels within 26 panel pixels of the
        // knob centre. That radius keeps the labels, which sit farther out, from pulling the
        // result.
        const auto image = instantane (c);
        const P centre (60.0f * echelle, 54.0f * echelle);
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (centre.getDistanceFrom ({ (float) x, (float) y }) < 26.0f * echelle && essai::clair (image.getPixelAt (x, y)))
                {
                    sx += x - centre.x;
                    sy += y - centre.y;
                    ++n;
                }
        // Screen y grows downward, so -sy points up and atan2(sx, -sy) gives degrees clockwise
        // from noon. A pointer straight right gives sx > 0, sy = 0 and 90°; straight up gives sx =
        // 0, -sy > 0 and 0°. NaN when nothing is bright makes any EXPECT_NEAR fail, instead of
        // quietly reading as 0°.
        return n == 0 ? std::nanf ("") : (float) juce::radiansToDegrees (std::atan2 (sx / n, -sy / n));
    }

    // Levier en haut : sa boule couvre (28, 22), au-dessus de l'écrou ; en bas, rien n'y est peint.
    bool levierEnHaut (juce::Component& c)
    {
        // At 4× scale the probe lands inside the raised ball. An alpha above 0xc0 means the ball
        // is drawn there, so the lever is up.
        return essai::pixel (instantane (c), { 28.0f, 22.0f }, echelle).getAlpha() > 0xc0;
    }

    // mode and modeSansManual both bind the "mode" parameter and differ only in their position
    // lists. vu binds "vu", and compression builds a lever instead of a selector.
    enum class Commande { mode, vu, modeSansManual, compression };

    // Une commande posée dans sa fenêtre, sur le paramètre d'un vrai processeur mis d'abord à `depart`.
    struct Banc
    {
        // processeur is declared before parametre, so it is already constructed when this
        // initialiser looks the parameter up. Reordering those fields would bind a reference into
        // an object that does not exist yet.
        Banc (Commande c, float depart)
            : parametre (*processeur.etat.getParameter (c == Commande::vu            ? "vu"
                                                        : c == Commande::compression ? "compression"
                                                                                     : "mode"))
        {
            // The starting value is set before the control and the listener exist. The control
            // therefore starts from `depart`, and this setup change is never counted as a gesture.
            regler (parametre, depart);
            if (c == Commande::compression)
            {
                // The lever's centre is the same (28, 40) that the click tests press.
                inverseur = std::make_unique<TolvaEditor::Inverseur> (parametre, "COMP IN", "OUT", 1.0f);
                inverseur->placer ({ 28.0f, 40.0f });
            }
            else
            {
                const auto& positions = c == Commande::vu ? positionsVu
                                        : c == Commande::mode ? positionsMode : positionsSansManual;
                // The callback counts its calls and records the selector's value at that moment.
                // If it runs before make_unique has assigned selecteur, it records -1.
                selecteur = std::make_unique<TolvaEditor::Selecteur> (parametre, c == Commande::vu ? "meter" : "attack/release",
                                                                      positions, [this]
                                                                      {
                                                                          ++appels;
                                                                          valeurAuRappel = selecteur ? selecteur->valeur : -1;
                                                                      });
                // This placement is the centre that anglePointeur measures from and that the click
                // cases aim at.
                selecteur->placer ({ 60.0f, 54.0f });
            }
            // The window is built only after the control exists and is placed. The listener comes
            // last, so only the test's own clicks are recorded.
            fenetre.emplace (commande());
            ecoute.emplace (parametre);
        }

        // Exactly one of selecteur and inverseur is set by the constructor, so this always returns
        // the control that was built.
        juce::Component& commande() { return selecteur ? static_cast<juce::Component&> (*selecteur) : *inverseur; }

        // L'angle du pointeur en degrés ; pour un levier, 1 en haut et 0 en bas.
        float affichage() { return selecteur ? anglePointeur (*selecteur) : (levierEnHaut (*inverseur) ? 1.0f : 0.0f); }

        // Members are destroyed in reverse order. The listener and window go first, then the
        // controls, then the processor that owns the parameter they refer to.
        TolvaProcessor processeur;
        juce::RangedAudioParameter& parametre;
        // These two fields are only ever updated by the selector's callback; a lever leaves them
        // at their initial values.
        int appels = 0, valeurAuRappel = -1;
        std::unique_ptr<TolvaEditor::Selecteur> selecteur;
        std::unique_ptr<TolvaEditor::Inverseur> inverseur;
        std::optional<essai::FenetreEssai> fenetre;
        std::optional<essai::EcouteParametre> ecoute;
    };
}

// Each case builds a fresh bench and checks the starting display, then presses and releases for
// each click. A click that changes the value must give exactly one gesture with one begin event
// and one value event. A click that leaves the value unchanged, including a release outside the
// control, must give none.
TEST (Commutateurs, ClicsAuRelacheUnGesteParChangement)
{
    const P centre (60.0f, 54.0f), levier (28.0f, 40.0f);
    // 40 px à droite et 20 au-dessus : a ≈ 1,107 rad, au plus près de +48° ; 40 px à gauche : −90°.
    const P hautDroite (100.0f, 34.0f), gauche (20.0f, 54.0f);

    // presse and relache may differ, to test a release outside the control; valeur is raw units,
    // and affiche is degrees or 1/0 for a lever.
    struct Clic { P presse, relache; float valeur, affiche; };
    struct Cas { const char* nom; Commande commande; float depart, afficheDepart; std::vector<Clic> clics; };
    // In the "valeur sans position" case, value 1 is not among the positions, so the pointer sits
    // straight up at 0°. The selector sorts its positions by angle, and the click moves to the
    // second one: value 2 at 48°.
    const Cas cas[] = {
        { "pas a pas fixed, fixed/man., manual, fixed", Commande::mode, 0, -48,
          { { centre, centre, 2, 0 }, { centre, centre, 1, 48 }, { centre, centre, 0, -48 } } },
        { "vise en haut a droite depuis fixed", Commande::mode, 0, -48, { { hautDroite, hautDroite, 1, 48 } } },
        { "vise en haut a droite depuis fixed/man.", Commande::mode, 2, 0, { { hautDroite, hautDroite, 1, 48 } } },
        { "vise en haut a droite sur manual : rien", Commande::mode, 1, 48, { { hautDroite, hautDroite, 1, 48 } } },
        { "vise a gauche sur la ligne du centre", Commande::mode, 2, 0, { { gauche, gauche, 0, -48 } } },
        { "5 px sous la ligne du centre : pas suivant", Commande::mode, 0, -48, { { { 20, 59 }, { 20, 59 }, 2, 0 } } },
        { "a 26 px du centre : pas suivant", Commande::mode, 0, -48, { { { 86, 54 }, { 86, 54 }, 2, 0 } } },
        { "relache dehors, dessous puis a droite", Commande::mode, 0, -48,
          { { centre, { 60, 110 }, 0, -48 }, { hautDroite, { 120, 34 }, 0, -48 } } },
        { "vu sur output, clic sur output : rien", Commande::vu, 1, 48,
          { { hautDroite, hautDroite, 1, 48 }, { centre, centre, 0, 0 } } },
        { "valeur sans position : droit en haut, puis la deuxieme", Commande::modeSansManual, 1, 0,
          { { centre, centre, 2, 48 } } },
        { "levier in, out, in", Commande::compression, 1, 1, { { levier, levier, 0, 0 }, { levier, levier, 1, 1 } } },
        { "levier relache dehors", Commande::compression, 1, 1, { { levier, { 28, 80 }, 1, 1 } } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Banc banc (c.commande, c.depart);
        // The 3 unit tolerance allows for the centroid angle; for a lever the display is exactly 0
        // or 1, so it only separates those two states.
        EXPECT_NEAR (banc.affichage(), c.afficheDepart, 3.0f);

        // avant holds the value before each click, so one gesture is expected exactly when the
        // click changes the value.
        auto avant = c.depart;
        for (const auto& k : c.clics)
        {
            // Events are cleared before each click, so every count below applies to this click
            // alone.
            banc.ecoute->effacer();
            banc.fenetre->presser (k.presse);
            banc.fenetre->relacher (k.relache);

            EXPECT_EQ (brut (banc.parametre), k.valeur);
            const int gestes = k.valeur != avant ? 1 : 0;
            EXPECT_EQ (banc.ecoute->gestesAvecChangement(), gestes);
            EXPECT_EQ (banc.ecoute->compter (essai::EcouteParametre::Evenement::debut), gestes);
            EXPECT_EQ (banc.ecoute->compter (essai::EcouteParametre::Evenement::valeur), gestes);
            EXPECT_NEAR (banc.affichage(), k.affiche, 3.0f);
            avant = k.valeur;
        }
    }
}

// Au début du geste que le clic ouvre, l'attache n'a encore rien renvoyé : la commande doit montrer
// encore son ancien état.
TEST (Commutateurs, LeClicNeChangePasLAffichageLuiMeme)
{
    // The witness listens on the same parameter and samples the display at the moment a gesture
    // begins. That moment falls inside the click, before the attachment has pushed the new value
    // back to the control.
    struct Temoin : juce::AudioProcessorParameter::Listener
    {
        explicit Temoin (Banc& b) : banc (b) { banc.parametre.addListener (this); }
        ~Temoin() override { banc.parametre.removeListener (this); }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool debut) override
        {
            if (debut)
                auDebut = banc.affichage();
        }
        Banc& banc;
        std::optional<float> auDebut;
    };

    // avant is the display expected when the gesture begins; apres is the display expected after
    // the click completes.
    struct Cas { Commande commande; float depart; P clic; float avant, apres; };
    const Cas cas[] = {
        { Commande::compression, 1.0f, { 28.0f, 40.0f }, 1.0f, 0.0f },
        { Commande::mode, 0.0f, { 60.0f, 54.0f }, -48.0f, 0.0f },
    };
    for (const auto& c : cas)
    {
        Banc banc (c.commande, c.depart);
        Temoin temoin (banc);
        banc.fenetre->cliquer (c.clic);
        // Checked first so that the optional is never dereferenced when no gesture started.
        ASSERT_TRUE (temoin.auDebut.has_value());
        EXPECT_NEAR (*temoin.auDebut, c.avant, 3.0f);
        EXPECT_NEAR (banc.affichage(), c.apres, 3.0f);
    }
}

// Un changement venu d'un autre fil (l'automation de l'hôte) passe par la mise à jour asynchrone
// de l'attache : rien ne bouge avant que la boucle des messages ne la livre.
TEST (Commutateurs, UnChangementDUnAutreFilAttendLaBoucleDesMessages)
{
    {
        Banc banc (Commande::compression, 1.0f);
        const auto avant = instantane (*banc.inverseur);
        // The thread is joined, so the parameter has definitely changed before the checks run. The
        // lever must still show its old state until the message loop is pumped.
        std::thread ([&] { regler (banc.parametre, 0.0f); }).join();

        EXPECT_TRUE (banc.inverseur->enMarche);
        EXPECT_TRUE (essai::memesPixels (instantane (*banc.inverseur), avant));
        // This pumps the message loop for up to 2000 ms until the asynchronous update arrives,
        // then confirms the lever is painted down.
        EXPECT_TRUE (essai::pomperJusqua ([&] { return ! banc.inverseur->enMarche; }, 2000.0));
        EXPECT_FALSE (levierEnHaut (*banc.inverseur));
    }
    {
        Banc banc (Commande::mode, 0.0f);
        // The selector called back once during the bench's construction.
        ASSERT_EQ (banc.appels, 1);   // la mise à jour initiale
        const auto avant = instantane (*banc.selecteur);
        std::thread ([&] { regler (banc.parametre, 1.0f); }).join();

        // Until the message loop runs, the selector still holds 0, its callback has not fired
        // again, and its pixels are unchanged.
        EXPECT_EQ (banc.selecteur->valeur, 0);
        EXPECT_EQ (banc.appels, 1);
        EXPECT_TRUE (essai::memesPixels (instantane (*banc.selecteur), avant));
        EXPECT_TRUE (essai::pomperJusqua ([&] { return banc.appels == 2; }, 2000.0));
        // Le rappel voit déjà la nouvelle valeur : la fenêtre y règle ATTACK et RELEASE.
        EXPECT_EQ (banc.valeurAuRappel, 1);
        // Value 1 is "manual" at 48°, so the repainted pointer must now point there.
        EXPECT_NEAR (anglePointeur (*banc.selecteur), 48.0f, 3.0f);
    }
}

// Le voyant d'EXT/INT branché comme la fenêtre le branche, sur la sidechain d'un vrai processeur
// qui a reçu un bloc.
TEST (Commutateurs, VoyantExtAllumeSeulementSurExtAvecUneCle)
{
    // absent means no level function is attached, so no LED is painted at all; eteint shows only
    // the opaque base; allume adds the halo.
    enum Voyant { absent, eteint, allume };
    struct Cas { const char* nom; bool branche; bool externe; int canauxCle; Voyant attendu; };
    const Cas cas[] = {
        { "INT sans cle", true, false, 0, eteint },
        { "INT avec cle", true, false, 2, eteint },
        { "EXT sans cle", true, true, 0, eteint },
        { "EXT avec cle mono", true, true, 1, allume },
        { "EXT avec cle stereo", true, true, 2, allume },
        { "sans fonction de niveau", false, true, 2, absent },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // Each case uses a fresh processor: stereo main input, a side-chain bus with canauxCle
        // channels, and stereo output.
        TolvaProcessor p;
        juce::AudioProcessor::BusesLayout d;
        d.inputBuses.add (juce::AudioChannelSet::stereo());
        d.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.canauxCle));
        d.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p.setBusesLayout (d));
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> bloc (2 + c.canauxCle, 512);
        bloc.clear();
        juce::MidiBuffer midi;
        // One silent block is processed before the lever is built, because the lambda below reads
        // sidechainActif from the processor's compressor.
        p.processBlock (bloc, midi);

        auto& externe = *p.etat.getParameter ("externe");
        regler (externe, c.externe ? 1.0f : 0.0f);
        TolvaEditor::Inverseur inverseur (externe, "EXT", "INT", 1.0f);
        inverseur.placer ({ 28.0f, 40.0f });
        if (c.branche)
            inverseur.niveauVoyant = [&] { return inverseur.enMarche && p.compresseur.sidechainActif.load() ? 1.0f : 0.0f; };

        const auto image = instantane (inverseur);
        // The LED sits 8 pixels right of the end of the "EXT" label, whose centre is at x 28, and
        // at y 10.
        const P led (28.0f + largeurTexte (policeEtiquette (11.5f, true), "EXT") / 2.0f + 8.0f, 10.0f);
        // Le socle (rayon 4,4) est opaque ; le halo (rayon 7,7) n'existe qu'allumé.
        const auto socle = essai::pixel (image, led, echelle).getAlpha();
        // 5.5 pixels out lies beyond the base but inside the halo, so this pixel is painted only
        // when the LED is lit.
        const auto halo = essai::pixel (image, led + P (5.5f, 0.0f), echelle).getAlpha();
        EXPECT_EQ (socle, c.attendu == absent ? 0 : 255);
        if (c.attendu == allume)
            EXPECT_GT (halo, 20);
        else
            EXPECT_EQ (halo, 0);
    }
}
