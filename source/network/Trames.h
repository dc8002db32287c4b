#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

namespace brevald::reseau
{
    // Plus grande charge utile acceptée. Le plus gros message du réseau, le « bonjour » avec la liste
    // des paramètres, fait environ 1,3 Ko ; au-delà, l'en-tête vient d'un pair qui ne parle pas notre
    // protocole.
    constexpr int tailleMaxTrame = 1 << 16;

    // Temps qu'un pair a pour prendre une trame mise en file, et octets qui peuvent y attendre. Au-delà
    // de l'un ou de l'autre, le pair ne lit plus : la liaison est perdue, comme s'il l'avait fermée.
    // La file tient des centaines de listes de paramètres (1,3 Ko), bien plus qu'une liaison vivante
    // n'en accumule en quelques secondes.
    constexpr int delaiEcritureMs = 3000;
    constexpr size_t plafondFileEnvoi = 256 << 10;

    // Vrai si la prise connectée a pour pair sa propre adresse et son propre port. Un connect vers
    // un port de 127.0.0.1 où personne n'écoute peut recevoir ce port même comme port local, s'il
    // est dans la plage éphémère (47860 l'est sous Linux) : TCP relie alors la prise à elle-même.
    bool relieeASoiMeme (int prise);

    // Liaison TCP par trames (magie, longueur, JSON), sur le modèle de juce::InterprocessConnection
    // et avec la même interface. Celle de JUCE 7.0.5 alloue la longueur annoncée par le pair
    // (jusqu'à 2 Go, sur 8 octets reçus), écrit sans MSG_NOSIGNAL, si bien qu'un pair fermé tue
    // l'hôte par SIGPIPE sous Linux, et cesse de lire sans rien dire après une magie étrangère ou un
    // en-tête coupé, laissant croire la liaison vivante. Celle-ci borne la longueur, n'émet aucun
    // signal, ferme la liaison dès que le flux n'est plus fait de nos trames, comme à sa fin, et cesse
    // de lire tant que le fil des messages a trop de retard. Elle écrit aussi sans jamais attendre le
    // pair : chaque trame passe par une file bornée que son propre fil vide, si bien qu'un pair qui ne
    // lit plus ne retient que ce fil, le temps de la borne, et jamais celui qui envoie.
    // Les classes dérivées appellent disconnect() dans leur propre destructeur.
    class LiaisonTrames
    {
    public:
        enum class Notify { yes, no };

        LiaisonTrames (bool callbacksOnMessageThread, juce::uint32 magie);
        virtual ~LiaisonTrames();

        bool connectToSocket (const juce::String& hote, int port, int delaiMs);
        void disconnect (int delaiMs = -1, Notify notify = Notify::yes);
        bool isConnected() const;

        // Met la trame entière en file et rend la main aussitôt ; faux hors liaison, ou si la file
        // déborde, ce qui perd la liaison.
        bool sendMessage (const juce::MemoryBlock& message);

        virtual void connectionMade() = 0;
        virtual void connectionLost() = 0;
        virtual void messageReceived (const juce::MemoryBlock& message) = 0;

    private:
        friend class ServeurTrames;
        struct Garde;
        class Fil;

        struct Envoi
        {
            juce::MemoryBlock trame;
            std::chrono::steady_clock::time_point depot;
        };

        void initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> prise);
        void lire();
        bool lireTrame();
        int recevoirTout (void* octets, int n);
        void ecrire();
        bool ecrireTrame (const Envoi& envoi);
        void perdre (juce::StreamingSocket* aCouper);
        void ouvrirFile (bool ouverte);
        void annoncer (bool faite);
        void livrer (const juce::MemoryBlock& message);
        void fermerPrise();

        const bool surFilMessages;
        const juce::uint32 magie;

        // La prise est lue par le fil de lecture et écrite par celui d'écriture : le verrou ne
        // s'exclut qu'à sa création et à sa destruction.
        mutable juce::ReadWriteLock verrouPrise;
        std::unique_ptr<juce::StreamingSocket> prise;
        std::unique_ptr<Fil> fil, ecrivain;

        // Les trames à écrire. `verrouFile` n'est jamais tenu pendant une écriture ni une attente.
        std::mutex verrouFile;
        std::deque<Envoi> file;
        size_t octetsEnFile = 0;
        bool fileOuverte = false;
        // Posé sous `verrouFile`, lu sans lui par l'écrivain, qui lâche aussitôt la trame en cours :
        // un débordement coupe la liaison sur-le-champ, sans attendre la borne de cette trame.
        std::atomic<bool> fileDebordee { false };

        // Les rappels postés au fil des messages passent par la garde : une fois la liaison
        // déconnectée, ceux qui attendent encore ne trouvent plus personne.
        std::shared_ptr<Garde> garde;
        std::atomic<bool> annoncee { false };

        JUCE_DECLARE_NON_COPYABLE (LiaisonTrames)
    };

    // Serveur des liaisons ci-dessus, sur le modèle de juce::InterprocessConnectionServer.
    class ServeurTrames : private juce::Thread
    {
    public:
        ServeurTrames();
        ~ServeurTrames() override;

        bool beginWaitingForSocket (int port, const juce::String& adresse);
        void stop();
        int getBoundPort() const noexcept;

    protected:
        // Fil d'acceptation : la liaison rendue appartient à la classe dérivée.
        virtual LiaisonTrames* createConnectionObject() = 0;

    private:
        void run() override;

        std::unique_ptr<juce::StreamingSocket> ecoute;

        JUCE_DECLARE_NON_COPYABLE (ServeurTrames)
    };
}
