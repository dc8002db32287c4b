/*
 * Accepts local socket links, each owned as a Client in `clients` under `verrou`. A link's frames
 * are decoded as JSON and handed to traiterMessage, which keeps one record per client in
 * `membres`, numbered from `compteur`, and calls surChangement. A lost or refused link is
 * forgotten: its record is erased at once, and the link itself is destroyed later on the message
 * thread. That later destruction is guarded by a weak reference to `jeton`, so it does nothing
 * once the Chef is gone.
 */
#include "network/Chef.h"

#include <utility>

namespace brevald::reseau
{
    Chef::Client::Client (Chef& proprietaire) : LiaisonTrames (true, magieTrame), chef (proprietaire) {}

    Chef::Client::~Client()
    {
        disconnect();
    }

    void Chef::Client::connectionMade()
    {
        // A new link is greeted with a bienvenue message before it sends anything.
        sendMessage (jsonVersBloc (creerObjet ({ { "type", "bienvenue" } })));
    }

    void Chef::Client::connectionLost()
    {
        chef.oublier (*this);
    }

    void Chef::Client::messageReceived (const juce::MemoryBlock& message)
    {
        chef.traiterMessage (*this, blocVersJson (message));
    }

    //==============================================================================
    Chef::Chef (int premierNumero) : compteur (premierNumero), jeton (std::make_shared<int> (0)) {}

    Chef::~Chef()
    {
        // Dropping the token makes any removal still queued by oublier return without touching
        // this object.
        jeton.reset();
        // Cleared before the links close, so their losses, which go through oublier, notify
        // nobody.
        surChangement = nullptr;
        stop();

        // The clients are moved out under the lock and destroyed after it is released, the same as
        // in oublier's deferred removal.
        std::vector<std::unique_ptr<Client>> tous;
        {
            const std::lock_guard<std::mutex> l (verrou);
            tous.swap (clients);
        }
        tous.clear();
    }

    bool Chef::ecouter (int port)
    {
        // Listens on the loopback address only, so only processes on the same machine can connect.
        return beginWaitingForSocket (port, "127.0.0.1");
    }

    LiaisonTrames* Chef::createConnectionObject()
    {
        auto client = std::make_unique<Client> (*this);
        auto* brut = client.get();

        const std::lock_guard<std::mutex> l (verrou);
        clients.push_back (std::move (client));
        // The Chef keeps ownership, and the raw pointer stays valid until the client is removed
        // from `clients`.
        return brut;
    }

    void Chef::traiterMessage (Client& client, const juce::var& message)
    {
        // Des trames lues avant la perte peuvent encore attendre derrière un oubli décidé ici.
        if (client.oublie)
            return;

        // A client's first message creates its record. Number 0 marks a record that has no number
        // yet, and it takes the next counter value: with Chef(1), the first two clients become 1
        // and 2.
        auto& fiche = membres[&client];

        if (fiche.numero == 0)
            fiche.numero = compteur++;

        fiche.dernierContact = juce::Time::getMillisecondCounter();

        const auto type = message["type"].toString();

        // A bonjour message overwrites every descriptive field. A message of unknown type is kept
        // whole in dernierMessage.
        if (type == "bonjour")
        {
            fiche.id       = message["id"].toString();
            fiche.plugin   = message["plugin"].toString();
            fiche.role     = message["role"].toString();
            fiche.version  = message["version"].toString();
            fiche.piste    = message["piste"].toString();
            fiche.logiciel = message["logiciel"].toString();
            fiche.parametres = message["parametres"];
        }
        else if (type == "parametres")
        {
            fiche.parametres = message["parametres"];
        }
        else if (type == "piste")
        {
            fiche.piste = message["piste"].toString();
        }
        else
        {
            fiche.dernierMessage = message;
        }

        // Called after every message from a client that has not been forgotten, whatever its type.
        if (surChangement)
            surChangement();
    }

    void Chef::oublier (Client& client)
    {
        // Un envoi refusé oublie le membre avant que sa perte n'arrive : elle ne refait rien.
        if (std::exchange (client.oublie, true))
            return;

        // The record goes first, so surChangement already sees the member gone.
        membres.erase (&client);

        if (surChangement)
            surChangement();

        // Jamais détruire une liaison dans son propre rappel : on repasse par la file des messages.
        std::weak_ptr<int> vivant = jeton;
        auto* adresse = &client;

        juce::MessageManager::callAsync ([this, adresse, vivant]
        {
            // The Chef was destroyed after this call was queued, so its clients are already freed.
            if (vivant.lock() == nullptr)
                return;

            // Retirée sous le verrou, détruite après : la destruction attend la garde des rappels
            // de la liaison, qu'on ne prend jamais en tenant `verrou`.
            std::vector<std::unique_ptr<Client>> retires;
            {
                const std::lock_guard<std::mutex> l (verrou);
                // Every entry with this address is moved into `retires` and destroyed when that
                // vector leaves scope, once the lock is released.
                for (auto it = clients.begin(); it != clients.end();)
                {
                    if (it->get() == adresse)
                    {
                        retires.push_back (std::move (*it));
                        it = clients.erase (it);
                    }
                    else
                    {
                        ++it;
                    }
                }
            }
        });
    }

    Chef::ResultatEnvoi Chef::envoyerA (int numero, const juce::var& message)
    {
        // Linear search for the first record with this number.
        for (auto& [client, fiche] : membres)
        {
            if (fiche.numero != numero)
                continue;

            if (client->sendMessage (jsonVersBloc (message)))
                return ResultatEnvoi::envoye;

            // Refusé : la liaison est perdue (file débordée, ou perte pas encore annoncée).
            oublier (*client);
            return ResultatEnvoi::refuse;
        }

        return ResultatEnvoi::aucunMembre;
    }
}
