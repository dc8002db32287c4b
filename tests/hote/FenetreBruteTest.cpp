#include "VueBrute.h"
#include "editor/Images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

// La fenêtre de l'éditeur ouverte par un hôte négligent, par les seules interfaces VST3 (IPlugView et
// IPlugViewContentScaleSupport) : facteurs d'échelle et tailles absurdes, cadre lâché avant removed(),
// plug-in libéré sous la vue. La fenêtre garde sa taille de 1180 x 364 (fois l'échelle), le module ne
// rappelle jamais ce que l'hôte a lâché, ni ne lit ce qu'il a détruit.
namespace
{
    using essai::BoucleBrute;
    using essai::InstanceBrute;
    using essai::ModuleBrut;
    using essai::VueBrute;

    constexpr int largeur = 1180, hauteur = 364;
    // Le VU-mètre de la fenêtre, à l'échelle 1 : son aiguille ne bouge qu'au minuteur de l'éditeur.
    const juce::Rectangle<int> zoneVu { 817, 67, 199, 102 };

    // La plus petite fenêtre de pixels entiers qui contient la face avant à l'échelle s : 1770 x 546 à
    // 1,5, mais 1298 x 401 à 1,1 (400,4 pixels de haut).
    juce::Rectangle<int> aLEchelle (float s)
    {
        return { 0, 0, (int) std::ceil ((float) largeur * s), (int) std::ceil ((float) hauteur * s) };
    }

    // La fenêtre, sa taille annoncée et la dernière demandée à l'hôte valent `attendue`.
    void verifierTaille (const VueBrute& vue, juce::Rectangle<int> attendue, const std::string& cas)
    {
        EXPECT_EQ (vue.tailleAnnoncee(), attendue) << cas;
        EXPECT_EQ (vue.tailleFenetreModule(), attendue) << cas;
        const auto demande = vue.derniereDemande();
        EXPECT_TRUE (demande.isEmpty() || demande.withZeroOrigin() == attendue) << cas << " : demandé " << demande.toString();
    }

    // Sert la boucle jusqu'à ce que `zone` de la fenêtre satisfasse `voulu`, 20 s au plus : une peinture
    // attend son tour dans la boucle, plus longtemps sous un sanitiseur ou sur une machine chargée. Rend
    // la dernière capture.
    juce::Image attendreImage (VueBrute& vue, BoucleBrute& boucle, juce::Rectangle<int> zone,
                               const std::function<bool (const juce::Image&)>& voulu,
                               const std::function<void()>& entreDeuxTours = {})
    {
        auto image = vue.capturer (zone);
        for (int i = 0; i < 200 && ! voulu (image); ++i)
        {
            boucle.tourner (100.0, entreDeuxTours);
            image = vue.capturer (zone);
        }
        return image;
    }

