#include "EssaiReseau.h"
#include "commun/Programme.h"
#include "network/Membre.h"

#include <gtest/gtest.h>

#include <atomic>


using namespace brevald::reseau;

TEST (ProgrammeChef, AfficheLesFichesEtEnvoieRegler)
{
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    essai::ProcessusChef chef;
    const auto port = essai::portEssai + 2;
    ASSERT_TRUE (chef.lancer ({ std::to_string (port) }));
    ASSERT_TRUE (chef.attendre (juce::String::fromUTF8 ("chef à l'écoute sur 127.0.0.1:") + juce::String (port))) << chef.lu;

    std::vector<std::pair<juce::String, float>> bruts, valeurs;
    std::atomic<int> seuil { -20 };
    Membre membre ("Tolva", "plugin", "1.0.1");
    membre.logiciel = "Essai";
    membre.listerParametres = [&seuil]
    {
        const auto s = seuil.load();
        return juce::var (juce::Array<juce::var> { creerObjet ({ { "id", "seuil" }, { "nom", "Threshold" }, { "valeur", (s + 40) / 40.0 },
                                                                 { "brut", (double) s }, { "texte", juce::String (s) + ".0 dB" },
                                                                 { "pas", 2147483647 } }) });
    };
    membre.reglerBrut = [&] (const juce::String& id, float v) { bruts.push_back ({ id, v }); };
    membre.reglerNormalise = [&] (const juce::String& id, float v) { valeurs.push_back ({ id, v }); };
    membre.definirPiste ("Basse");
    membre.startThread (juce::Thread::Priority::low);

    EXPECT_TRUE (chef.attendre ("membre 1 : id " + membre.id + ", plugin Tolva 1.0.1 (plugin), piste \"Basse\", hôte Essai\n"
                                "  seuil (Threshold) = -20.0 dB  [brut -20.0, valeur 0.5]")) << chef.lu;

    membre.envoyer (creerObjet ({ { "type", "mesures" }, { "reduction", 3.5 }, { "reductionCrete", 6.0 } }));
    EXPECT_TRUE (chef.attendre ("membre 1 mesures : réduction 3.5 dB, crête 6.0 dB")) << chef.lu;

    membre.definirPiste ("Chant");
    EXPECT_TRUE (chef.attendre ("piste \"Chant\"")) << chef.lu;

    // Une nouvelle liste remet la fiche à jour ; « liste » la réaffiche telle quelle.
    seuil = -25;
    EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -25.0 dB  [brut -25.0, valeur 0.375]")) << chef.lu;
    chef.lu.clear();
    chef.commande ("liste");
    EXPECT_TRUE (chef.attendre ("membre 1 : id " + membre.id + ", plugin Tolva 1.0.1 (plugin), piste \"Chant\", hôte Essai\n"
                                "  seuil (Threshold) = -25.0 dB  [brut -25.0, valeur 0.375]\n"
                                "membre 1 mesures : réduction 3.5 dB, crête 6.0 dB")) << chef.lu;

    // Un second membre arrive puis part ; la fiche du premier, inchangée, ne revient pas.
    {
        Membre autre ("Tolva", "plugin", "1.0.1");
        autre.startThread (juce::Thread::Priority::low);
        EXPECT_TRUE (chef.attendre ("membre 2 : id " + autre.id)) << chef.lu;
    }
    EXPECT_TRUE (chef.attendre ("membre 2 parti")) << chef.lu;
    EXPECT_EQ (juce::String (chef.lu).indexOf ("seuil (Threshold)"), juce::String (chef.lu).lastIndexOf ("seuil (Threshold)")) << chef.lu;

    chef.commande ("regler 1 seuil brut -30");
    chef.commande ("regler 1 mix valeur 0.25");
    chef.commande ("regler 9 seuil brut -30");
    chef.commande ("regler 1 seuil brut -30dB");
    EXPECT_TRUE (chef.attendre ("pas de membre 9")) << chef.lu;
    EXPECT_TRUE (chef.attendre ("nombre illisible : -30dB")) << chef.lu;
    EXPECT_TRUE (essai::pomperJusqua ([&] { return bruts.size() == 1 && valeurs.size() == 1; }, 3000));
    EXPECT_EQ (bruts, (std::vector<std::pair<juce::String, float>> { { "seuil", -30.0f } }));
    EXPECT_EQ (valeurs, (std::vector<std::pair<juce::String, float>> { { "mix", 0.25f } }));

    chef.commande ("quitter");
    EXPECT_EQ (chef.attendreFin (5000), 0);
    EXPECT_TRUE (essai::pomperJusqua ([&] { return ! membre.connecte; }, 3000));
}

