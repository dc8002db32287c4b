// r2v-chef : chef du réseau d'instances, en console. Écoute sur 127.0.0.1, affiche la fiche de
// chaque membre quand elle change et envoie « regler » sur commande (entrée standard).

#include "commun/Console.h"
#include "network/Chef.h"
#include "network/Membre.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <poll.h>
 #include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace brevald::reseau;

namespace
{
    std::atomic<bool> arretDemande { false };

    const char* const aide =
        "usage : r2v-chef [port]\n"
        "\n"
        "Chef du réseau d'instances de R2V. Écoute sur 127.0.0.1, au port donné ou sinon à\n"
        "BREVALD_PORT_ESSAI (au-delà de 1024) ou à 47860, affiche la fiche de chaque membre quand\n"
        "elle change et une ligne à chaque mesure de réduction, et lit ses commandes sur l'entrée standard :\n"
        "  liste                                        toutes les fiches\n"
        "  regler <numéro> <paramètre> brut <nombre>    valeur dans les unités du paramètre (-30 pour -30 dB)\n"
        "  regler <numéro> <paramètre> valeur <nombre>  valeur normalisée de 0 à 1\n"
        "  quitter                                      (Ctrl-C ou SIGTERM aussi)\n"
        "\n"
        "options :\n"
        "  -h, --help   cette aide\n"
        "\n"
        "exemple :\n"
        "  r2v-chef 47862\n"
        "  regler 1 seuil brut -30\n";

    using outils::utf8;

    // Ligne de commande fausse : une ligne qui dit pourquoi, l'aide, code 2.
    int ligneFausse (const juce::String& raison)
    {
        console::ecrire (std::cerr, "r2v-chef : " + raison + "\n\n" + utf8 (aide));
        return 2;
    }

    void surSignal (int) { arretDemande = true; }

    void ecrire (const juce::String& ligne)
    {
        console::ecrire (std::cout, ligne + "\n");
    }

    juce::String texteFiche (const InfoMembre& f)
    {
        juce::String t;
        t << "membre " << f.numero << " : id " << f.id << ", plugin " << f.plugin << " " << f.version
          << " (" << f.role << "), piste \"" << f.piste << "\", hôte " << f.logiciel;

        if (auto* liste = f.parametres.getArray())
            for (auto& p : *liste)
                t << "\n  " << p["id"].toString() << " (" << p["nom"].toString() << ") = " << p["texte"].toString()
                  << "  [brut " << texteNombreJson (p["brut"]) << ", valeur " << texteNombreJson (p["valeur"]) << "]";

        return t;
    }

    juce::String texteMesures (const InfoMembre& f)
    {
        const auto& m = f.dernierMessage;
        if (m["type"].toString() == "mesures")
            return "membre " + juce::String (f.numero) + " mesures : réduction " + texteNombreJson (m["reduction"])
                 + " dB, crête " + texteNombreJson (m["reductionCrete"]) + " dB";

        if (! m.isVoid())
            return "membre " + juce::String (f.numero) + " dernier message : " + texteJson (m);

        return {};
    }

    // Chaînes et listes reçues partagent leur contenu avec la fiche : comparer coûte peu, bien
    // moins que remettre la fiche en texte.
    bool memeFiche (const InfoMembre& a, const InfoMembre& b)
    {
        return a.id == b.id && a.plugin == b.plugin && a.role == b.role && a.version == b.version
            && a.piste == b.piste && a.logiciel == b.logiciel && a.parametres == b.parametres;
    }

    // Ce qui a déjà été affiché, par numéro : on n'écrit que ce qui change, et on ne remet en
    // texte que les membres dont la fiche a changé depuis le dernier passage.
    struct Affichage
    {
        std::map<int, juce::String> fiches, mesures;
        std::map<int, InfoMembre> vues;

        void oublierTout()
        {
            fiches.clear();
            mesures.clear();
            vues.clear();
        }