    // Une fenêtre X vient au monde noire : peinte, elle a plus d'une couleur.
    bool peinte (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != image.getPixelAt (0, 0))
                    return true;
        return false;
    }

    // Le repos de la fenêtre, constaté capture après capture : peinte, et deux captures de suite
    // identiques. Sous Linux, le module se repeint lui-même, et cela ne suffit pas : sa peinture entière
    // laisse quelques pixels (4 ici, sur le levier EXT/INT) à un niveau près de ce qu'y mettent les
    // repeintes de son minuteur, limitées à leurs zones ; et une boucle affamée peut passer 100 ms sans
    // repeinte. Il faut donc en plus qu'il ait repeint une partie de sa fenêtre avant chacune des deux
    // captures, et rien d'entier depuis l'avant-dernière.
    struct Repos
    {
        bool constate (const VueBrute& vue, const juce::Image& image)
        {
            const auto dessins = vue.dessinsDeLaCapture();
            repeintesDeSuite = dessins.entiers == 0 && dessins.partiels > 0 ? repeintesDeSuite + 1 : 0;
            const bool stable = peinte (image) && essai::memesPixels (image, precedente)
                                && (! VueBrute::dessinsSuivis || repeintesDeSuite >= 2);
            precedente = image.createCopy();
            return stable;
        }

        juce::Image precedente;
        int repeintesDeSuite = 0;
    };

    // La fenêtre au repos, quand elle y satisfait aussi `voulu` ; nulle si cela ne vient pas.
    juce::Image auRepos (VueBrute& vue, BoucleBrute& boucle, juce::Rectangle<int> zone,
                         const std::function<bool (const juce::Image&)>& voulu = peinte)
    {
        Repos repos;
        bool atteint = false;
        const auto image = attendreImage (vue, boucle, zone, [&] (const juce::Image& i) {
            atteint = repos.constate (vue, i) && voulu (i);
            return atteint;
        });
        return atteint ? image : juce::Image();
    }

    // Le son d'un hôte qui joue pendant que sa fenêtre est ouverte : 220 et 331 Hz à -6 dBFS, que le
    // seuil par défaut (-20 dB) comprime de plusieurs dB. Les blocs partent au rythme du temps réel.
    struct Lecture
    {
        explicit Lecture (InstanceBrute& i) : instance (i) {}

        void avancer()
        {
            const auto maintenant = juce::Time::getMillisecondCounterHiRes();
            if (depart < 0.0)
                depart = maintenant;
            while ((double) joues * 1000.0 / 48000.0 < maintenant - depart)
            {
                instance.jouer (son, sortie, 0, bloc);
                joues += bloc;
            }
        }

        static constexpr int bloc = 256;
        InstanceBrute& instance;
        const juce::AudioBuffer<float> son = essai::deuxSinus (bloc);
        juce::AudioBuffer<float> sortie { 2, bloc };
        double depart = -1.0;
        juce::int64 joues = 0;
    };

    struct FenetreBrute : public testing::Test
    {
        ModuleBrut module;
        std::unique_ptr<InstanceBrute> instance = std::make_unique<InstanceBrute> (module, 48000.0, 256);
        BoucleBrute boucle;

        // La fenêtre telle qu'une vue neuve la peint au repos, à l'échelle 1 ; nulle sans repos.
        juce::Image reference()
        {
            VueBrute vue (*instance, boucle);
            EXPECT_TRUE (vue.attacher());
            return auRepos (vue, boucle, aLEchelle (1.0f));
        }

        // La vue revenue à l'échelle 1, au repos, est pixel pour pixel celle d'une vue neuve.
        bool commeNeuve (VueBrute& vue, const juce::Image& repos)
        {
            return auRepos (vue, boucle, aLEchelle (1.0f),
                            [&] (const juce::Image& i) { return essai::memesPixels (i, repos); }).isValid();
        }
    };
}

TEST_F (FenetreBrute, UnFacteurDEchelleInutilisableEstRefuseEtLeSuivantDonneSaTaille)
{
    const auto repos = reference();
    ASSERT_TRUE (repos.isValid());

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // Chaque suite part d'une vue neuve à l'échelle 1 ; les bornes 0,25 et 8 sont prises.
    const std::vector<std::vector<float>> suites = {
        { 0.0f, 1.5f },     { nan, 2.0f },  { inf, -inf, 1.0f },     { 1e6f, 1.0f },
        { 1e-6f, 1.0f },    { -1.0f, 4.0f, 1.5f }, { 0.2f, 8.5f, 0.25f, 8.0f, 1.0f }, { 1.25f, 1e-30f, 1.1f },
    };

    for (const auto& suite : suites)
    {
        VueBrute vue (*instance, boucle);
        ASSERT_TRUE (vue.attacher());
        verifierTaille (vue, aLEchelle (1.0f), "attachée");

        float echelle = 1.0f;
        std::string cas;
        for (const auto facteur : suite)
        {
            cas += (cas.empty() ? "" : ", ") + std::to_string (facteur);
            const bool valide = facteur >= 0.25f && facteur <= 8.0f;
            EXPECT_EQ (vue.echelle (facteur), valide ? Steinberg::kResultTrue : Steinberg::kResultFalse) << cas;
            if (valide)
                echelle = facteur;
            verifierTaille (vue, aLEchelle (echelle), cas);
            // La fenêtre se peint à chaque échelle, sans bloquer ni tomber.
            boucle.tourner (60.0);
        }

        // Revenue à l'échelle 1, elle est pixel pour pixel celle d'une vue neuve.
        EXPECT_EQ (vue.echelle (1.0f), Steinberg::kResultTrue);
        verifierTaille (vue, aLEchelle (1.0f), cas + ", puis 1");
        EXPECT_TRUE (commeNeuve (vue, repos)) << cas;
    }
}