TEST (ProgrammeChef, MembreQuiNeLitPas)
{
    // Des réglages en nombre pour un membre qui ne lit plus : le chef continue d'afficher les autres,
    // de répondre à « liste » et d'accueillir, puis dit le membre parti. Il s'arrête au signal même
    // pendant qu'un membre le retient.
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    essai::ProcessusChef chef;
    const auto port = essai::portEssai + 3;
    ASSERT_TRUE (chef.lancer ({ std::to_string (port) }));
    ASSERT_TRUE (chef.attendre ("chef à l'écoute")) << chef.lu;

    const auto muet = [&] (const std::string& id)
    {
        auto prise = std::make_unique<juce::StreamingSocket>();
        if (prise->connect ("127.0.0.1", port, 1000))
        {
            essai::tamponReception (*prise, essai::receptionEtroite);
            essai::ecrire (*prise, essai::trame ("{\"type\": \"bonjour\", \"id\": \"" + id + "\"}"));
        }
        return prise;
    };

    // 4000 réglages passent les tampons du système sans remplir la file du chef. La réponse à « liste »
    // qui les suit dit que le fil des messages est passé au travers.
    const auto inonder = [&] (int numero, const juce::String& fiche)
    {
        std::string lot;
        for (int i = 0; i < 4000; ++i)
            lot += "regler " + std::to_string (numero) + " seuil brut -30\n";
        chef.commande (lot + "liste");
        chef.lu.clear();
        return chef.attendre (fiche);
    };

    auto premier = muet ("muet1");
    ASSERT_TRUE (chef.attendre ("membre 1 : id muet1")) << chef.lu;
    Membre autre ("Tolva", "plugin", "1.0.1");
    autre.startThread (juce::Thread::Priority::low);
    ASSERT_TRUE (chef.attendre ("membre 2 : id " + autre.id)) << chef.lu;

    EXPECT_TRUE (inonder (1, "membre 2 : id " + autre.id)) << chef.lu;
    autre.envoyer (creerObjet ({ { "type", "mesures" }, { "reduction", 1.5 }, { "reductionCrete", 2.0 } }));
    EXPECT_TRUE (chef.attendre ("membre 2 mesures : réduction 1.5 dB, crête 2.0 dB")) << chef.lu;
    {
        Membre nouveau ("Tolva", "plugin", "1.0.1");
        nouveau.startThread (juce::Thread::Priority::low);
        EXPECT_TRUE (chef.attendre ("membre 3 : id " + nouveau.id)) << chef.lu;
    }
    EXPECT_FALSE (juce::String (chef.lu).contains ("membre 1 parti")) << chef.lu;
    EXPECT_TRUE (chef.attendre ("membre 1 parti", delaiEcritureMs + 5000)) << chef.lu;

   #if ! JUCE_WINDOWS
    // Windows n'a pas de SIGTERM (voir SignalTermine).
    auto second = muet ("muet2");
    ASSERT_TRUE (chef.attendre ("membre 4 : id muet2")) << chef.lu;
    EXPECT_TRUE (inonder (4, "membre 4 : id muet2")) << chef.lu;
    kill (chef.pid, SIGTERM);
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (chef.attendreFin (5000), 0);
    RecordProperty ("arretMs", (int) (juce::Time::getMillisecondCounterHiRes() - debut));
   #else
    chef.commande ("quitter");
    EXPECT_EQ (chef.attendreFin (5000), 0);
   #endif
}

TEST (ProgrammeChef, MembreLacheEstDitPartiEtNeRevientPas)
{
    // Un membre brut inonde le chef de « mesures » et ne lit rien. Sa sortie, un tube, reste
    // d'abord sans lecteur, comme derrière un terminal en pause : le fil des messages du chef attend.
    // Lâché quand sa file déborde, le membre est dit parti, une fois ; aucun
    // fantôme ne le remplace ; et tant qu'il est affiché, le chef ne répond jamais qu'il n'existe pas.
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    // 8000 réglages débordent toujours la file : ce que les tampons du système en prennent varie d'un
    // tour à l'autre, et la borne seule est éprouvée face au chef lui-même.
    const struct { const char* nom; int pauseMs; } cas[] = {
        { "sortie en pause", delaiEcritureMs + 2000 },
        { "sortie lue", 0 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        essai::ProcessusChef chef;
        const auto port = essai::portEssai + 4;
        ASSERT_TRUE (chef.lancer ({ std::to_string (port) }));
        ASSERT_TRUE (chef.attendre ("chef à l'écoute")) << chef.lu;

        juce::StreamingSocket muet;
        ASSERT_TRUE (muet.connect ("127.0.0.1", port, 1000));
        essai::tamponReception (muet, essai::receptionEtroite);
        essai::ecrire (muet, essai::trame ("{\"type\": \"bonjour\", \"id\": \"muet\"}"));
        ASSERT_TRUE (chef.attendre ("membre 1 : id muet")) << chef.lu;
        essai::Inondeur inondeur (muet, essai::trameMesures());
        ASSERT_TRUE (chef.attendre ("membre 1 mesures")) << chef.lu;

        // Leurs réponses, plus que le tube n'en prend, retiennent le chef tant qu'on ne les lit pas.
        std::string lot;
        for (int i = 0; i < 8000; ++i)
            lot += "regler 1 seuil brut -30\n";
        chef.commande (lot);
        juce::Thread::sleep (c.pauseMs);

        const auto fin = [&] { return chef.lu.substr (chef.lu.size() - juce::jmin ((size_t) 2000, chef.lu.size())); };
        ASSERT_TRUE (chef.attendre ("membre 1 parti", delaiEcritureMs + 5000)) << fin();
        chef.commande ("liste\nregler 1 seuil brut -30\nregler 2 seuil brut -30");
        ASSERT_TRUE (chef.attendre ("pas de membre 2")) << fin();

        const auto sortie = juce::String::fromUTF8 (chef.lu.c_str());
        const auto parti = sortie.indexOf ("membre 1 parti");
        EXPECT_EQ (sortie.lastIndexOf ("membre 1 parti"), parti);
        EXPECT_FALSE (sortie.contains ("membre 2 :")) << "un fantôme a eu une fiche";
        EXPECT_LT (parti, sortie.indexOf ("pas de membre 1"));
        EXPECT_TRUE (sortie.fromFirstOccurrenceOf ("membre 1 parti", false, false).contains ("aucun membre"));

        // Il part à la ligne qui suit le premier refus, qui dit pourquoi, et il n'y en a qu'un.
        const auto refus = juce::String::fromUTF8 ("réglage refusé : le membre 1 ne lit plus, il est lâché\n");
        EXPECT_NE (sortie.indexOf (refus), -1);
        EXPECT_EQ (sortie.indexOf (refus), sortie.lastIndexOf (refus));
        EXPECT_EQ (sortie.indexOf (refus) + refus.length(), parti);

        chef.commande ("quitter");
        EXPECT_EQ (chef.attendreFin (5000), 0);
    }
}

TEST (ProgrammeChef, PortPris)
{
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    juce::StreamingSocket occupe;
    ASSERT_TRUE (occupe.createListener (essai::portEssai + 4, "127.0.0.1"));

    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai + 4) }));
    EXPECT_EQ (chef.attendreFin (5000), 1);
}

