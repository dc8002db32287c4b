#include "network/Trames.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <fcntl.h>
 #include <netinet/in.h>
 #include <poll.h>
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

        // La prise ne bloque plus : ni le lecteur ni l'écrivain n'attendent le pair au-delà de ce
        // qu'ils décident. Le lecteur de JUCE ne sert plus, il remet la prise en mode bloquant.
        void rendreNonBloquante (int h)
        {
           #if JUCE_WINDOWS
            u_long oui = 1;
            ::ioctlsocket ((SOCKET) h, FIONBIO, &oui);
           #else
            ::fcntl (h, F_SETFL, ::fcntl (h, F_GETFL) | O_NONBLOCK);
           #endif
        }

        // Ce qu'un appel a fait passer : n > 0 octets, 0 s'il faut attendre la prise, -1 en erreur
        // ou, pour une réception, à la fin du flux.
        long resultat (long r, bool reception)
        {
            if (r > 0 || (r == 0 && ! reception))
                return r;
            if (r == 0)
                return -1;
           #if JUCE_WINDOWS
            const auto e = ::WSAGetLastError();
            return e == WSAEWOULDBLOCK || e == WSAEINTR ? 0 : -1;
           #else
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
           #endif
        }

        // Windows n'a pas de SIGPIPE : rien à taire là-bas.
        long envoyer (int h, const char* octets, size_t n)
        {
           #if JUCE_WINDOWS
            return resultat (::send ((SOCKET) h, octets, (int) n, 0), false);
           #else
            return resultat ((long) ::send (h, octets, n, MSG_NOSIGNAL), false);
           #endif
        }

        long recevoir (int h, char* octets, size_t n)
        {
           #if JUCE_WINDOWS
            return resultat (::recv ((SOCKET) h, octets, (int) n, 0), true);
           #else
            return resultat ((long) ::recv (h, octets, n, 0), true);
           #endif
        }

        // 1 si la prise est prête (une erreur ou la fin la rendent prête aussi : l'appel suivant la
        // dit), 0 au bout du délai, -1 si l'attente elle-même échoue. Sans le waitUntilReady de JUCE,
        // qui ne laisse pas deux fils attendre la même prise.
        int attendre (int h, bool pourLire, int delaiMs)
        {
           #if JUCE_WINDOWS
            fd_set prete, erreur;
            FD_ZERO (&prete);
            FD_ZERO (&erreur);
            FD_SET ((SOCKET) h, &prete);
            FD_SET ((SOCKET) h, &erreur);
            timeval t { delaiMs / 1000, (delaiMs % 1000) * 1000 };
            const auto r = ::select (0, pourLire ? &prete : nullptr, pourLire ? nullptr : &prete, &erreur, &t);
            return r == SOCKET_ERROR ? -1 : (r > 0 ? 1 : 0);
           #else
            pollfd p { h, (short) (pourLire ? POLLIN : POLLOUT), 0 };
            const auto r = ::poll (&p, 1, delaiMs);
            if (r < 0)
                return errno == EINTR ? 0 : -1;
            return r > 0 ? 1 : 0;
           #endif
        }

        // Tranche d'attente des deux fils : ce qu'il leur faut au plus pour voir qu'on les arrête.
        constexpr int trancheMs = 100;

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
        bool perdue = false;   // sous `verrou`
        std::atomic<size_t> enAttente { 0 };

        // Un rappel ne trouve la liaison que si elle vit encore et que sa perte n'a pas été dite :
        // rien n'arrive après connectionLost, quel que soit le fil qui a vu la perte. Les trames que
        // le lecteur a postées avant l'annonce passent avant elle, celles d'après sont jetées.
        template <typename Fonction>
        void siVivante (Fonction&& f, bool perte = false)
        {
            const std::lock_guard<std::mutex> l (verrou);
            if (liaison == nullptr || perdue)
                return;
            perdue = perte;
            f (*liaison);
        }

        void oublier()
        {
            const std::lock_guard<std::mutex> l (verrou);
            liaison = nullptr;
        }
    };

    // Le fil de lecture et celui d'écriture : chacun fait tourner une méthode de la liaison.
    class LiaisonTrames::Fil : public juce::Thread
    {
    public:
        Fil (LiaisonTrames& l, const char* nom, void (LiaisonTrames::*c)()) : juce::Thread (nom), liaison (l), corps (c) {}
        void run() override { (liaison.*corps)(); }

    private:
        LiaisonTrames& liaison;
        void (LiaisonTrames::*corps)();
    };

    LiaisonTrames::LiaisonTrames (bool callbacksOnMessageThread, juce::uint32 m)
        : surFilMessages (callbacksOnMessageThread), magie (m),
          fil (std::make_unique<Fil> (*this, "Trames lecture", &LiaisonTrames::lire)),
          ecrivain (std::make_unique<Fil> (*this, "Trames ecriture", &LiaisonTrames::ecrire))
    {
    }

    LiaisonTrames::~LiaisonTrames()
    {
        // Normalement déjà fait par la classe dérivée : ses rappels n'existent plus ici.
        annoncee = false;
        disconnect (4000, Notify::no);
    }

    bool relieeASoiMeme (int h)
    {
        if (h < 0)
            return false;

        sockaddr_storage locale {}, pair {};
       #if JUCE_WINDOWS
        int tl = sizeof (locale), tp = sizeof (pair);
        const auto s = (SOCKET) h;
       #else
        socklen_t tl = sizeof (locale), tp = sizeof (pair);
        const auto s = h;
       #endif
        if (::getsockname (s, (sockaddr*) &locale, &tl) != 0 || ::getpeername (s, (sockaddr*) &pair, &tp) != 0)
            return false;

        if (locale.ss_family != pair.ss_family)
            return false;

        if (locale.ss_family == AF_INET)
        {
            const auto& a = (const sockaddr_in&) locale;
            const auto& b = (const sockaddr_in&) pair;
            return a.sin_port == b.sin_port && std::memcmp (&a.sin_addr, &b.sin_addr, sizeof (a.sin_addr)) == 0;
        }

        if (locale.ss_family == AF_INET6)
        {
            const auto& a = (const sockaddr_in6&) locale;
            const auto& b = (const sockaddr_in6&) pair;
            return a.sin6_port == b.sin6_port && std::memcmp (&a.sin6_addr, &b.sin6_addr, sizeof (a.sin6_addr)) == 0;
        }

        return false;
    }

    bool LiaisonTrames::connectToSocket (const juce::String& hote, int port, int delaiMs)
    {
        disconnect();

        // Reliée à elle-même, la prise n'a pas de pair : le membre se croirait face au chef et ne le
        // chercherait plus.
        auto nouvelle = std::make_unique<juce::StreamingSocket>();
        if (! nouvelle->connect (hote, port, delaiMs) || relieeASoiMeme (nouvelle->getRawSocketHandle()))
            return false;

        initialiseWithSocket (std::move (nouvelle));
        return true;
    }

    void LiaisonTrames::initialiseWithSocket (std::unique_ptr<juce::StreamingSocket> nouvelle)
    {
        rendreNonBloquante (nouvelle->getRawSocketHandle());
        {
            const juce::ScopedWriteLock l (verrouPrise);
            prise = std::move (nouvelle);
        }

        ouvrirFile (true);
        garde = std::make_shared<Garde>();
        garde->liaison = this;
        annoncer (true);
        fil->startThread();
        ecrivain->startThread();
    }

    void LiaisonTrames::disconnect (int delaiMs, Notify notify)
    {
        fil->signalThreadShouldExit();
        ecrivain->signalThreadShouldExit();
        ecrivain->notify();

        {
            const juce::ScopedReadLock l (verrouPrise);
            if (prise != nullptr)
                couper (*prise);
        }

        fil->stopThread (delaiMs);
        ecrivain->stopThread (delaiMs);
        ouvrirFile (false);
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

    void LiaisonTrames::ouvrirFile (bool ouverte)
    {
        const std::lock_guard<std::mutex> l (verrouFile);
        fileOuverte = ouverte;
        fileDebordee = false;
        file.clear();
        octetsEnFile = 0;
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

        bool enFile;
        {
            const std::lock_guard<std::mutex> l (verrouFile);
            if (! fileOuverte)
                return false;

            enFile = octetsEnFile + trame.getSize() <= plafondFileEnvoi;
            if (enFile)
            {
                octetsEnFile += trame.getSize();
                file.push_back ({ std::move (trame), std::chrono::steady_clock::now() });
            }
            else
            {
                // Le pair ne suit plus : l'écrivain coupe la liaison et annonce la perte.
                fileOuverte = false;
                fileDebordee = true;
                file.clear();
                octetsEnFile = 0;
            }
        }

        ecrivain->notify();
        return enFile;
    }

    void LiaisonTrames::ecrire()
    {
        while (! ecrivain->threadShouldExit())
        {
            Envoi envoi;
            bool debordee;
            {
                const std::lock_guard<std::mutex> l (verrouFile);
                debordee = fileDebordee;
                if (! debordee && ! file.empty())
                {
                    envoi = std::move (file.front());
                    file.pop_front();
                    octetsEnFile -= envoi.trame.getSize();
                }
            }

            if (debordee)
            {
                const juce::ScopedReadLock l (verrouPrise);
                perdre (prise.get());
                return;
            }

            if (envoi.trame.isEmpty())
            {
                ecrivain->wait (-1);
            }
            else if (! ecrireTrame (envoi))
            {
                // Arrêtée par disconnect, la liaison n'est pas perdue : c'est lui qui annonce.
                const juce::ScopedReadLock l (verrouPrise);
                if (! ecrivain->threadShouldExit())
                    perdre (prise.get());
                return;
            }
        }
    }

    bool LiaisonTrames::ecrireTrame (const Envoi& envoi)
    {
        const auto* octets = static_cast<const char*> (envoi.trame.getData());
        const auto taille = envoi.trame.getSize();
        const auto limite = envoi.depot + std::chrono::milliseconds (delaiEcritureMs);

        // Une écriture partielle laisserait le flux désaligné pour le pair : on finit la trame, ou
        // la liaison.
        size_t ecrits = 0;
        while (ecrits < taille && ! ecrivain->threadShouldExit() && ! fileDebordee)
        {
            const juce::ScopedReadLock l (verrouPrise);
            if (prise == nullptr)
                return false;

            const auto h = prise->getRawSocketHandle();
            const auto n = envoyer (h, octets + ecrits, taille - ecrits);
            if (n < 0)
                return false;
            if (n > 0)
            {
                ecrits += (size_t) n;
                continue;
            }

            const auto reste = (long long) std::chrono::duration_cast<std::chrono::milliseconds> (limite - std::chrono::steady_clock::now()).count();
            if (reste <= 0 || attendre (h, false, (int) juce::jmin ((long long) trancheMs, reste)) < 0)
                return false;
        }

        return ecrits == taille;
    }

    void LiaisonTrames::perdre (juce::StreamingSocket* aCouper)
    {
        // Le pair voit la fermeture, plus rien n'entre en file, et la perte s'annonce une fois,
        // quel que soit le fil qui l'a vue.
        if (aCouper != nullptr)
            couper (*aCouper);

        // Le lecteur s'arrête aussi : le système rend encore, après la coupure, ce qui attendait dans
        // le tampon de réception, et il n'y a plus personne à qui le livrer.
        fil->signalThreadShouldExit();
        ouvrirFile (false);
        annoncer (false);
    }

    void LiaisonTrames::annoncer (bool faite)
    {
        // Une seule annonce de perte par liaison établie, qu'elle vienne du lecteur ou de disconnect.
        if (annoncee.exchange (faite) == faite)
            return;

        const auto rappel = [g = garde, faite]
        {
            g->siVivante ([faite] (LiaisonTrames& l) { faite ? l.connectionMade() : l.connectionLost(); }, ! faite);
        };

        if (surFilMessages)
            juce::MessageManager::callAsync (rappel);
        else
            rappel();
    }

    void LiaisonTrames::livrer (const juce::MemoryBlock& message)
    {
        auto g = garde;

        if (! surFilMessages)
        {
            g->siVivante ([&message] (LiaisonTrames& l) { l.messageReceived (message); });
            return;
        }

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
                pret = prise != nullptr ? attendre (prise->getRawSocketHandle(), true, trancheMs) : -1;
            }

            if (pret < 0)
            {
                fermerPrise();
                perdre (nullptr);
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
            perdre (prise.get());
            return false;
        };

        juce::uint8 entete[8];
        const auto lus = recevoirTout (entete, 8);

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
        const auto recus = recevoirTout (message.getData(), longueur);

        if (fil->threadShouldExit())
            return false;

        livrer (message);

        // Charge utile tronquée : livrée quand même, la fin à zéro (illisible le plus souvent),
        // puis la perte, comme à l'en-tête suivant qui ne viendra pas.
        return recus == longueur || perdue();
    }

    int LiaisonTrames::recevoirTout (void* octets, int n)
    {
        // Comme une lecture bloquante : n octets, moins si le flux finit ou casse, ou si l'on arrête
        // la liaison.
        const auto h = prise->getRawSocketHandle();
        int lus = 0;

        while (lus < n && ! fil->threadShouldExit())
        {
            const auto r = recevoir (h, static_cast<char*> (octets) + lus, (size_t) (n - lus));
            if (r < 0)
                break;
            if (r > 0)
                lus += (int) r;
            else if (attendre (h, true, trancheMs) < 0)
                break;
        }

        return lus;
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
