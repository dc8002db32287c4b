#include "Croise.h"
#include "hote/FaceAuChef.h"

#include <signal.h>

// Le réseau d'instances d'un système à l'autre, sur 127.0.0.1 : le module Windows face au chef
// Linux, et le module Linux face au chef Windows.

TEST_F (Croise, ModuleWindowsFaceAuChefLinux)
{
    const auto& w = essai::plateformeWindows();
    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai + 2) }));
    ASSERT_TRUE (chef.attendre ("chef à l'écoute")) << chef.lu;

    // Assez de son pour que le « regler » arrive pendant qu'il joue : r2v-hote joue plus vite que
    // le temps réel, une vingtaine de secondes pour 600 s de signal sous Wine.
    essai::HoteLance hote (w, { "--piste", "Basse", "--signal", "sinus:997:-6", "--duree", "600",
                                "--regler", "Threshold=-30" });
    ASSERT_TRUE (hote.lance);

    ASSERT_TRUE (chef.attendre ("plugin Tolva 1.0.1 (plugin), piste \"Basse\"", 20000)) << chef.lu;
    const auto avantPiste = juce::String (chef.lu).upToFirstOccurrenceOf ("piste \"Basse\"", false, false);
    const int numero = avantPiste.fromLastOccurrenceOf ("membre ", false, false).getIntValue();
    ASSERT_GT (numero, 0);
    EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -30.0 dB  [brut -30.0, valeur 0.25]")) << chef.lu;

    ASSERT_TRUE (essai::pomperJusqua ([&] { chef.lireCeQuiEstLa(); return essai::derniereReduction (chef.lu, numero) > 10.0; }, 10000))
        << chef.lu;
    const auto reductionA30 = essai::derniereReduction (chef.lu, numero);

    // Reçu pendant qu'il joue : le module le prend (sa liste le dit), et sa réduction grandit.
    chef.commande ("regler " + std::to_string (numero) + " seuil brut -40");
    EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -40.0 dB  [brut -40.0, valeur 0.0]")) << chef.lu;
    chef.lu.clear();
    EXPECT_TRUE (essai::pomperJusqua ([&] { chef.lireCeQuiEstLa(); return essai::derniereReduction (chef.lu, numero) > reductionA30 + 3.0; }, 5000))
        << "avant " << reductionA30 << "\n" << chef.lu;
    const bool encoreEnLecture = hote.processus.isRunning();

    // L'hôte, lui aussi, voit la valeur venue du chef ; puis le membre s'en va avec le module.
    int code = -1;
    const auto rapport = hote.finir (code);
    EXPECT_TRUE (encoreEnLecture) << "la lecture a fini avant la preuve : allonger --duree";
    EXPECT_EQ (code, 0) << juce::JSON::toString (rapport);
    EXPECT_EQ (essai::parametreDuRapport (rapport, "Threshold")["texte"].toString(), "-40.0");
    EXPECT_TRUE (chef.attendre ("membre " + juce::String (numero) + " parti")) << chef.lu;

    chef.commande ("quitter");
    EXPECT_EQ (chef.attendreFin (5000), 0);
}

namespace
{
    // Le r2v-chef.exe de la construction Windows, sous Wine, à l'écoute sur `port`.
    bool lancerChefWindows (essai::ProcessusChef& chef, int port)
    {
        const auto& w = essai::plateformeWindows();
        chef.commandeChef = w.commande (w.chef);
        return chef.lancer ({ std::to_string (port) }) && chef.attendre ("chef à l'écoute", 20000);
    }
}

TEST_F (Croise, ModuleLinuxFaceAuChefWindows)
{
    essai::ProcessusChef chef;
    ASSERT_TRUE (lancerChefWindows (chef, essai::portEssai + 3)) << chef.lu;

    essai::moduleFaceAuChef (chef, essai::plateformeLinux().module);
}

// Ctrl-C (que Wine donne pour SIGINT) arrête proprement le chef Windows.
TEST_F (Croise, CtrlCArreteLeChefWindows)
{
    essai::ProcessusChef chef;
    ASSERT_TRUE (lancerChefWindows (chef, essai::portEssai + 4)) << chef.lu;

    kill (chef.pid, SIGINT);
    EXPECT_EQ (chef.attendreFin (10000), 0);
}
