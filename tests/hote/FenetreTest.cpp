#include "Module.h"
#include "commun/Allegement.h"
#include "commun/Messages.h"
#include "hote/Fenetre.h"
#include "hote/Signaux.h"

#if defined (__linux__)
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
 #include <malloc.h>
 #include <unistd.h>
#endif

#include <array>
#include <functional>
#include <memory>

// La fenêtre du module ouverte comme un hôte l'ouvre : par sa vue VST3, dans une vraie fenêtre de
// l'écran virtuel, pendant que le son joue sur un fil audio au rythme réel.
namespace
{
   #if defined (__linux__)
    // Les fenêtres X de ce processus, à toute profondeur : les fenêtres de premier niveau qu'il a
    // marquées de son numéro (_NET_WM_PID, que JUCE pose, côté hôte comme côté module) et tout ce
    // qu'elles contiennent, dont les fenêtres du module prêtées à l'hôte. Les autres essais qui
    // tournent en même temps sur l'écran virtuel ne comptent pas.
    int fenetresX()
    {
        auto* ecran = XOpenDisplay (nullptr);
        if (ecran == nullptr)
            return -1;

        const auto atomePid = XInternAtom (ecran, "_NET_WM_PID", True);
        const auto aNous = [&] (Window w) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, reste = 0;
            unsigned char* donnees = nullptr;
            bool nous = false;
            if (atomePid != None
                && XGetWindowProperty (ecran, w, atomePid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &reste,
                                       &donnees) == Success
                && donnees != nullptr)
            {
                nous = n == 1 && format == 32 && *reinterpret_cast<unsigned long*> (donnees) == (unsigned long) getpid();
                XFree (donnees);
            }
            return nous;
        };

        std::function<int (Window, bool)> compter = [&] (Window w, bool racine) {
            Window r = 0, parent = 0;
            Window* enfants = nullptr;
            unsigned int n = 0;
            int total = racine ? 0 : 1;
            if (XQueryTree (ecran, w, &r, &parent, &enfants, &n) != 0)
            {
                for (unsigned int i = 0; i < n; ++i)
                    if (! racine || aNous (enfants[i]))
                        total += compter (enfants[i], false);
                if (enfants != nullptr)
                    XFree (enfants);
            }
            return total;
        };

        const auto total = compter (DefaultRootWindow (ecran), true);
        XCloseDisplay (ecran);
        return total;
    }

    // Octets du tas en usage, grands blocs compris (la plaque d'un éditeur en fait 4 Mio).
    double tasMio()
    {
        const auto m = mallinfo2();
        return (double) (m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
    }
   #else
    // Ailleurs, ni arbre de fenêtres X ni tas de la glibc à relire.
    int fenetresX() { return -1; }
    double tasMio() { return 0.0; }
   #endif

    juce::AudioBuffer<float> signalDeDemo()
    {
        juce::AudioBuffer<float> son;
        juce::String erreur;
        EXPECT_TRUE (hote::genererSignal ("rafales:220:-6", 48000.0, 1.0, 2, son, erreur)) << erreur;
        return son;
    }

    void verifierVue (const hote::Fenetre& f, int rang)
    {
        ASSERT_TRUE (f.ouverte()) << "ouverture " << rang;
        EXPECT_EQ (f.vue()->getWidth(), 1180) << "ouverture " << rang;
        EXPECT_EQ (f.vue()->getHeight(), 364) << "ouverture " << rang;
    }

    // Ouvertures et fermetures de toutes les fenêtres ensemble, le son jouant sur chaque instance.
    void ouvrirEtFermer (std::vector<hote::Hote*> instances, int fois)
    {
        const auto son = signalDeDemo();
        std::vector<std::unique_ptr<hote::LectureTempsReel>> lectures;
        for (auto* h : instances)
            lectures.push_back (std::make_unique<hote::LectureTempsReel> (*h, son, nullptr, true));

        // Une première ouverture installe ce qui reste au module (texture, polices, logo).
        {
            hote::Fenetre f (*instances.front());
            hote::pomperMessages (200);
        }
        hote::pomperMessages (200);
        const auto fenetresAvant = fenetresX();
        const auto tasAvant = tasMio();

        for (int rang = 0; rang < fois; ++rang)
        {
            std::vector<std::unique_ptr<hote::Fenetre>> fenetres;
            for (auto* h : instances)
                fenetres.push_back (std::make_unique<hote::Fenetre> (*h));
            // Quelques images de l'éditeur à 33 ms, le son continuant.
            hote::pomperMessages (120);
            for (auto& f : fenetres)
                verifierVue (*f, rang);
            // Le compte voit bien les fenêtres ouvertes, celles de l'hôte et celles du module.
            if (rang == 0 && fenetresAvant >= 0)
            {
                EXPECT_GE (fenetresX(), fenetresAvant + 2 * (int) instances.size());
            }
            fenetres.clear();
            hote::pomperMessages (30);
        }

        hote::pomperMessages (300);
        EXPECT_EQ (fenetresX(), fenetresAvant) << "fenêtres X restées après les fermetures";
        // Sous AddressSanitizer le tas n'est pas celui de la glibc ; LeakSanitizer y voit les fuites.
        if (! essai::sousSanitiseur)
        {
            EXPECT_LT (tasMio() - tasAvant, 3.0) << "Mio restés après " << fois << " fermetures";
        }

        for (auto& l : lectures)
        {
            const auto avant = l->blocsJoues();
            hote::pomperMessages (50);
            EXPECT_GT (l->blocsJoues(), avant) << "le fil audio s'est arrêté";
            l->arreter();
        }
    }

    // Vingt tours pour qu'une fuite se voie dans le tas relu. Sous sanitiseur, ce relevé ne se fait
    // pas : cinq tours y parcourent les mêmes ouvertures et fermetures, avec les mêmes vérifications.
    constexpr int tours = essai::ordinaireOuAllege (20, 5);

    struct Fenetre : essai::ModuleCharge {};
}

TEST_F (Fenetre, OuverteEtFermeeVingtFoisPendantLaLecture)
{
    ouvrirEtFermer ({ &h }, tours);
}

TEST_F (Fenetre, QuatreInstancesOuvertesEnsembleVingtFois)
{
    std::array<hote::Hote, 3> autres;
    std::vector<hote::Hote*> instances { &h };
    for (auto& a : autres)
    {
        juce::String erreur;
        ASSERT_TRUE (a.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
        ASSERT_TRUE (a.preparer (48000.0, 512, {}));
        instances.push_back (&a);
    }
    ouvrirEtFermer (instances, tours);
}

TEST_F (Fenetre, LaVueGardeSaTailleQuandLHoteLaChange)
{
    hote::Fenetre f (h);
    ASSERT_TRUE (f.ouverte());
    hote::pomperMessages (100);
    auto* vue = f.vue();
    ASSERT_EQ (vue->getNumChildComponents(), 1);
    auto* fenetreDuModule = vue->getChildComponent (0);
    EXPECT_EQ (fenetreDuModule->getBounds(), juce::Rectangle<int> (0, 0, 1180, 364));

    // Le composant de l'hôte redemande la taille à la vue ; une vue redimensionnable aurait pris
    // celle-ci, ajustée par ses contraintes.
    for (auto taille : { juce::Point<int> (900, 300), juce::Point<int> (1400, 500) })
    {
        vue->setSize (taille.x, taille.y);
        hote::pomperMessages (50);
        EXPECT_EQ (fenetreDuModule->getBounds(), juce::Rectangle<int> (0, 0, 1180, 364)) << taille.toString();
    }
}
