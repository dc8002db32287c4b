#include "BancBoutonAuto.h"
#include "Souris.h"
#include "editor/Dessin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{
    using brevald::autoreglage::Auto;
    using essai::autoreglage::utf8;

    constexpr int capacite = essai::BancBoutonAuto::capacite;
    const juce::Colour orangeVoyant (0xffffa53a);

    bool proche (juce::Colour a, juce::Colour b, int ecart)
    {
        return std::abs (a.getAlpha() - b.getAlpha()) <= ecart && std::abs (a.getRed() - b.getRed()) <= ecart
            && std::abs (a.getGreen() - b.getGreen()) <= ecart && std::abs (a.getBlue() - b.getBlue()) <= ecart;
    }

    // Pixels de la boîte du libellé (au-dessus de la barre) de cette couleur, à 2 près.
    int pixelsDuLibelle (const juce::Image& image, juce::Colour c)
    {
        int n = 0;
        for (int y = 2; y < 23; ++y)
            for (int x = 32; x < 187; ++x)
                n += proche (image.getPixelAt (x, y), c, 2) ? 1 : 0;
        return n;
    }

    // La couleur du haut du dégradé, à une unité près : sous le bord et le filet de lumière, on la
    // prolonge depuis les lignes 2 à 6 (au-dessus du libellé) jusqu'au départ du dégradé, y = 0,5.
    juce::Colour couleurDuHaut (const juce::Image& image)
    {
        const auto prolonger = [&] (auto composante)
        {
            double sr = 0, sc = 0, srr = 0, src = 0;
            for (int r = 2; r <= 6; ++r)
            {
                const double c = composante (image.getPixelAt (100, r));
                sr += r; sc += c; srr += r * r; src += r * c;
            }
            const double pente = (5 * src - sr * sc) / (5 * srr - sr * sr);
            const double origine = (sc - pente * sr) / 5;
            return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (origine + pente * 0.5));
        };
        return juce::Colour (prolonger ([] (juce::Colour c) { return c.getRed(); }),
                             prolonger ([] (juce::Colour c) { return c.getGreen(); }),
                             prolonger ([] (juce::Colour c) { return c.getBlue(); }), (juce::uint8) 255);
    }

    // Le niveau du voyant lu dans un rendu du bouton : celui, au centième près, du voyant de la
    // trousse de dessin peint à (17,5 ; 15) de rayon 5 dont le corps a la même teinte.
    float niveauVoyant (const juce::Image& rendu)
    {
        // Dans le corps opaque, hors du reflet : le fond n'y change rien.
        constexpr int x = 19, y = 17;
        static const auto teintes = []
        {
            std::vector<juce::Colour> t;
            for (int i = 0; i <= 100; ++i)
            {
                juce::Image image (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
                juce::Graphics g (image);
                dessinerVoyant (g, { 17.5f, 15.0f }, 5.0f, orangeVoyant, (float) i / 100.0f);
                t.push_back (image.getPixelAt (x, y));
            }
            return t;
        }();

        const auto p = rendu.getPixelAt (x, y);
        int meilleur = 0, ecartMin = 1 << 30;
        for (int i = 0; i <= 100; ++i)
        {
            const auto& t = teintes[(size_t) i];
            const int ecart = std::abs (p.getRed() - t.getRed()) + std::abs (p.getGreen() - t.getGreen())
                            + std::abs (p.getBlue() - t.getBlue());
            if (ecart < ecartMin)
            {
                ecartMin = ecart;
                meilleur = i;
            }
        }
        return (float) meilleur / 100.0f;
    }

    struct BancEssai : essai::BancBoutonAuto
    {
        juce::RangedAudioParameter& parametre (const char* id) { return *processeur.etat.getParameter (id); }
        float valeur (const char* id) { return parametre (id).convertFrom0to1 (parametre (id).getValue()); }

        // Comme l'utilisateur au bouton de la face avant : un geste complet.
        void regler (const char* id, float v)
        {
            auto& p = parametre (id);
            p.beginChangeGesture();
            p.setValueNotifyingHost (p.convertTo0to1 (v));
            p.endChangeGesture();
        }

        // Le plus bas et le plus haut niveau du voyant sur un peu plus d'une période de pulsation,
        // la boucle de messages arrêtée : le contrôleur ne change pas d'état pendant ce temps.
        std::pair<float, float> balayerVoyant()
        {
            auto bas = 2.0f, haut = -1.0f;
            const auto fin = juce::Time::getMillisecondCounterHiRes() + 1150.0;
            while (juce::Time::getMillisecondCounterHiRes() < fin)
            {
                const auto n = niveauVoyant (rendu());
                bas = std::min (bas, n);
                haut = std::max (haut, n);
                juce::Thread::sleep (25);
            }
            return { bas, haut };
        }
    };

    class BoutonAutoEssai : public testing::Test, public BancEssai {};
}

