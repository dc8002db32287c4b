#pragma once

#include "commun/Messages.h"
#include "commun/PortEssai.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Ni le code du plug-in ni celui du chef : seulement des prises et des processus, pour servir
// aussi aux tests qui chargent le module construit.
namespace essai
{
    inline const int portEssai = choisirPortEssai();

    // Le programme r2v-chef lancé à part, entrée et sortie standard sur des tubes ; tué s'il reste.
    struct ProcessusChef
    {
        pid_t pid = -1;
        int entree = -1, sortie = -1;
        std::string lu;

        static juce::File programme()
        {
           #ifdef R2V_CHEMIN_CHEF
            return juce::File (R2V_CHEMIN_CHEF);
           #else
            // build/tests/tests_network -> build/tools/r2v-chef
            return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                       .getParentDirectory().getSiblingFile ("tools").getChildFile ("r2v-chef");
           #endif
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
