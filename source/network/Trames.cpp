#include "network/Trames.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif
#include <cerrno>
#include <cstring>

namespace brevald::reseau
{
    namespace
    {
        // Réveille le lecteur et coupe le flux sans fermer le descripteur : juce::StreamingSocket::close
        // n'est pas sûr entre deux fils (le lecteur et disconnect le faisaient ensemble, vu par TSan),
        // et un descripteur fermé pourrait être rendu à une autre prise avant le second appel.
        // Seul fermerPrise, sous le verrou exclusif, ferme la prise.
        void couper (juce::StreamingSocket& prise)
        {
            if (const auto h = prise.getRawSocketHandle(); h >= 0)
            {
               #if JUCE_WINDOWS
                ::shutdown ((SOCKET) h, SD_BOTH);
               #else
                ::shutdown (h, SHUT_RDWR);
               #endif
            }
        }

        // Un envoi ; négatif en erreur, et `interrompu` dit s'il faut simplement recommencer.
        // Windows n'a pas de SIGPIPE : rien à taire là-bas.
        long envoyer (int h, const char* octets, size_t n, bool& interrompu)
        {
           #if JUCE_WINDOWS
            const auto r = ::send ((SOCKET) h, octets, (int) n, 0);
            interrompu = r == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR;
           #else
            const auto r = ::send (h, octets, n, MSG_NOSIGNAL);
            interrompu = r < 0 && errno == EINTR;
           #endif
            return (long) r;
        }

        // Octets livrés que le fil des messages n'a pas encore traités, au-delà desquels le lecteur
        // attend avant de lire la trame suivante : un pair qui inonde la liaison est retenu par TCP
        // au lieu de remplir la file des messages (un fil des messages lent ou arrêté la ferait
        // grossir sans fin, et la mémoire rendue reste souvent au processus).
        constexpr size_t plafondEnAttente = 1 << 20;
        // Ce qu'un message posté coûte en plus de sa charge : la fonction postée et sa place en file.
        constexpr size_t forfaitMessage = 256;
    }

    struct LiaisonTrames::Garde
    {
        std::mutex verrou;
        LiaisonTrames* liaison;
        std::atomic<size_t> enAttente { 0 };

        template <typename Fonction>
        void siVivante (Fonction&& f)
        {
            const std::lock_guard<std::mutex> l (verrou);
            if (liaison != nullptr)
                f (*liaison);
        }

        void oublier()
        {
            const std::lock_guard<std::mutex> l (verrou);
            liaison = nullptr;
        }
    };

    class LiaisonTrames::FilLecture : public juce::Thread
    {
    public:
        explicit FilLecture (LiaisonTrames& l) : juce::Thread ("Trames lecture"), liaison (l) {}
        void run() override { liaison.lire(); }

    private:
        LiaisonTrames& liaison;
    };

    LiaisonTrames::LiaisonTrames (bool callbacksOnMessageThread, juce::uint32 m)
        : surFilMessages (callbacksOnMessageThread), magie (m), fil (std::make_unique<FilLecture> (*this))
    {
    }

    LiaisonTrames::~LiaisonTrames()
    {
        // Normalement déjà fait par la classe dérivée : ses rappels n'existent plus ici.
        annoncee = false;
        disconnect (4000, Notify::no);
    }

    bool LiaisonTrames::connectToSocket (const juce::String& hote, int port, int delaiMs)
    {
        disconnect();

        auto nouvelle = std::make_unique<juce::StreamingSocket>();
        if (! nouvelle->connect (hote, port, delaiMs))
            return false;

        initialiseWithSocket (std::move (nouvelle));
        return true;
    }

