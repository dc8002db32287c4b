#include "network/Membre.h"

#include <cstdlib>
#include <limits>
#include <utility>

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

        remplacerConnexion (nullptr);
    }

    void Membre::remplacerConnexion (std::unique_ptr<Connexion> nouvelle)
    {
        // L'ancienne est détruite hors du verrou : l'arrêt de ses fils ne retient aucun envoi.
        std::unique_ptr<Connexion> ancienne;
        {
            const std::lock_guard<std::mutex> l (verrou);
            ancienne = std::exchange (connexion, std::move (nouvelle));
        }
    }

    void Membre::envoyer (const juce::var& message)
    {
        // Rien à construire hors connexion : le fil de mesure appelle ceci toutes les 300 ms.
        if (! connecte)
            return;

        const auto bloc = jsonVersBloc (message);
        const std::lock_guard<std::mutex> l (verrou);

        // Mise en file seulement : le verrou n'attend jamais le chef.
        if (connexion != nullptr && connecte)
            connexion->sendMessage (bloc);
    }

    void Membre::definirPiste (const juce::String& nom)
    {
        const auto bloc = jsonVersBloc (creerObjet ({ { "type", "piste" }, { "piste", nom } }));
        const std::lock_guard<std::mutex> l (verrou);

        if (nom == piste)
            return;
        piste = nom;

        // Sous le verrou du « bonjour » : le nom part dans le « bonjour » ou après lui, et deux noms
        // donnés par deux fils partent dans l'ordre où ils sont gardés.
        if (connexion != nullptr && connecte)
            connexion->sendMessage (bloc);
    }

    juce::var Membre::bonjour (const juce::var& parametres, const juce::String& nomDePiste) const
    {
        return creerObjet ({ { "type", "bonjour" },
                             { "id", id },
                             { "plugin", plugin },
                             { "role", role },
                             { "version", version },
                             { "piste", nomDePiste },
                             { "logiciel", logiciel },
                             { "parametres", parametres } });
    }

    bool Membre::liaisonVivante()
    {
        const std::lock_guard<std::mutex> l (verrou);
        return connexion != nullptr && connexion->isConnected();
    }

    juce::var Membre::listeDesParametres() const
    {
        return listerParametres ? listerParametres() : juce::var (juce::Array<juce::var>());
    }

    juce::var Membre::creerBonjour()
    {
        juce::String pisteCopiee;
        {
            const std::lock_guard<std::mutex> l (verrou);
            pisteCopiee = piste;
        }

        // Hors verrou : la liste lit les paramètres du processeur.
        return bonjour (listeDesParametres(), pisteCopiee);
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
                // Hors verrou : la liste lit les paramètres du processeur.
                const auto parametres = listeDesParametres();
                derniersParametres = texteJson (parametres);

                // Le « bonjour » entre le premier dans la file, avec le nom de piste du moment, avant
                // que la connexion soit visible des autres fils : rien ne part avant lui, et un nom
                // donné ensuite part après lui.
                std::unique_ptr<Connexion> ancienne;
                {
                    const std::lock_guard<std::mutex> l (verrou);
                    essai->sendMessage (jsonVersBloc (bonjour (parametres, piste)));
                    ancienne = std::exchange (connexion, std::move (essai));
                    connecte = true;
                }
                return true;
            }
        }

        return false;
    }

    void Membre::run()
    {
        while (! threadShouldExit())
        {
            // Une perte annoncée entre la connexion et sa publication a trouvé connecte encore faux,
            // et la publication l'a remis à vrai : la liaison morte se voit ici, la recherche reprend.
            if (connecte && ! liaisonVivante())
                connecte = false;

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

            if (! chercherChef())
                remplacerConnexion (nullptr);

            wait (connecte ? 250 : 2000);
        }
    }
}