namespace
{
    // Un pas d'un hôte autour de l'ouverture de la fenêtre.
    enum class Pas { echelle, cadre, attacher, detacher, attacherAilleurs };

    struct Appel
    {
        Pas pas;
        float facteur = 0.0f;
    };

    struct Ordre
    {
        const char* nom;
        // Le facteur d'une vue de la même instance ouverte puis libérée avant celle-ci ; 0 sans elle.
        float vuePrecedente;
        std::vector<Appel> appels;
    };
}

// Le SDK permet à l'hôte de donner l'échelle juste avant ou juste après attached() : un facteur donné
// et pris tient jusqu'au suivant, quel que soit le moment. À chaque pas, getSize, les tailles demandées
// à l'hôte et la fenêtre du module disent la même taille.
TEST_F (FenetreBrute, UnFacteurDonneAvantLOuvertureTient)
{
    const Ordre ordres[] = {
        { "2 avant setFrame et attached", 0.0f,
          { { Pas::echelle, 2.0f }, { Pas::cadre }, { Pas::attacher } } },
        { "1,5 après setFrame, avant attached", 0.0f,
          { { Pas::cadre }, { Pas::echelle, 1.5f }, { Pas::attacher } } },
        { "2,5 attachée, puis removed et attached à une autre fenêtre", 0.0f,
          { { Pas::cadre }, { Pas::attacher }, { Pas::echelle, 2.5f }, { Pas::detacher }, { Pas::attacherAilleurs } } },
        { "1,25 pendant removed, puis attached", 0.0f,
          { { Pas::cadre }, { Pas::attacher }, { Pas::detacher }, { Pas::echelle, 1.25f }, { Pas::attacher } } },
        // Le module reprend l'échelle de la vue précédente quand l'hôte n'en donne pas, pas quand il
        // en donne une, fût-ce 1.
        { "1 avant attached, après une vue à 2", 2.0f,
          { { Pas::cadre }, { Pas::echelle, 1.0f }, { Pas::attacher } } },
    };

    for (const auto& ordre : ordres)
    {
        SCOPED_TRACE (ordre.nom);
        // Une instance par ordre : le module retient l'échelle de la dernière vue de son contrôleur.
        InstanceBrute neuve (module, 48000.0, 256);
        if (ordre.vuePrecedente > 0.0f)
        {
            VueBrute precedente (neuve, boucle);
            ASSERT_TRUE (precedente.attacher());
            ASSERT_EQ (precedente.echelle (ordre.vuePrecedente), Steinberg::kResultTrue);
            verifierTaille (precedente, aLEchelle (ordre.vuePrecedente), "vue précédente");
        }

        VueBrute vue (neuve, boucle, {}, false);
        ASSERT_TRUE (vue.creee());
        float echelle = 1.0f;
        bool attachee = false, retiree = false;
        std::string cas;

        for (const auto& appel : ordre.appels)
        {
            switch (appel.pas)
            {
                case Pas::echelle:
                    ASSERT_EQ (vue.echelle (appel.facteur), Steinberg::kResultTrue);
                    echelle = appel.facteur;
                    cas += "échelle " + std::to_string (appel.facteur);
                    break;
                case Pas::cadre:
                    vue.poserCadre();
                    cas += "setFrame";
                    break;
                case Pas::attacher:
                case Pas::attacherAilleurs:
                    ASSERT_TRUE (appel.pas == Pas::attacher ? vue.attacher() : vue.attacherAilleurs ({ 40, 420 }));
                    attachee = true;
                    cas += appel.pas == Pas::attacher ? "attached" : "attached ailleurs";
                    break;
                case Pas::detacher:
                    vue.detacher();
                    attachee = false;
                    retiree = true;
                    cas += "removed";
                    break;
            }

            // Sous Windows, le minuteur de la vue revoit l'échelle du moniteur toutes les 500 ms.
            boucle.tourner (attachee ? 700.0 : 50.0);
            const auto attendue = aLEchelle (echelle);

            // Sans éditeur (après removed), getSize n'a rien à dire ; autrement, il dit la taille.
            const auto annoncee = vue.tailleAnnoncee();
            EXPECT_TRUE (annoncee == attendue || (retiree && ! attachee && annoncee.isEmpty()))
                << cas << " : getSize " << annoncee.toString();

            const auto demandes = vue.prendreDemandes();
            if (appel.pas == Pas::attacher || appel.pas == Pas::attacherAilleurs)
            {
                EXPECT_FALSE (demandes.empty()) << cas;
            }
            for (const auto& d : demandes)
                EXPECT_EQ (d.withZeroOrigin(), attendue) << cas << " : demandé " << d.toString();

            const auto fenetreModule = vue.tailleFenetreModule();
            EXPECT_TRUE (attachee ? fenetreModule == attendue : fenetreModule.isEmpty())
                << cas << " : fenêtre " << fenetreModule.toString();
            cas += ", ";
        }
    }
}