TEST (ProgrammeChef, AideEtLigneFausse)
{
    // L'aide part sur la sortie standard, code 0 ; une ligne fausse donne une ligne d'erreur qui la
    // nomme, puis l'aide, code 2, sans écouter nulle part.
    const auto programme = essai::ProcessusChef::programme().getFullPathName();
    ASSERT_TRUE (juce::File (programme).existsAsFile()) << "construire la cible r2v-chef";

    const struct { juce::StringArray arguments; int code; const char* premiereLigne; } cas[] = {
        { { "--help" }, 0, "usage : r2v-chef [port]" },
        { { "-h" }, 0, "usage : r2v-chef [port]" },
        { { "--port", "47862" }, 2, "r2v-chef : option inconnue : --port" },
        { { "47a" }, 2, "r2v-chef : port invalide : 47a" },
        { { "70000" }, 2, "r2v-chef : port invalide : 70000" },
        { { "1", "2" }, 2, "r2v-chef : argument en trop : 2" },
        // Sous Windows, un mot accentué lu dans argv comme de l'UTF-8 faisait tomber le programme.
        { { juce::String::fromUTF8 ("portéàèçùâêîôûëïüÿæœ-portéàèçùâêîôûëïüÿæœ-portéàèçù") }, 2,
          "r2v-chef : port invalide : portéàèçùâêîôûëïüÿæœ-portéàèçùâêîôûëïüÿæœ-portéàèçù" },
    };

    for (const auto& c : cas)
    {
        juce::StringArray ligne { programme };
        ligne.addArray (c.arguments);
        const auto tout = essai::executer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 5000);
        const auto vu = c.arguments.joinIntoString (" ");

        EXPECT_EQ (tout.code, c.code) << vu;
        EXPECT_EQ (tout.sortie.upToFirstOccurrenceOf ("\n", false, false), juce::String::fromUTF8 (c.premiereLigne)) << vu;
        // Lue en UTF-8 : ses accents arrivent entiers.
        EXPECT_TRUE (tout.sortie.contains (juce::String::fromUTF8 ("\nChef du réseau d'instances de R2V. Écoute sur 127.0.0.1, au port donné"))) << vu;
        EXPECT_TRUE (tout.sortie.contains (juce::String::fromUTF8 ("\n  regler <numéro> <paramètre> brut <nombre>    valeur dans les unités"))) << vu;
        EXPECT_TRUE (tout.sortie.contains ("exemple :\n  r2v-chef 47862\n")) << vu;
        EXPECT_FALSE (tout.sortie.contains (juce::String::fromUTF8 ("à l'écoute"))) << vu;

        const auto sortie = essai::executer (ligne, juce::ChildProcess::wantStdOut, 5000).sortie;
        EXPECT_EQ (sortie.isNotEmpty(), c.code == 0) << vu;
    }
}

// Windows n'a pas de SIGTERM : un programme en console n'y reçoit que Ctrl-C ou Ctrl-Pause, par
// une console qu'il partage avec celui qui l'envoie. Rien à envoyer là-bas.
#if ! JUCE_WINDOWS
TEST (ProgrammeChef, SignalTermine)
{
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai + 5) }));
    ASSERT_TRUE (chef.attendre ("chef à l'écoute"));
    close (chef.entree);
    chef.entree = -1;
    kill (chef.pid, SIGTERM);
    EXPECT_EQ (chef.attendreFin (5000), 0);
}
#endif
