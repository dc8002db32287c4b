#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace brevald::reseau
{
    // Plus grande charge utile acceptée. Le plus gros message du réseau, le « bonjour » avec la liste
    // des paramètres, fait environ 1,3 Ko ; au-delà, l'en-tête vient d'un pair qui ne parle pas notre
    // protocole.
    constexpr int tailleMaxTrame = 1 << 16;

    // Liaison TCP par trames (magie, longueur, JSON), sur le modèle de juce::InterprocessConnection
    // et avec la même interface. Celle de JUCE 7.0.5 alloue la longueur annoncée par le pair
    // (jusqu'à 2 Go, sur 8 octets reçus), écrit sans MSG_NOSIGNAL, si bien qu'un pair fermé tue
    // l'hôte par SIGPIPE sous Linux, et cesse de lire sans rien dire après une magie étrangère ou un
    // en-tête coupé, laissant croire la liaison vivante. Celle-ci borne la longueur, n'émet aucun
    // signal, ferme la liaison dès que le flux n'est plus fait de nos trames, comme à sa fin, et cesse
    // de lire tant que le fil des messages a trop de retard.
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

        // En-tête et charge utile en une écriture ; vrai si toute la trame est partie.
        bool sendMessage (const juce::MemoryBlock& message);

        virtual void connectionMade() = 0;
        virtual void connectionLost() = 0;
        virtual void messageReceived (const juce::MemoryBlock& message) = 0;

    private:
        friend class ServeurTrames;
        struct Garde;
        class FilLecture;

        void initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> prise);
        void lire();
        bool lireTrame();
        void annoncer (bool faite);
        void livrer (const juce::MemoryBlock& message);
        void fermerPrise();

        const bool surFilMessages;
        const juce::uint32 magie;

        // La prise est lue par le fil de lecture et écrite par les autres : le verrou ne
        // s'exclut qu'à sa création et à sa destruction.
        mutable juce::ReadWriteLock verrouPrise;
        std::unique_ptr<juce::StreamingSocket> prise;
        std::unique_ptr<FilLecture> fil;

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