TEST_F (FenetreBrute, LaTailleQueLHoteImposeNeChangeRien)
{
    const auto repos = reference();
    ASSERT_TRUE (repos.isValid());

    constexpr auto max = std::numeric_limits<Steinberg::int32>::max();
    constexpr auto min = std::numeric_limits<Steinberg::int32>::min();
    const Steinberg::ViewRect rectangles[] = {
        { 0, 0, 0, 0 },           { 0, 0, -500, -300 },           { 100, 50, 10, 10 },
        { max - 100, max - 100, max, max }, { 0, 0, 100000, 100000 }, { 0, 0, max / 2, hauteur },
        { 0, 0, largeur, max / 2 }, { min, min, max, max },       { 0, 0, 800, 600 },
        { 20, 30, 20 + largeur, 30 + hauteur },
    };

    for (const auto echelle : { 1.0f, 2.0f })
    {
        VueBrute vue (*instance, boucle);
        ASSERT_TRUE (vue.attacher());
        ASSERT_EQ (vue.echelle (echelle), Steinberg::kResultTrue);
        const auto attendue = aLEchelle (echelle);
        EXPECT_EQ (vue.plug().canResize(), Steinberg::kResultFalse);
        EXPECT_EQ (vue.plug().onSize (nullptr), Steinberg::kResultFalse);

        for (const auto& r : rectangles)
        {
            const auto cas = "échelle " + std::to_string (echelle) + ", (" + std::to_string (r.left) + ", "
                           + std::to_string (r.top) + ", " + std::to_string (r.right) + ", " + std::to_string (r.bottom) + ")";

            auto taille = r;
            EXPECT_EQ (vue.plug().onSize (&taille), Steinberg::kResultTrue) << cas;
            boucle.tourner (40.0);
            verifierTaille (vue, attendue, cas);

            // La contrainte rend la taille fixe au coin de l'hôte, reculé seulement si elle n'y tient pas.
            auto contrainte = r;
            EXPECT_EQ (vue.plug().checkSizeConstraint (&contrainte), Steinberg::kResultTrue) << cas;
            EXPECT_EQ ((juce::int64) contrainte.right - contrainte.left, attendue.getWidth()) << cas;
            EXPECT_EQ ((juce::int64) contrainte.bottom - contrainte.top, attendue.getHeight()) << cas;
            EXPECT_EQ (contrainte.left, std::min (r.left, max - attendue.getWidth())) << cas;
            EXPECT_EQ (contrainte.top, std::min (r.top, max - attendue.getHeight())) << cas;
        }

        if (echelle == 1.0f)
        {
            EXPECT_TRUE (commeNeuve (vue, repos));
        }
    }
}

