#include "EssaiReseau.h"
#include "network/Membre.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace brevald::reseau;

namespace
{
    // Le programme r2v-chef lancé à part, entrée et sortie standard sur des tubes ; tué s'il reste.
    struct ProcessusChef
    {
        pid_t pid = -1;
        int entree = -1, sortie = -1;
        std::string lu;

        static juce::File programme()
        {
            return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                       .getParentDirectory().getSiblingFile ("tools").getChildFile ("r2v-chef");
        }

        bool lancer (const std::vector<std::string>& arguments)
        {
            int versChef[2], depuisChef[2];
            if (pipe (versChef) != 0 || pipe (depuisChef) != 0)
                return false;

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, versChef[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2 (&actions, depuisChef[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose (&actions, versChef[1]);
            posix_spawn_file_actions_addclose (&actions, depuisChef[0]);

            const auto chemin = programme().getFullPathName().toStdString();
            std::vector<char*> argv { const_cast<char*> (chemin.c_str()) };
            for (auto& a : arguments)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);

            const auto ok = posix_spawn (&pid, chemin.c_str(), &actions, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy (&actions);
            close (versChef[0]);
            close (depuisChef[1]);
            entree = versChef[1];
            sortie = depuisChef[0];
            fcntl (sortie, F_SETFL, O_NONBLOCK);
            return ok;
        }

        void lireCeQuiEstLa()
        {
            char octets[4096];
            for (ssize_t n; (n = read (sortie, octets, sizeof (octets))) > 0;)
                lu.append (octets, (size_t) n);
        }

        // La boucle de messages tourne pendant l'attente : le membre de l'essai en a besoin.
        bool attendre (const juce::String& texte, int delaiMs = 5000)
        {
            return essai::pomperJusqua ([&] { lireCeQuiEstLa(); return juce::String::fromUTF8 (lu.c_str()).contains (texte); }, delaiMs);
        }

        void commande (const std::string& ligne)
        {
            const auto texte = ligne + "\n";
            [[maybe_unused]] auto n = write (entree, texte.data(), texte.size());
        }

        int attendreFin (int delaiMs)
        {
            int etat = 0;
            const auto fin = juce::Time::getMillisecondCounter() + (juce::uint32) delaiMs;
            while (juce::Time::getMillisecondCounter() < fin)
            {
                if (waitpid (pid, &etat, WNOHANG) == pid)
                {
                    pid = -1;
                    return WIFEXITED (etat) ? WEXITSTATUS (etat) : -1;
                }
                juce::Thread::sleep (10);
            }
            return -2;
        }

        ~ProcessusChef()
        {
            if (pid > 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            if (entree >= 0) close (entree);
            if (sortie >= 0) close (sortie);
        }
    };
}

TEST (ProgrammeChef, AfficheLesFichesEtEnvoieRegler)
{
    ASSERT_TRUE (ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    ProcessusChef chef;
    const auto port = essai::portEssai + 2;
    ASSERT_TRUE (chef.lancer ({ std::to_string (port) }));
    ASSERT_TRUE (chef.attendre ("chef a l'ecoute sur 127.0.0.1:" + juce::String (port))) << chef.lu;

    std::vector<std::pair<juce::String, float>> bruts, valeurs;
    Membre membre ("Tolva", "plugin", "1.0.1");
    membre.logiciel = "Essai";
    membre.listerParametres = []
    {
        return juce::var (juce::Array<juce::var> { creerObjet ({ { "id", "seuil" }, { "nom", "Threshold" }, { "valeur", 0.5 },
                                                                 { "brut", -20.0 }, { "texte", "-20.0 dB" }, { "pas", 2147483647 } }) });
    };
    membre.reglerBrut = [&] (const juce::String& id, float v) { bruts.push_back ({ id, v }); };
    membre.reglerNormalise = [&] (const juce::String& id, float v) { valeurs.push_back ({ id, v }); };
    membre.definirPiste ("Basse");
    membre.startThread (juce::Thread::Priority::low);

    EXPECT_TRUE (chef.attendre ("membre 1 : id " + membre.id + ", plugin Tolva 1.0.1 (plugin), piste \"Basse\", hote Essai\n"
                                "  seuil (Threshold) = -20.0 dB  [brut -20.0, valeur 0.5]")) << chef.lu;

    membre.envoyer (creerObjet ({ { "type", "mesures" }, { "reduction", 3.5 }, { "reductionCrete", 6.0 } }));
    EXPECT_TRUE (chef.attendre ("membre 1 mesures : reduction 3.5 dB, crete 6.0 dB")) << chef.lu;

    membre.definirPiste ("Chant");
    EXPECT_TRUE (chef.attendre ("piste \"Chant\"")) << chef.lu;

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

TEST (ProgrammeChef, PortPrisOuArgumentFaux)
{
    ASSERT_TRUE (ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    juce::StreamingSocket occupe;
    ASSERT_TRUE (occupe.createListener (essai::portEssai + 4, "127.0.0.1"));

    const struct { std::vector<std::string> arguments; int code; } cas[] = {
        { { std::to_string (essai::portEssai + 4) }, 1 },
        { { "47a" }, 2 },
        { { "70000" }, 2 },
        { { "1", "2" }, 2 },
    };

    for (const auto& c : cas)
    {
        ProcessusChef chef;
        ASSERT_TRUE (chef.lancer (c.arguments));
        EXPECT_EQ (chef.attendreFin (5000), c.code) << c.arguments[0];
    }
}

TEST (ProgrammeChef, SignalTermine)
{
    ASSERT_TRUE (ProcessusChef::programme().existsAsFile()) << "construire la cible r2v-chef";

    ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai + 5) }));
    ASSERT_TRUE (chef.attendre ("chef a l'ecoute"));
    close (chef.entree);
    chef.entree = -1;
    kill (chef.pid, SIGTERM);
    EXPECT_EQ (chef.attendreFin (5000), 0);
}
