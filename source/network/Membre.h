#pragma once

#include "network/Messages.h"
#include "network/Trames.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace brevald::reseau
{
    // Premier des six ports où l'on cherche le chef : BREVALD_PORT_ESSAI s'il vaut plus de 1024,
    // 47860 sinon. Lu une fois par processus : toutes les instances d'un hôte cherchent au même endroit.
    int portDeBase();

    // Côté instance du réseau : un fil qui trouve le chef sur 127.0.0.1, s'annonce, tient sa liste
    // de paramètres à jour et transmet ses demandes de réglage. Il ne connaît les paramètres qu'à
    // travers les trois fonctions que le processeur installe avant de le démarrer.
    class Membre : public juce::Thread
    {
    public:
        class Connexion : public LiaisonTrames
        {
        public:
            explicit Connexion (Membre& proprietaire);
            ~Connexion() override;

            void connectionMade() override;
            void connectionLost() override;
            void messageReceived (const juce::MemoryBlock& message) override;

        private:
            Membre& membre;
        };

        Membre (const juce::String& plugin, const juce::String& role, const juce::String& version);
        ~Membre() override;

        // Met le message en file et rend la main aussitôt ; sans effet hors connexion. Un chef qui ne
        // prend plus ses trames est perdu comme un chef fermé, sans que l'appelant le sache.
        void envoyer (const juce::var& message);
        // Garde le nom et, s'il a changé, l'envoie ; hors connexion, le prochain « bonjour » le portera.
        void definirPiste (const juce::String& nom);
        juce::var creerBonjour();
        // Fil des messages.
        void traiterMessage (const juce::var& message);

        // Posés par le processeur avant le démarrage du fil, jamais changés ensuite.
        std::function<juce::var()> listerParametres;
        std::function<void (const juce::String&, float)> reglerNormalise;
        std::function<void (const juce::String&, float)> reglerBrut;
        std::function<void (const juce::var&)> surAutreMessage;
        juce::String logiciel;

        const juce::String plugin;
        const juce::String role;
        const juce::String version;
        const bool surFilMessages = true;
        const juce::String id;

        // `connexion` n'est remplacée que sous `verrou`, par ce fil ou le destructeur ; l'ancienne est
        // détruite après, hors du verrou.
        std::unique_ptr<Connexion> connexion;
        // Garde aussi chaque trame mise en file (les fils ne s'entremêlent pas) et `piste` ; jamais
        // tenu pendant une écriture sur la prise.
        std::mutex verrou;
        juce::String piste;
        // Texte de la dernière liste annoncée ; seul ce fil y touche.
        juce::String derniersParametres;
        std::atomic<bool> connecte { false };

    private:
        void run() override;
        bool chercherChef();
        void remplacerConnexion (std::unique_ptr<Connexion> nouvelle);
        bool liaisonVivante();
        juce::var bonjour (const juce::var& parametres, const juce::String& nomDePiste) const;
        juce::var listeDesParametres() const;

        JUCE_DECLARE_NON_COPYABLE (Membre)
    };
}