namespace
{
    // Comment un hôte ferme la première de deux fenêtres (ou la seule).
    struct Fermeture
    {
        const char* nom;
        bool deuxInstances;
        bool boucleCommune;
        bool commeLeSdk;
    };
}

// L'hôte d'exemple du SDK lâche le cadre (setFrame (nullptr)) avant removed(), puis détruit le cadre
// et sa boucle : le module ne doit plus jamais les appeler. Une fenêtre qui reste garde son minuteur.
TEST_F (FenetreBrute, FermeeCommeParLHoteDuSdkElleNeRappellePasSonCadre)
{
    const Fermeture fermetures[] = {
        { "une instance, ordre du SDK", false, false, true },
        { "deux instances, deux boucles, ordre du SDK", true, false, true },
        { "deux instances, une boucle, ordre du SDK", true, true, true },
        { "deux instances, deux boucles, removed() d'abord", true, false, false },
        { "deux instances, une boucle, removed() d'abord", true, true, false },
    };

    for (const auto& f : fermetures)
    {
        SCOPED_TRACE (f.nom);
        auto seconde = std::make_unique<InstanceBrute> (module, 48000.0, 256);
        // Deux boucles d'un même tableau : JUCE s'attache à celle de plus petite adresse, la première,
        // celle de la fenêtre qui se ferme.
        auto boucles = std::make_unique<BoucleBrute[]> (2);
        auto& boucleA = boucles[0];
        auto& boucleB = f.boucleCommune ? boucles[0] : boucles[1];

        auto a = std::make_unique<VueBrute> (*instance, boucleA);
        ASSERT_TRUE (a->attacher());
        std::unique_ptr<VueBrute> b;
        if (f.deuxInstances)
        {
            b = std::make_unique<VueBrute> (*seconde, boucleB, juce::Point<int> { 0, 600 });
            ASSERT_TRUE (b->attacher());
        }
        for (int i = 0; i < 10; ++i)
        {
            boucleA.tourner (20.0);
            boucleB.tourner (20.0);
        }

        // Le cadre lâché, sa boucle est abandonnée avec lui, sauf si l'autre fenêtre la partage.
        const auto lacher = [&] {
            a->lacherCadre();
            boucleA.abandonnee = ! f.boucleCommune;
        };
        if (f.commeLeSdk)
            lacher();
        a->detacher();
        if (! f.commeLeSdk)
            lacher();
        a.reset();

        if (b != nullptr)
        {
            // L'aiguille au repos, puis le son joue : seul le minuteur de l'éditeur la fait bouger.
           #if JUCE_LINUX
            EXPECT_GT (boucleB.descripteurs(), 0);
           #endif
            const auto repos = auRepos (*b, boucleB, zoneVu);
            ASSERT_TRUE (repos.isValid()) << "l'aiguille n'est pas venue au repos";
            Lecture lecture (*seconde);
            const auto bouge = [&] (const juce::Image& i) { return ! essai::memesPixels (i, repos); };
            EXPECT_TRUE (bouge (attendreImage (*b, boucleB, zoneVu, bouge, [&] { lecture.avancer(); })))
                << "l'aiguille n'a pas bougé";

            b->lacherCadre();
            b.reset();
        }
        seconde.reset();

        EXPECT_EQ (boucles[0].appelsApresAbandon, 0);
        EXPECT_EQ (boucles[0].exceptions + boucles[1].exceptions, 0);
    }
}

