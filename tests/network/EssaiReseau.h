#pragma once

#include "commun/Messages.h"
#include "network/ProcessusChef.h"
#include "network/Messages.h"
#include "network/Trames.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace essai
{
    // Octets d'une trame, en-tête compris ; la longueur peut mentir.
    inline std::string trame (juce::uint32 magie, juce::int32 longueur, const std::string& charge)
    {
        std::string octets (8, '\0');
        const auto m = juce::ByteOrder::swapIfBigEndian (magie);
        const auto l = juce::ByteOrder::swapIfBigEndian ((juce::uint32) longueur);
        std::memcpy (octets.data(), &m, 4);
        std::memcpy (octets.data() + 4, &l, 4);
        return octets + charge;
    }

    inline std::string trame (const std::string& charge)
    {
        return trame (brevald::reseau::magieTrame, (juce::int32) charge.size(), charge);
    }

    inline bool ecrire (juce::StreamingSocket& prise, const std::string& octets)
    {
        return prise.write (octets.data(), (int) octets.size()) == (int) octets.size();
    }

    // Lit une trame entière sur une prise brute ; vide si rien n'arrive à temps. La boucle de
    // messages tourne pendant l'attente : c'est d'elle que partent les envois du chef.
    inline std::string lireTrame (juce::StreamingSocket& prise, int delaiMs = 3000)
    {
        if (! pomperJusqua ([&] { return prise.waitUntilReady (true, 0) != 0; }, delaiMs)
             || prise.waitUntilReady (true, 0) < 0)
            return {};

        juce::uint8 entete[8];
        if (prise.read (entete, 8, true) != 8)
            return {};

        if (juce::ByteOrder::littleEndianInt (entete) != brevald::reseau::magieTrame)
            return "<magie>";

        std::string charge ((size_t) juce::ByteOrder::littleEndianInt (entete + 4), '\0');
        if (! charge.empty() && prise.read (charge.data(), (int) charge.size(), true) != (int) charge.size())
            return {};

        return charge;
    }

    // Vrai si l'autre bout ferme la prise dans le délai : elle devient lisible et ne donne plus rien.
    inline bool fermeeEnFace (juce::StreamingSocket& prise, int delaiMs = 3000)
    {
        if (! pomperJusqua ([&] { return prise.waitUntilReady (true, 0) != 0; }, delaiMs))
            return false;
        char octet;
        return prise.read (&octet, 1, false) <= 0;
    }

    // Le tampon de réception d'une prise. Avec 4 Ko, un pair qui ne lit pas retient vite celui qui
    // lui écrit ; pour reprendre, il lui faut bien plus qu'un segment de la boucle locale (64 Ko),
    // sans quoi sa fenêtre reste fermée et ne s'ouvre qu'au pas des sondes de TCP.
    constexpr int receptionEtroite = 4096, receptionLarge = 1 << 20;

    inline void tamponReception (juce::StreamingSocket& prise, int taille)
    {
       #if JUCE_WINDOWS
        ::setsockopt ((SOCKET) prise.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, (const char*) &taille, sizeof (taille));
       #else
        ::setsockopt (prise.getRawSocketHandle(), SOL_SOCKET, SO_RCVBUF, &taille, sizeof (taille));
       #endif
    }

    // Tout ce que la prise reçoit jusqu'à la fin du flux, découpé en trames : les charges des trames
    // entières, dans l'ordre. `finie` dit si la fin est venue dans le délai.
    inline std::vector<std::string> lireJusquaFin (juce::StreamingSocket& prise, bool& finie, int delaiMs = 5000)
    {
        std::string flux;
        finie = pomperJusqua ([&]
        {
            char octets[65536];
            while (prise.waitUntilReady (true, 0) > 0)
            {
                const auto n = prise.read (octets, (int) sizeof (octets), false);
                if (n <= 0)
                    return true;
                flux.append (octets, (size_t) n);
            }
            return false;
        }, delaiMs);

        std::vector<std::string> charges;
        for (size_t i = 0; i + 8 <= flux.size();)
        {
            const auto longueur = (size_t) juce::ByteOrder::littleEndianInt (flux.data() + i + 4);
            if (i + 8 + longueur > flux.size())
                break;
            charges.push_back (flux.substr (i + 8, longueur));
            i += 8 + longueur;
        }
        return charges;
    }

    // Garde-fou d'un essai qui pourrait rester bloqué pour toujours s'il échoue : passé le délai, il
    // appelle `liberer`, qui débloque l'essai (en fermant la prise du pair, par exemple), et le note.
    class GardeFou
    {
    public:
        GardeFou (int delaiMs, std::function<void()> liberer)
            : fil ([this, delaiMs, l = std::move (liberer)]
              {
                  std::unique_lock<std::mutex> verrou (m);
                  if (! fin.wait_for (verrou, std::chrono::milliseconds (delaiMs), [this] { return leve; }))
                  {
                      servi = true;
                      l();
                  }
              })
        {
        }

        ~GardeFou() { lever(); }

        // Vrai si le délai a passé : ce que l'essai attendait ne venait pas.
        bool lever()
        {
            {
                const std::lock_guard<std::mutex> verrou (m);
                leve = true;
            }
            fin.notify_all();
            if (fil.joinable())
                fil.join();
            return servi;
        }

    private:
        std::mutex m;
        std::condition_variable fin;
        bool leve = false, servi = false;
        std::thread fil;
    };

    // Un écouteur brut sur 127.0.0.1, port choisi par le système.
    struct EcouteBrute
    {
        juce::StreamingSocket ecoute;

        EcouteBrute() { ecoute.createListener (0, "127.0.0.1"); }
        int port() const { return ecoute.getBoundPort(); }

        // accept bloque : n'appeler que lorsqu'un client est en route.
        std::unique_ptr<juce::StreamingSocket> accepter()
        {
            if (ecoute.waitUntilReady (true, 3000) <= 0)
                return {};
            return std::unique_ptr<juce::StreamingSocket> (ecoute.waitForNextConnection());
        }
    };

    // Pointe de la mémoire virtuelle du processus (VmPeak), en octets : une allocation, même jamais
    // touchée, s'y voit. 0 hors de Linux, où elle ne se lit pas ainsi.
    inline juce::int64 pointeMemoire()
    {
       #if JUCE_LINUX
        std::ifstream etat ("/proc/self/status");
        for (std::string ligne; std::getline (etat, ligne);)
            if (ligne.rfind ("VmPeak:", 0) == 0)
                return std::atoll (ligne.c_str() + 7) * 1024;
       #endif
        return 0;
    }

    // Des pairs qui ne parlent pas notre protocole, ou le cassent : chacun ferme la liaison à l'autre
    // bout, qu'il s'en aille ou reste là. `charge` est un message correct que le flux cache ou coupe.
    struct PairCasse
    {
        const char* nom;
        std::string octets;
        bool fermer;   // le pair s'en va après ses octets
    };

    inline std::vector<PairCasse> pairsCasses (const std::string& charge)
    {
        using brevald::reseau::magieTrame;
        using brevald::reseau::tailleMaxTrame;

        std::string fatras (4096, '\0');
        juce::Random hasard (24);
        for (auto& octet : fatras)
            octet = (char) hasard.nextInt (256);

        return {
            { "4 Ko quelconques puis départ", fatras, true },
            { "trame d'une autre magie, pair resté", trame (0x12345678, (juce::int32) charge.size(), charge) + trame (charge), false },
            { "ligne HTTP, pair resté", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false },
            { "quatre octets d'en-tête puis départ", trame (charge).substr (0, 4), true },
            { "longueur 0xFFFFFFFF, 100 octets, puis départ", trame (magieTrame, -1, std::string (100, 'x')), true },
            // Une longueur prise attendrait la suite d'un pair resté là sans rien dire.
            { "longueur au-delà de la borne, pair resté", trame (magieTrame, tailleMaxTrame + 1, charge), false },
        };
    }

    // Ce qu'un membre envoie le plus souvent : la trame d'une mesure de réduction.
    inline std::string trameMesures()
    {
        return trame ("{\"type\": \"mesures\", \"reduction\": 3.0, \"reductionCrete\": 4.5}");
    }

    // Écrire vers une liaison fermée lèverait SIGPIPE sous Linux, et tuerait l'essai.
    inline bool envoyerSansSignal (juce::StreamingSocket& prise, const std::string& octets)
    {
       #if JUCE_WINDOWS
        return ::send ((SOCKET) prise.getRawSocketHandle(), octets.data(), (int) octets.size(), 0) == (int) octets.size();
       #else
        return ::send (prise.getRawSocketHandle(), octets.data(), octets.size(), MSG_NOSIGNAL) == (ssize_t) octets.size();
       #endif
    }

    // Un pair qui inonde une prise de la même trame, sans jamais lire, jusqu'à son arrêt ou à une
    // écriture en échec. Il n'écrit que si la prise peut prendre la trame sans le bloquer : on
    // l'arrête toujours.
    class Inondeur
    {
    public:
        Inondeur (juce::StreamingSocket& prise, std::string octets)
            : fil ([this, &prise, o = std::move (octets)]
              {
                  while (! arret)
                  {
                      if (prise.waitUntilReady (false, 20) <= 0)
                          continue;
                      if (! envoyerSansSignal (prise, o))
                          return;
                      ++ecrites;
                  }
              })
        {
        }

        ~Inondeur()
        {
            arret = true;
            fil.join();
        }

        std::atomic<int> ecrites { 0 };

    private:
        std::atomic<bool> arret { false };
        std::thread fil;
    };

    inline juce::String typeDe (const std::string& charge)
    {
        return juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()))["type"].toString();
    }

    // Un chef brut : écoute sur un port de l'essai et lit les trames du membre tel quel.
    struct ChefBrut
    {
        juce::StreamingSocket ecoute;
        std::unique_ptr<juce::StreamingSocket> pair;

        explicit ChefBrut (int port) { ecoute.createListener (port, "127.0.0.1"); }

        bool attendreMembre (int delaiMs = 5000)
        {
            if (ecoute.waitUntilReady (true, delaiMs) <= 0)
                return false;
            pair.reset (ecoute.waitForNextConnection());
            return pair != nullptr;
        }

        std::string lire (int delaiMs = 3000) { return essai::lireTrame (*pair, delaiMs); }
    };

    // Un chef qui accepte et ne lit jamais, sur un petit tampon : celui qui lui écrit s'y remplit vite.
    struct ChefMuet : ChefBrut
    {
        using ChefBrut::ChefBrut;

        bool attendreMembre (int delaiMs = 5000)
        {
            if (! ChefBrut::attendreMembre (delaiMs))
                return false;
            tamponReception (*pair, receptionEtroite);
            return true;
        }
    };
}
