#pragma once

#include "network/Messages.h"
#include "network/Trames.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace brevald::reseau
{
    // Ce que le chef sait d'un membre, tiré de ses messages.
    struct InfoMembre
    {
        int numero = 0;   // 0 : pas encore numéroté
        juce::String id;
        juce::String plugin;
        juce::String role;
        juce::String version;
        juce::String piste;
        juce::String logiciel;
        juce::var parametres;
        juce::var dernierMessage;   // le dernier message d'un autre type, « mesures » par exemple
        juce::uint32 dernierContact = 0;
    };

    // Côté chef : accepte les membres sur 127.0.0.1 seulement, salue chacun d'un « bienvenue » et
    // tient une fiche par connexion qui a parlé. Tout, sauf l'accueil, se passe sur le fil des messages.
    class Chef : public ServeurTrames
    {
    public:
        class Client : public LiaisonTrames
        {
        public:
            explicit Client (Chef& proprietaire);
            ~Client() override;

            void connectionMade() override;
            void connectionLost() override;
            void messageReceived (const juce::MemoryBlock& message) override;

        private:
            friend class Chef;
            Chef& chef;
            // Posé quand le chef oublie ce membre : plus rien de lui ne refait de fiche.
            bool oublie = false;
        };

        enum class ResultatEnvoi { envoye, aucunMembre, refuse };

        explicit Chef (int premierNumero = 1);
        ~Chef() override;

        // Écoute sur 127.0.0.1:port ; faux si le port est pris.
        bool ecouter (int port);

        void traiterMessage (Client& client, const juce::var& message);

        // Fil des messages. Met le message en file sans attendre le membre. Un membre qui ne prend plus
        // rien refuse l'envoi : il est alors oublié sur-le-champ, comme s'il avait fermé.
        ResultatEnvoi envoyerA (int numero, const juce::var& message);

        std::function<void()> surChangement;
        int compteur;
        std::mutex verrou;
        std::vector<std::unique_ptr<Client>> clients;
        // Vit autant que le chef : les retraits différés n'agissent que s'ils le trouvent encore.
        std::shared_ptr<int> jeton;
        std::map<Client*, InfoMembre> membres;

    protected:
        LiaisonTrames* createConnectionObject() override;

    private:
        void oublier (Client& client);

        JUCE_DECLARE_NON_COPYABLE (Chef)
    };
}
