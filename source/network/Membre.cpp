#include "network/Membre.h"

#include <cstdlib>
#include <limits>

namespace brevald::reseau
{
    int portDeBase()
    {
        // Statique locale : lecture unique et sûre même si deux instances démarrent ensemble.
        static const int port = []
        {
            const auto texte = juce::SystemStats::getEnvironmentVariable ("BREVALD_PORT_ESSAI", {});
            // Comme atoi (blancs, signe, chiffres jusqu'au premier autre caractère), sans son
            // comportement indéfini quand le nombre déborde.
            const auto lu = std::strtol (texte.toRawUTF8(), nullptr, 10);
            return lu > 1024 ? (int) juce::jmin (lu, (long) std::numeric_limits<int>::max()) : 47860;
        }();

        return port;
    }

    //==============================================================================
    Membre::Connexion::Connexion (Membre& proprietaire)
        : LiaisonTrames (proprietaire.surFilMessages, magieTrame), membre (proprietaire)
    {
    }

    Membre::Connexion::~Connexion()
    {
        disconnect();
    }

    void Membre::Connexion::connectionMade() {}

    void Membre::Connexion::connectionLost()
    {
        membre.connecte = false;
    }

    void Membre::Connexion::messageReceived (const juce::MemoryBlock& message)
    {
        membre.traiterMessage (blocVersJson (message));
    }

    //==============================================================================
    Membre::Membre (const juce::String& p, const juce::String& r, const juce::String& v)
        : juce::Thread ("Reseau Brevald"), plugin (p), role (r), version (v),
          id (juce::Uuid().toString())
    {
    }

    Membre::~Membre()
    {
        signalThreadShouldExit();
        notify();
        stopThread (3000);

        const std::lock_guard<std::mutex> l (verrou);
        connexion.reset();
    }

    void Membre::envoyer (const juce::var& message)
    {
        // Rien à construire hors connexion : le fil de mesure appelle ceci toutes les 300 ms.
        if (! connecte)
            return;

        const auto bloc = jsonVersBloc (message);
        const std::lock_guard<std::mutex> l (verrou);

        if (connexion != nullptr && connecte)
            connexion->sendMessage (bloc);
    }

    void Membre::definirPiste (const juce::String& nom)
    {
        {
            const std::lock_guard<std::mutex> l (verrou);
            if (nom == piste)
                return;
            piste = nom;
        }

        envoyer (creerObjet ({ { "type", "piste" }, { "piste", nom } }));
    }

    juce::var Membre::creerBonjour()
    {
        juce::String pisteCopiee;
        {
            const std::lock_guard<std::mutex> l (verrou);
            pisteCopiee = piste;
        }

        // Hors verrou : la liste lit les paramètres du processeur.
        const auto parametres = listerParametres ? listerParametres() : juce::var (juce::Array<juce::var>());

        return creerObjet ({ { "type", "bonjour" },
                             { "id", id },
                             { "plugin", plugin },
                             { "role", role },
                             { "version", version },
                             { "piste", pisteCopiee },
                             { "logiciel", logiciel },
                             { "parametres", parametres } });
    }

    void Membre::traiterMessage (const juce::var& message)
    {
        const auto type = message["type"].toString();

        if (type == "regler")
        {
            const auto parametre = message["parametre"].toString();
            auto* objet = message.getDynamicObject();

            // « brut » présent, même nul, l'emporte sur « valeur ».
            if (objet != nullptr && objet->hasProperty ("brut"))
            {
                if (reglerBrut)
                    reglerBrut (parametre, (float) (double) message["brut"]);
            }
            else if (reglerNormalise)
            {
                reglerNormalise (parametre, (float) (double) message["valeur"]);
            }
        }
        else if (type != "bienvenue" && surAutreMessage)
        {
            surAutreMessage (message);
        }
    }

    bool Membre::chercherChef()
    {
        const auto base = portDeBase();

        for (int port = base; port < base + 6 && ! threadShouldExit(); ++port)
        {
            auto essai = std::make_unique<Connexion> (*this);

            if (essai->connectToSocket ("127.0.0.1", port, 250))
            {
                const std::lock_guard<std::mutex> l (verrou);
                connexion = std::move (essai);
                connecte = true;
                derniersParametres.clear();
                return true;
            }
        }

        return false;
    }

    void Membre::run()
    {
        while (! threadShouldExit())
        {
            if (connecte)
            {
                if (listerParametres)
                {
                    const auto liste = listerParametres();
                    const auto texte = texteJson (liste);

                    // Seul le texte compte : des changements annulés entre deux tours ne partent pas.
                    if (texte != derniersParametres)
                    {
                        derniersParametres = texte;
                        envoyer (creerObjet ({ { "type", "parametres" }, { "parametres", liste } }));
                    }
                }

                wait (250);
                continue;
            }

            if (chercherChef())
            {
                auto bonjour = creerBonjour();
                derniersParametres = texteJson (bonjour["parametres"]);
                auto bloc = jsonVersBloc (bonjour);

                const std::lock_guard<std::mutex> l (verrou);

                // Connecté depuis la copie de la piste : un « piste » de l'hôte a pu partir entre-temps,
                // et ce « bonjour » l'écraserait chez le chef avec l'ancien nom. Le nom du moment part ici,
                // sous le verrou des envois : tout « piste » suivant part après lui.
                if (bonjour["piste"].toString() != piste)
                {
                    bonjour.getDynamicObject()->setProperty ("piste", piste);
                    bloc = jsonVersBloc (bonjour);
                }

                if (connexion != nullptr)
                    connexion->sendMessage (bloc);
            }
            else
            {
                const std::lock_guard<std::mutex> l (verrou);
                connexion.reset();
            }

            wait (connecte ? 250 : 2000);
        }
    }
}
