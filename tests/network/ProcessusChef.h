/*
 * Runs the r2v-chef program as a separate child process for tests, with its standard input and
 * output on pipes and its error stream shared with the test. A test calls lancer first, then sends
 * lines with commande and polls the output with attendre, which drains the pipe into lu and pumps
 * the message loop until a text appears or the delay runs out. attendreFin reaps the child and
 * returns its exit code, or -2 on timeout. The destructor kills and reaps any child still running
 * and closes both pipe ends. Windows uses handles and CreateProcessW; other platforms use file
 * descriptors and posix_spawnp.
 */
#pragma once

#include "commun/Messages.h"
#include "commun/PortEssai.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

#if JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <poll.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

// posix_spawnp is given this environment, so the child inherits the test's variables, PATH
// included.
extern char** environ;
#endif

// Ni le code du plug-in ni celui du chef : seulement des prises et des processus, pour servir
// aussi aux tests qui chargent le module construit.
namespace essai
{
    // An inline variable has a single instance across translation units, so the port is chosen
    // once for the whole test program; tests add small offsets to it so each one listens on its
    // own port.
    inline const int portEssai = choisirPortEssai();

    // Le programme r2v-chef lancé à part, entrée et sortie standard sur des tubes ; tué s'il reste.
    struct ProcessusChef
    {
        // Le programme et ses premiers mots : le r2v-chef de cette construction, ou par exemple
        // { "wine", "r2v-chef.exe" } pour un chef d'une autre plate-forme.
        std::vector<std::string> commandeChef { programme().getFullPathName().toStdString() };
        std::string lu;   // sa sortie, lignes finies par LF (un chef Windows écrit CR LF)

        // When R2V_CHEMIN_CHEF is defined, it names the program directly. Otherwise the path is
        // built beside the test executable and takes that executable's extension.
        static juce::File programme()
        {
           #ifdef R2V_CHEMIN_CHEF
            return juce::File (R2V_CHEMIN_CHEF);
           #else
            // build/tests/tests_network -> build/tools/r2v-chef (r2v-chef.exe sous Windows)
            const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
            return exe.getParentDirectory().getSiblingFile ("tools").getChildFile ("r2v-chef" + exe.getFileExtension());
           #endif
        }

        // La boucle de messages tourne pendant l'attente : le membre de l'essai en a besoin.
        bool attendre (const juce::String& texte, int delaiMs = 5000)
        {
            // Each pass drains the pipe and searches all of lu, so text printed before the call
            // also matches; tests clear lu first when only new output counts.
            return essai::pomperJusqua ([&] { lireCeQuiEstLa(); return juce::String::fromUTF8 (lu.c_str()).contains (texte); }, delaiMs);
        }

        // Les textes du chef sont accentués : un littéral se lit en UTF-8.
        bool attendre (const char* texte, int delaiMs = 5000) { return attendre (juce::String::fromUTF8 (texte), delaiMs); }

        // Drops every carriage return, so CR LF output compares the same as LF output.
        void ajouter (const char* octets, size_t n)
        {
            for (size_t i = 0; i < n; ++i)
                if (octets[i] != '\r')
                    lu += octets[i];
        }

       #if JUCE_WINDOWS
        HANDLE processus = nullptr, entree = nullptr, sortie = nullptr;

        bool lancer (const std::vector<std::string>& arguments)
        {
            // Seuls les bouts du chef s'héritent ; les nôtres restent ici.
            SECURITY_ATTRIBUTES heritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
            HANDLE entreeChef = nullptr, sortieChef = nullptr;
            if (! CreatePipe (&entreeChef, &entree, &heritable, 0) || ! CreatePipe (&sortie, &sortieChef, &heritable, 0))
                return false;
            // Both pipes start inheritable, and our ends are made non-inheritable right after. The
            // child then gets only its own ends and does not also hold our write end of its input.
            SetHandleInformation (entree, HANDLE_FLAG_INHERIT, 0);
            SetHandleInformation (sortie, HANDLE_FLAG_INHERIT, 0);

            juce::StringArray mots;
            for (auto& m : commandeChef)
                mots.add (juce::String::fromUTF8 (m.c_str()));
            for (auto& a : arguments)
                mots.add (juce::String::fromUTF8 (a.c_str()));
            // Each word is quoted so that a path or argument containing spaces stays one word.
            for (auto& m : mots)
                m = m.quoted();
            // CreateProcessW veut une ligne qu'il peut modifier.
            std::wstring ligne = mots.joinIntoString (" ").toWideCharPointer();

            STARTUPINFOW demarrage {};
            demarrage.cb = sizeof (demarrage);
            demarrage.dwFlags = STARTF_USESTDHANDLES;
            demarrage.hStdInput = entreeChef;
            demarrage.hStdOutput = sortieChef;
            // Only input and output are redirected; errors go to the test's own error stream.
            demarrage.hStdError = GetStdHandle (STD_ERROR_HANDLE);

            PROCESS_INFORMATION info {};
            const auto ok = CreateProcessW (nullptr, ligne.data(), nullptr, nullptr,
                                            TRUE, 0, nullptr, nullptr, &demarrage, &info);
            // Our copies of the child's ends are closed whether or not the launch worked. Once the
            // child exits, reads on sortie then see the pipe end instead of waiting.
            CloseHandle (entreeChef);
            CloseHandle (sortieChef);
            if (! ok)
                return false;
            CloseHandle (info.hThread);
            // The thread handle is not needed; the process handle is kept for waiting and for the
            // destructor.
            processus = info.hProcess;
            return true;
        }