// Un hôte qui termine et libère composant et contrôleur sous une vue encore attachée, sert sa boucle,
// puis libère la vue : l'éditeur ne lit jamais un processeur détruit, aucune exception ne sort du
// module, et il se décharge proprement.
TEST_F (FenetreBrute, LePlugInLibereSousSaVueAttacheeNeLaisseRienDeMort)
{
   #if defined (__GLIBC__)
    // La mémoire rendue est écrasée : un éditeur qui lirait son processeur détruit y trouverait des
    // verrous et des pointeurs absurdes plutôt que leurs anciennes valeurs.
    mallopt (M_PERTURB, 0x5a);
   #endif

    auto vue = std::make_unique<VueBrute> (*instance, boucle);
    ASSERT_TRUE (vue->attacher());
    {
        Lecture lecture (*instance);
        boucle.tourner (300.0, [&] { lecture.avancer(); });
    }

    instance.reset();
    boucle.tourner (600.0);
    verifierTaille (*vue, aLEchelle (1.0f), "plug-in libéré");
   #if JUCE_LINUX
    EXPECT_GT (boucle.descripteurs(), 0);
   #endif

    vue->detacher();
    boucle.tourner (100.0);
    vue.reset();
    EXPECT_EQ (boucle.exceptions, 0);

   #if defined (__GLIBC__)
    mallopt (M_PERTURB, 0);
   #endif
}

// Ce que la vue faisait déjà bien d'un hôte maladroit, et garde : chaque inscription à la boucle est
// rendue, quel que soit l'ordre des appels.
TEST_F (FenetreBrute, LesAppelsMaladroitsRestentSansSuite)
{
    auto& controleur = instance->controleur();
    EXPECT_EQ (controleur.createView (nullptr), nullptr);
    EXPECT_EQ (controleur.createView ("bogus"), nullptr);

    {
        VueBrute vue (*instance, boucle);
        ASSERT_TRUE (vue.creee());
        EXPECT_EQ (controleur.createView (Steinberg::Vst::ViewType::kEditor), nullptr);
        EXPECT_EQ (vue.plug().attached (nullptr, Steinberg::kPlatformTypeHWND), Steinberg::kResultFalse);
        EXPECT_EQ (vue.plug().attached (&boucle, "bogus"), Steinberg::kResultFalse);
        EXPECT_EQ (vue.plug().removed(), Steinberg::kResultOk);

        ASSERT_TRUE (vue.attacher());
        ASSERT_TRUE (vue.attacher());
        boucle.tourner (100.0);
        verifierTaille (vue, aLEchelle (1.0f), "attachée deux fois");
        EXPECT_EQ (vue.plug().removed(), Steinberg::kResultOk);
        EXPECT_EQ (vue.plug().removed(), Steinberg::kResultOk);
    }

    struct Cas { const char* nom; bool cadreLacheAvant; bool libereeAttachee; };
    for (const auto& c : { Cas { "cadre lâché avant attached()", true, false },
                           Cas { "libérée encore attachée", false, true } })
    {
        VueBrute vue (*instance, boucle);
        if (c.cadreLacheAvant)
            vue.lacherCadre();
        ASSERT_TRUE (vue.attacher()) << c.nom;
        boucle.tourner (100.0);
        verifierTaille (vue, aLEchelle (1.0f), c.nom);
        if (c.libereeAttachee)
            vue.liberer();
        else
            vue.detacher();
        boucle.abandonnee = true;
        // Libérée, la vue ne laisse rien d'inscrit.
        if (! c.libereeAttachee)
            vue.liberer();
        EXPECT_EQ (boucle.descripteurs(), 0) << c.nom;
        boucle.abandonnee = false;
    }

    EXPECT_EQ (boucle.appelsApresAbandon, 0);
    EXPECT_EQ (boucle.exceptions, 0);
}