        void rafraichir (const Chef& chef)
        {
            std::map<int, bool> presents;

            for (auto& [client, fiche] : chef.membres)
            {
                presents[fiche.numero] = true;
                const auto vue = vues.find (fiche.numero);
                const bool nouvelle = vue == vues.end();

                if (nouvelle || ! memeFiche (vue->second, fiche))
                {
                    const auto texte = texteFiche (fiche);
                    if (fiches[fiche.numero] != texte)
                        ecrire (fiches[fiche.numero] = texte);
                }

                if (nouvelle || vue->second.dernierMessage != fiche.dernierMessage)
                {
                    const auto m = texteMesures (fiche);
                    if (m.isNotEmpty() && mesures[fiche.numero] != m)
                        ecrire (mesures[fiche.numero] = m);
                }

                vues[fiche.numero] = fiche;
            }

            for (auto it = fiches.begin(); it != fiches.end();)
            {
                if (presents.count (it->first) == 0)
                {
                    ecrire ("membre " + juce::String (it->first) + " parti");
                    mesures.erase (it->first);
                    vues.erase (it->first);
                    it = fiches.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }
    };

    void executer (Chef& chef, Affichage& affichage, const juce::String& ligne)
    {
        auto mots = juce::StringArray::fromTokens (ligne, " \t", {});
        mots.removeEmptyStrings();

        if (mots.isEmpty())
            return;

        if (mots[0] == "quitter")
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
        else if (mots[0] == "liste")
        {
            affichage.oublierTout();
            affichage.rafraichir (chef);
            if (chef.membres.empty())
                ecrire ("aucun membre");
        }
        else if (mots[0] == "regler" && mots.size() == 5 && (mots[3] == "brut" || mots[3] == "valeur"))
        {
            double nombre = 0.0;
            const int numero = mots[1].getIntValue();

            if (! outils::lireNombre (mots[4], nombre))
            {
                ecrire ("nombre illisible : " + mots[4]);
                return;
            }

            // L'affichage d'abord : un membre perdu est dit parti avant qu'on réponde qu'il n'est plus là.
            affichage.rafraichir (chef);

            switch (chef.envoyerA (numero, mots[3] == "brut" ? creerReglerBrut (mots[2], (float) nombre)
                                                             : creerReglerValeur (mots[2], (float) nombre)))
            {
                case Chef::ResultatEnvoi::envoye:
                    ecrire (utf8 ("réglage envoyé au membre ") + mots[1]);
                    break;
                case Chef::ResultatEnvoi::aucunMembre:
                    ecrire ("pas de membre " + mots[1]);
                    break;
                case Chef::ResultatEnvoi::refuse:
                    ecrire (utf8 ("réglage refusé : le membre ") + mots[1] + utf8 (" ne lit plus, il est lâché"));
                    affichage.rafraichir (chef);
                    break;
            }
        }
        else
        {
            ecrire (utf8 ("commandes : liste | regler <numéro> <paramètre> brut|valeur <nombre> | quitter"));
        }
    }

    // Ajoute les octets lus au tampon et rend chaque ligne complète, sans son saut de ligne.
    template <typename Fonction>
    void livrerLignes (std::string& tampon, const char* octets, size_t n, Fonction&& surLigne)
    {
        tampon.append (octets, n);

        for (auto fin = tampon.find ('\n'); fin != std::string::npos; fin = tampon.find ('\n'))
        {
            surLigne (juce::String::fromUTF8 (tampon.data(), (int) fin).trim());
            tampon.erase (0, fin + 1);
        }
    }

   #if JUCE_WINDOWS
    // Lit l'entrée standard ligne à ligne et poste chaque commande au fil des messages.
    // Sous Windows, rien ne réveille sûrement un ReadFile bloqué sur l'entrée standard (sous Wine,
    // CancelSynchronousIo échoue, et un tube hérité d'un parent Linux ne se laisse pas sonder) :
    // le fil de lecture est détaché, la fin du processus le termine, et stopThread coupe seulement
    // la livraison. Il appelle ReadFile et non la bibliothèque C, dont la sortie du processus
    // prendrait le verrou de stdin que ce fil garde pendant qu'il attend.
    class LecteurCommandes
    {
    public:
        explicit LecteurCommandes (std::function<void (juce::String)> f) : partage (std::make_shared<Partage>())
        {
            partage->surLigne = std::move (f);
        }

        ~LecteurCommandes() { stopThread (0); }

        void startThread()
        {
            std::thread ([p = partage, entree = GetStdHandle (STD_INPUT_HANDLE)]
            {
                std::string tampon;
                char octets[512];
                DWORD n = 0;

                // Fin de l'entrée : le chef continue de servir, sans commandes.
                while (ReadFile (entree, octets, sizeof (octets), &n, nullptr) && n > 0)
                {
                    const std::lock_guard<std::mutex> l (p->verrou);
                    if (! p->surLigne)
                        return;
                    livrerLignes (tampon, octets, (size_t) n, p->surLigne);
                }
            }).detach();
        }

        void stopThread (int)
        {
            const std::lock_guard<std::mutex> l (partage->verrou);
            partage->surLigne = nullptr;
        }

    private:
        struct Partage
        {
            std::mutex verrou;
            std::function<void (juce::String)> surLigne;
        };

        std::shared_ptr<Partage> partage;
    };
   #else
    // Lit l'entrée standard ligne à ligne et poste chaque commande au fil des messages.
    class LecteurCommandes : public juce::Thread
    {
    public:
        explicit LecteurCommandes (std::function<void (juce::String)> f) : juce::Thread ("Commandes"), surLigne (std::move (f)) {}
        ~LecteurCommandes() override { stopThread (1000); }

    private:
        void run() override
        {
            std::string tampon;

            while (! threadShouldExit())
            {
                pollfd p { STDIN_FILENO, POLLIN, 0 };
                if (::poll (&p, 1, 100) <= 0)
                    continue;

                char octets[512];
                const auto n = ::read (STDIN_FILENO, octets, sizeof (octets));

                // Fin de l'entrée : le chef continue de servir, sans commandes.
                if (n <= 0)
                    return;

                livrerLignes (tampon, octets, (size_t) n, surLigne);
            }
        }

        std::function<void (juce::String)> surLigne;
    };
   #endif

    struct Veilleur : juce::Timer
    {
        void timerCallback() override
        {
            if (arretDemande)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    };
}

int main (int argc, char** argv)
{
    int port = portDeBase();

    const auto mots = console::motsDeLaLigne (argc, argv);

    for (int i = 1; i < mots.size(); ++i)
    {
        const auto& argument = mots[i];
        if (argument == "--help" || argument == "-h")
        {
            console::ecrire (std::cout, aide);
            return 0;
        }
        if (argument.startsWith ("-"))
            return ligneFausse ("option inconnue : " + argument);
        if (i > 1)
            return ligneFausse ("argument en trop : " + argument);

        port = argument.getIntValue();
        if (! argument.containsOnly ("0123456789") || port <= 0 || port > 65535)
            return ligneFausse ("port invalide : " + argument);
    }

    std::signal (SIGINT, surSignal);
    std::signal (SIGTERM, surSignal);

    juce::ScopedJuceInitialiser_GUI juce;

    {
        Chef chef;
        Affichage affichage;

        if (! chef.ecouter (port))
        {
            console::ecrire (std::cerr, "r2v-chef : le port " + juce::String (port) + " de 127.0.0.1 est pris\n");
            return 1;
        }

        // Un seul passage d'affichage par rafale : chaque passage relit toutes les fiches, et les
        // mesures de 32 membres arrivent une centaine de fois par seconde. Le passage posté se place
        // derrière les messages déjà reçus, donc plus le chef est chargé, plus il en regroupe.
        bool rafraichissementPrevu = false;
        chef.surChangement = [&]
        {
            if (std::exchange (rafraichissementPrevu, true))
                return;

            juce::MessageManager::callAsync ([&]
            {
                rafraichissementPrevu = false;
                affichage.rafraichir (chef);
            });
        };
        ecrire (utf8 ("chef à l'écoute sur 127.0.0.1:") + juce::String (chef.getBoundPort()));

        LecteurCommandes lecteur ([&chef, &affichage] (juce::String ligne)
        {
            juce::MessageManager::callAsync ([&chef, &affichage, ligne] { executer (chef, affichage, ligne); });
        });
        lecteur.startThread();

        Veilleur veilleur;
        veilleur.startTimer (100);

        juce::MessageManager::getInstance()->runDispatchLoop();

        veilleur.stopTimer();
        lecteur.stopThread (1000);
    }

    return 0;
}