        void lireCeQuiEstLa()
        {
            char octets[4096];
            DWORD disponibles = 0, n = 0;
            // PeekNamedPipe comes first because ReadFile on an empty pipe would block. Each read
            // takes the smaller of what is available and what fits the buffer.
            while (PeekNamedPipe (sortie, nullptr, 0, nullptr, &disponibles, nullptr) && disponibles > 0
                   && ReadFile (sortie, octets, juce::jmin ((DWORD) sizeof (octets), disponibles), &n, nullptr) && n > 0)
                ajouter (octets, (size_t) n);
        }

        void commande (const std::string& ligne)
        {
            const auto texte = ligne + "\n";
            DWORD n = 0;
            WriteFile (entree, texte.data(), (DWORD) texte.size(), &n, nullptr);
        }

        int attendreFin (int delaiMs)
        {
            if (WaitForSingleObject (processus, (DWORD) delaiMs) != WAIT_OBJECT_0)
                return -2;
            DWORD code = 0;
            GetExitCodeProcess (processus, &code);
            // Closing and clearing the handle keeps the destructor from terminating a process that
            // has already ended.
            CloseHandle (processus);
            processus = nullptr;
            return (int) code;
        }

        ~ProcessusChef()
        {
            if (processus != nullptr)
            {
                // The process is terminated with exit code 9, and the wait before closing ensures
                // it is gone by the time the object is.
                TerminateProcess (processus, 9);
                WaitForSingleObject (processus, INFINITE);
                CloseHandle (processus);
            }
            if (entree != nullptr) CloseHandle (entree);
            if (sortie != nullptr) CloseHandle (sortie);
        }
       #else
        pid_t pid = -1;
        int entree = -1, sortie = -1;

        bool lancer (const std::vector<std::string>& arguments)
        {
            int versChef[2], depuisChef[2];
            // versChef carries our lines to the child's stdin, and depuisChef carries its stdout
            // back to us.
            if (pipe (versChef) != 0 || pipe (depuisChef) != 0)
                return false;

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, versChef[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2 (&actions, depuisChef[1], STDOUT_FILENO);
            // Inside the child, the ends it does not use are closed, so our write end is not also
            // held open there.
            posix_spawn_file_actions_addclose (&actions, versChef[1]);
            posix_spawn_file_actions_addclose (&actions, depuisChef[0]);

            std::vector<char*> argv;
            for (auto& m : commandeChef)
                argv.push_back (const_cast<char*> (m.c_str()));
            for (auto& a : arguments)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);

            // Cherché dans PATH quand la commande n'est qu'un nom (wine).
            const auto ok = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy (&actions);
            // The parent closes the child's ends; without this, reads on sortie would never reach
            // end of file after the child exits.
            close (versChef[0]);
            close (depuisChef[1]);
            entree = versChef[1];
            sortie = depuisChef[0];
            // Only the output end is non-blocking, so lireCeQuiEstLa returns when nothing is
            // waiting. entree stays blocking, so a large batch sent through commande waits until
            // the child reads it.
            fcntl (sortie, F_SETFL, O_NONBLOCK);
            return ok;
        }

        void lireCeQuiEstLa()
        {
            char octets[4096];
            // The loop stops on 0 at end of file, or on -1 when the non-blocking pipe is empty.
            for (ssize_t n; (n = read (sortie, octets, sizeof (octets))) > 0;)
                ajouter (octets, (size_t) n);
        }

        void commande (const std::string& ligne)
        {
            const auto texte = ligne + "\n";
            [[maybe_unused]] auto n = write (entree, texte.data(), texte.size());
        }

        int attendreFin (int delaiMs)
        {
            int etat = 0;
            // Polls with WNOHANG every 10 ms until the deadline. An exit by signal gives -1 and a
            // timeout gives -2.
            const auto fin = juce::Time::getMillisecondCounter() + (juce::uint32) delaiMs;
            while (juce::Time::getMillisecondCounter() < fin)
            {
                if (waitpid (pid, &etat, WNOHANG) == pid)
                {
                    // Resetting pid keeps the destructor from killing and waiting on a child
                    // already reaped.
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
                // SIGKILL cannot be caught, and the blocking waitpid reaps the child so it does
                // not linger as a zombie.
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            if (entree >= 0) close (entree);
            if (sortie >= 0) close (sortie);
        }
       #endif
    };
}