    void LiaisonTrames::initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> nouvelle)
    {
        {
            const juce::ScopedWriteLock l (verrouPrise);
            prise = std::move (nouvelle);
        }

        garde = std::make_shared<Garde>();
        garde->liaison = this;
        annoncer (true);
        fil->startThread();
    }

    void LiaisonTrames::disconnect (int delaiMs, Notify notify)
    {
        fil->signalThreadShouldExit();

        {
            const juce::ScopedReadLock l (verrouPrise);
            if (prise != nullptr)
                couper (*prise);
        }

        fil->stopThread (delaiMs);
        fermerPrise();

        if (notify == Notify::yes)
            annoncer (false);

        annoncee = false;
        if (garde != nullptr)
            garde->oublier();
    }

    void LiaisonTrames::fermerPrise()
    {
        const juce::ScopedWriteLock l (verrouPrise);
        prise.reset();
    }

    bool LiaisonTrames::isConnected() const
    {
        const juce::ScopedReadLock l (verrouPrise);
        return prise != nullptr && prise->isConnected() && fil->isThreadRunning();
    }

    bool LiaisonTrames::sendMessage (const juce::MemoryBlock& message)
    {
        const auto taille = message.getSize();
        juce::MemoryBlock trame (8 + taille);
        auto* octets = static_cast<char*> (trame.getData());
        const auto entete0 = juce::ByteOrder::swapIfBigEndian (magie);
        const auto entete1 = juce::ByteOrder::swapIfBigEndian ((juce::uint32) taille);
        std::memcpy (octets, &entete0, 4);
        std::memcpy (octets + 4, &entete1, 4);
        if (taille > 0)
            std::memcpy (octets + 8, message.getData(), taille);

        const juce::ScopedReadLock l (verrouPrise);
        if (prise == nullptr || ! prise->isConnected())
            return false;

        // Une écriture partielle laisserait le flux désaligné pour le pair : on finit la trame.
        size_t ecrits = 0;
        while (ecrits < trame.getSize())
        {
            bool interrompu = false;
            const auto n = envoyer (prise->getRawSocketHandle(), octets + ecrits, trame.getSize() - ecrits, interrompu);
            if (interrompu)
                continue;
            if (n <= 0)
                return false;
            ecrits += (size_t) n;
        }

        return true;
    }

    void LiaisonTrames::annoncer (bool faite)
    {
        // Une seule annonce de perte par liaison établie, qu'elle vienne du lecteur ou de disconnect.
        if (annoncee.exchange (faite) == faite)
            return;

        if (! surFilMessages)
        {
            faite ? connectionMade() : connectionLost();
            return;
        }

        auto g = garde;
        juce::MessageManager::callAsync ([g, faite]
        {
            g->siVivante ([faite] (LiaisonTrames& l) { faite ? l.connectionMade() : l.connectionLost(); });
        });
    }

    void LiaisonTrames::livrer (const juce::MemoryBlock& message)
    {
        if (! surFilMessages)
        {
            messageReceived (message);
            return;
        }

        auto g = garde;
        const auto poids = message.getSize() + forfaitMessage;
        g->enAttente += poids;

        const auto postee = juce::MessageManager::callAsync ([g, message, poids]
        {
            g->siVivante ([&message] (LiaisonTrames& l) { l.messageReceived (message); });
            g->enAttente -= poids;
        });

        if (! postee)
            g->enAttente -= poids;
    }

    void LiaisonTrames::lire()
    {
        while (! fil->threadShouldExit())
        {
            if (garde->enAttente > plafondEnAttente)
            {
                fil->wait (5);
                continue;
            }

            int pret;
            {
                const juce::ScopedReadLock l (verrouPrise);
                pret = prise != nullptr ? prise->waitUntilReady (true, 100) : -1;
            }

            if (pret < 0)
            {
                fermerPrise();
                annoncer (false);
                return;
            }

            if (pret > 0 && ! lireTrame())
                return;
        }
    }

    bool LiaisonTrames::lireTrame()
    {
        const juce::ScopedReadLock l (verrouPrise);
        if (prise == nullptr)
            return false;

        // Le flux est fini, ou ne se lit plus en trames : la liaison est perdue pour les deux côtés,
        // et le pair voit la fermeture.
        const auto perdue = [this]
        {
            couper (*prise);
            annoncer (false);
            return false;
        };

        juce::uint8 entete[8];
        const auto lus = prise->read (entete, 8, true);

        if (lus <= 0)
            return perdue();

        // En-tête coupé, magie étrangère ou longueur démesurée : le pair ne parle pas notre protocole,
        // et plus rien de ce qu'il envoie ne tombe sur une frontière de trame. Rien n'est alloué.
        const auto longueur = lus == 8 ? (int) juce::ByteOrder::littleEndianInt (entete + 4) : 0;
        if (lus < 8 || juce::ByteOrder::littleEndianInt (entete) != magie || longueur > tailleMaxTrame)
            return perdue();

        if (longueur <= 0)
            return true;

        juce::MemoryBlock message ((size_t) longueur, true);
        int recus = 0;

        while (recus < longueur)
        {
            if (fil->threadShouldExit())
                return false;

            const auto n = prise->read (static_cast<char*> (message.getData()) + recus,
                                        juce::jmin (longueur - recus, 65536), true);
            if (n <= 0)
            {
                // Charge utile tronquée : livrée quand même, la fin à zéro (illisible le plus souvent),
                // puis la perte, comme à l'en-tête suivant qui ne viendra pas.
                livrer (message);
                return perdue();
            }

            recus += n;
        }

        livrer (message);
        return true;
    }

    //==============================================================================
    ServeurTrames::ServeurTrames() : juce::Thread ("Trames accueil") {}

    ServeurTrames::~ServeurTrames()
    {
        stop();
    }

    bool ServeurTrames::beginWaitingForSocket (int port, const juce::String& adresse)
    {
        stop();

        ecoute = std::make_unique<juce::StreamingSocket>();
        if (ecoute->createListener (port, adresse))
        {
            startThread();
            return true;
        }

        ecoute.reset();
        return false;
    }

    void ServeurTrames::stop()
    {
        signalThreadShouldExit();

        if (ecoute != nullptr)
            ecoute->close();

        stopThread (-1);
        ecoute.reset();
    }

    int ServeurTrames::getBoundPort() const noexcept
    {
        return ecoute != nullptr ? ecoute->getBoundPort() : -1;
    }

    void ServeurTrames::run()
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (ecoute->waitForNextConnection());

            if (threadShouldExit())
                return;

            if (client == nullptr)
            {
                // accept en échec passager (descripteurs épuisés…) : ne pas tourner à vide.
                wait (10);
                continue;
            }

            if (auto* liaison = createConnectionObject())
                liaison->initialiseWithSocket (std::move (client));
        }
    }
}