// La souris passe par le pair de la fenêtre : c'est le framework qui appelle mouseEnter et mouseExit.
TEST_F (BoutonAutoEssai, LeSurvolEclaircitLeHautEtLaSortieLeRend)
{
    EXPECT_TRUE (proche (couleurDuHaut (rendu()), juce::Colour (0xff23455f), 1)) << couleurDuHaut (rendu()).toString();

    fenetre->survoler (centre());
    ASSERT_EQ (fenetre->sousLaSouris(), &bouton);
    EXPECT_TRUE (bouton.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (proche (couleurDuHaut (rendu()), juce::Colour (0xff3a5870), 1)) << couleurDuHaut (rendu()).toString();

    fenetre->quitter();
    EXPECT_TRUE (proche (couleurDuHaut (rendu()), juce::Colour (0xff23455f), 1)) << couleurDuHaut (rendu()).toString();
}

// L'écoute jouée bloc par bloc : le compte à rebours est ceil ((1 − r) × 6) sur la part captée r.
TEST_F (BoutonAutoEssai, LeCompteAReboursSuitLaCapture)
{
    preparer();
    cliquer();
    ASSERT_EQ (etat(), Auto::etatEcoute);

    const struct
    {
        int captes;
        const char* libelle;
    } ecoute[] = {
        { 0, "LANCE LA LECTURE…" },
        { 512, "ÉCOUTE… 6 s" },
        { capacite / 6 - 512, "ÉCOUTE… 6 s" },
        // 1/6 en simple précision est un peu plus que 1/6 : il reste un peu moins de 5 s.
        { capacite / 6, "ÉCOUTE… 5 s" },
        { capacite / 3, "ÉCOUTE… 4 s" },
        { capacite / 2, "ÉCOUTE… 3 s" },
        { capacite - 512, "ÉCOUTE… 1 s" },
        // Pleine avant que le minuteur d'Auto l'ait vue : l'état est encore l'écoute.
        { capacite, "CALCUL…" },
    };

    for (const auto& c : ecoute)
    {
        jouerJusqua (c.captes);
        ASSERT_EQ (captes(), c.captes);
        ASSERT_EQ (etat(), Auto::etatEcoute);

        // En écoute, chaque appel repeint : le voyant bat même quand rien d'autre ne bouge.
        EXPECT_TRUE (bouton.rafraichir()) << c.captes;
        EXPECT_EQ (bouton.libelle, utf8 (c.libelle)) << c.captes;

        // La barre, orange jusqu'à la part captée des 153 pixels de sa piste, sombre au-delà.
        const auto image = rendu();
        const auto fin = 32.5f + 153.0f * (float) c.captes / (float) capacite;
        if (fin > 36.0f)
        {
            EXPECT_EQ (image.getPixelAt ((int) fin - 2, 25), orangeVoyant) << c.captes;
        }
        if (fin < 182.0f)
        {
            const auto piste = image.getPixelAt ((int) fin + 3, 25);
            EXPECT_FALSE (proche (piste, orangeVoyant, 40)) << c.captes;
            EXPECT_LT (piste.getBrightness(), image.getPixelAt ((int) fin + 3, 22).getBrightness() * 0.8f) << c.captes;
        }
    }
}

TEST_F (BoutonAutoEssai, DuClicALAnnulationAvecUnClicPendantLeCalcul)
{
    preparer();
    regler ("seuil", -6.0f);
    regler ("gain", 12.0f);
    EXPECT_EQ (bouton.libelle, "AUTO");
    EXPECT_EQ (niveauVoyant (rendu()), 0.0f);

    cliquer();
    ASSERT_EQ (etat(), Auto::etatEcoute);
    EXPECT_EQ (bouton.libelle, utf8 ("LANCE LA LECTURE…"));

    // Lecture arrêtée : le voyant bat entre 0,45 et 1, la piste de la barre est vide.
    const auto [basEcoute, hautEcoute] = balayerVoyant();
    EXPECT_GE (basEcoute, 0.44f);
    EXPECT_GT (hautEcoute - basEcoute, 0.4f);
    EXPECT_FALSE (proche (rendu().getPixelAt (34, 25), orangeVoyant, 40));

    jouerJusqua (capacite);
    ASSERT_TRUE (attendreEtat (Auto::etatCalcul));
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_EQ (bouton.libelle, utf8 ("CALCUL…"));
    const auto [basCalcul, hautCalcul] = balayerVoyant();
    EXPECT_GE (basCalcul, 0.44f);
    EXPECT_GT (hautCalcul - basCalcul, 0.4f);

    // Un clic pendant le calcul ne change rien ; l'état ne peut bouger qu'avec la boucle de messages.
    essai::EcouteParametre seuil (parametre ("seuil")), gain (parametre ("gain"));
    cliquer();
    EXPECT_EQ (etat(), Auto::etatCalcul);
    EXPECT_EQ (bouton.libelle, utf8 ("CALCUL…"));
    EXPECT_TRUE (seuil.evenements.empty());
    EXPECT_TRUE (gain.evenements.empty());

    // Le résultat arrive quand même.
    ASSERT_TRUE (attendreEtat (Auto::etatApplique)) << processeur.reglageAuto.messageCourant();
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_FALSE (bouton.rafraichir());
    EXPECT_EQ (bouton.libelle, "ANNULER L'AUTO");
    EXPECT_EQ (seuil.gestesAvecChangement(), 1);
    EXPECT_NE (valeur ("seuil"), -6.0f);

    // Allumé fixe, sans pulsation ni barre.
    const auto [basApplique, hautApplique] = balayerVoyant();
    EXPECT_GE (basApplique, 0.99f);
    EXPECT_LE (hautApplique - basApplique, 0.01f);

    // L'annulation, vue de l'hôte : un geste par paramètre, qui rend la valeur d'avant.
    seuil.effacer();
    gain.effacer();
    cliquer();
    EXPECT_EQ (etat(), Auto::etatRepos);
    EXPECT_EQ (bouton.libelle, "AUTO");
    EXPECT_EQ (niveauVoyant (rendu()), 0.0f);
    EXPECT_EQ (processeur.reglageAuto.messageCourant(), utf8 ("Réglages d'avant l'Auto remis."));
    for (auto* e : { &seuil, &gain })
    {
        EXPECT_EQ (e->gestesAvecChangement(), 1);
        ASSERT_EQ (e->compter (essai::EcouteParametre::Evenement::valeur), 1);
    }
    EXPECT_NEAR (parametre ("seuil").convertFrom0to1 (seuil.evenements[1].normalise), -6.0f, 1e-3f);
    EXPECT_NEAR (parametre ("gain").convertFrom0to1 (gain.evenements[1].normalise), 12.0f, 1e-3f);

    // Trois clics traités, trois appels de quandClic, chacun après le nouveau libellé.
    EXPECT_EQ (libellesAuClic, (std::vector<juce::String> { utf8 ("LANCE LA LECTURE…"), utf8 ("CALCUL…"), "AUTO" }));
}

// Au repos ou après un message, le clic lance l'écoute, ou dit que l'instance n'est pas prête ; en
// écoute, il l'arrête. Le message d'erreur s'écrit en ambre éclairci, le reste en texte de façade.
TEST (BoutonAuto, UnClicDonneAuControleurSonEtapeSuivante)
{
    const auto pasPret = "Auto : le plugin n'est pas encore prêt : relance la lecture.";
    const struct
    {
        const char* quoi;
        std::function<void (BancEssai&)> miseEnPlace;
        int etatApres;
        const char* libelle;
        const char* message;
    } cas[] = {
        { "repos, instance préparée", [] (BancEssai& b) { b.preparer(); },
          Auto::etatEcoute, "LANCE LA LECTURE…", "" },
        { "repos, jamais préparée", [] (BancEssai&) {},
          Auto::etatMessage, "AUTO", pasPret },
        { "message, puis préparée", [] (BancEssai& b) { b.cliquer(); b.preparer(); b.libellesAuClic.clear(); },
          Auto::etatEcoute, "LANCE LA LECTURE…", "" },
        { "écoute", [] (BancEssai& b) { b.preparer(); b.cliquer(); b.jouerJusqua (5120); b.libellesAuClic.clear(); },
          Auto::etatRepos, "AUTO", "Auto arrêté." },
    };

    for (const auto& c : cas)
    {
        BancEssai b;
        c.miseEnPlace (b);
        b.cliquer();

        EXPECT_EQ (b.etat(), c.etatApres) << c.quoi;
        EXPECT_EQ (b.bouton.libelle, utf8 (c.libelle)) << c.quoi;
        EXPECT_EQ (b.processeur.reglageAuto.messageCourant(), utf8 (c.message)) << c.quoi;
        EXPECT_EQ (b.libellesAuClic, std::vector<juce::String> { utf8 (c.libelle) }) << c.quoi;

        const auto image = b.rendu();
        const auto erreur = c.etatApres == Auto::etatMessage;
        EXPECT_EQ (pixelsDuLibelle (image, juce::Colour (0xfff7b950)) > 0, erreur) << c.quoi;
        EXPECT_EQ (pixelsDuLibelle (image, texteFacade) > 0, ! erreur) << c.quoi;

        // Le voyant bat pendant l'écoute, éteint sinon.
        if (c.etatApres == Auto::etatEcoute)
            EXPECT_GE (niveauVoyant (image), 0.44f) << c.quoi;
        else
            EXPECT_EQ (niveauVoyant (image), 0.0f) << c.quoi;
    }
}

// Pressé sur le bouton, relâché ailleurs : rien. La position relâchée compte en pixels entiers.
TEST (BoutonAuto, RelacherHorsDuBoutonNeFaitRien)
{
    const struct
    {
        juce::Point<float> relache;
        bool agit;
    } cas[] = {
        { { 98.0f, 15.0f }, true },
        { { 195.4f, 29.4f }, true },
        { { 195.6f, 15.0f }, false },
        { { 98.0f, 29.6f }, false },
        { { -0.6f, 15.0f }, false },
        { { 250.0f, -15.0f }, false },
    };

    for (const bool enEcoute : { false, true })
        for (const auto& c : cas)
        {
            BancEssai b;
            b.preparer();
            if (enEcoute)
            {
                b.cliquer();
                b.libellesAuClic.clear();
            }
            const auto avant = b.etat();
            const auto libelleAvant = b.bouton.libelle;

            b.fenetre->presser (b.centre());
            b.fenetre->glisser (c.relache);
            b.fenetre->relacher (c.relache);

            const auto quoi = juce::String (enEcoute ? "en écoute, " : "au repos, ") + c.relache.toString();
            if (c.agit)
            {
                EXPECT_NE (b.etat(), avant) << quoi;
                EXPECT_EQ (b.libellesAuClic.size(), 1u) << quoi;
            }
            else
            {
                EXPECT_EQ (b.etat(), avant) << quoi;
                EXPECT_EQ (b.bouton.libelle, libelleAvant) << quoi;
                EXPECT_TRUE (b.libellesAuClic.empty()) << quoi;
            }
        }
}

// rafraichir repeint (et le dit) quand le libellé, l'état ou la progression de plus de 0,004 change.
// Ici, à libellé et état égaux au repos, seule la progression bouge : une écoute arrêtée garde son
// compte jusqu'à ce que l'hôte prépare l'instance à une autre fréquence.
TEST_F (BoutonAutoEssai, RafraichirNeRepeintQueCeQuiAChange)
{
    // Ce que rafraichir dit, et ce qu'il a vraiment demandé au framework.
    const auto rafraichirEtVoir = [this]
    {
        const auto avant = repeintes.demandes;
        const bool dit = bouton.rafraichir();
        return std::pair { dit, repeintes.demandes > avant };
    };

    preparer();
    EXPECT_EQ (rafraichirEtVoir(), std::pair (false, false));

    const struct
    {
        int captes;
        bool repeint;
    } cas[] = {
        { 512, false },
        { 1024, false },   // 0,0036 de la capture
        { 1536, true },    // 0,0053
        { capacite / 2, true },
    };

    auto frequence = BancBoutonAuto::frequence;
    for (const auto& c : cas)
    {
        cliquer();
        jouerJusqua (c.captes);
        cliquer();
        ASSERT_EQ (etat(), Auto::etatRepos);

        EXPECT_EQ (rafraichirEtVoir(), std::pair (false, false)) << c.captes;

        frequence = frequence == 48000.0 ? 44100.0 : 48000.0;
        preparer (frequence);
        ASSERT_EQ (captes(), 0);

        EXPECT_EQ (rafraichirEtVoir(), std::pair (c.repeint, c.repeint)) << c.captes;
        EXPECT_EQ (bouton.libelle, "AUTO");
        EXPECT_EQ (bouton.progressionAffichee, 0.0f);
    }
}
