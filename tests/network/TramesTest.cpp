#include "EssaiReseau.h"
#include "network/Trames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if JUCE_WINDOWS
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <unistd.h>
#endif

using namespace brevald::reseau;

namespace
{
    // Côté lecture : note ce que les rappels livrent, sur le fil des messages.
    struct Ecoute : LiaisonTrames
    {
        Ecoute() : LiaisonTrames (true, magieTrame) {}
        ~Ecoute() override { disconnect(); }

        void connectionMade() override { ++etablie; }
        void connectionLost() override { ++perdue; }
        void messageReceived (const juce::MemoryBlock& m) override
        {
            apresPerte += perdue;
            recus.emplace_back (static_cast<const char*> (m.getData()), m.getSize());
        }

        int etablie = 0, perdue = 0, apresPerte = 0;
        std::vector<std::string> recus;   // octet pour octet
    };

    struct CasLecture
    {
        const char* nom;
        std::string octets;
        bool pairFerme;
        std::vector<std::string> attendus;
        bool perteAttendue;
    };

    const std::string bonjour = "{\"type\": \"bienvenue\"}";

    // Prise TCP brute, liée à un port de 127.0.0.1 choisi par le système.
    struct PriseBrute
    {
        int h = -1;
        sockaddr_in adresse {};

        PriseBrute()
        {
            h = (int) ::socket (AF_INET, SOCK_STREAM, 0);
            adresse.sin_family = AF_INET;
            adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
           #if JUCE_WINDOWS
            int taille = sizeof (adresse);
           #else
            socklen_t taille = sizeof (adresse);
           #endif
            if (::bind (h, (sockaddr*) &adresse, sizeof (adresse)) != 0 || ::getsockname (h, (sockaddr*) &adresse, &taille) != 0)
                adresse.sin_port = 0;
        }

        ~PriseBrute()
        {
           #if JUCE_WINDOWS
            ::closesocket ((SOCKET) h);
           #else
            ::close (h);
           #endif
        }

        // Vers son propre port : l'ouverture simultanée la relie à elle-même, comme un port éphémère
        // tombé sur celui qu'on appelait.
        bool versElleMeme() { return adresse.sin_port != 0 && ::connect (h, (sockaddr*) &adresse, sizeof (adresse)) == 0; }
    };

    // Une liaison reliée pour de vrai sur 127.0.0.1, et la prise brute du pair qui l'a acceptée.
    struct Relie
    {
        essai::EcouteBrute ecoute;
        Ecoute liaison;
        std::unique_ptr<juce::StreamingSocket> pair;

        bool relier()
        {
            if (! liaison.connectToSocket ("127.0.0.1", ecoute.port(), 1000))
                return false;
            pair = ecoute.accepter();
            return pair != nullptr;
        }
    };
}

TEST (LectureDesTrames, OctetsBrutsSurUnePriseReelle)
{
    // Une charge utile de `taille` octets qui se lit : le JSON, puis des blancs.
    const auto remplie = [] (int taille) { return bonjour + std::string ((size_t) taille - bonjour.size(), ' '); };

    const CasLecture cas[] = {
        { "trame valide", essai::trame (bonjour), false, { bonjour }, false },
        { "deux trames d'un coup", essai::trame ("{\"a\": 1}") + essai::trame ("{\"b\": 2}"), false, { "{\"a\": 1}", "{\"b\": 2}" }, false },
        { "longueur nulle puis trame", essai::trame (magieTrame, 0, "") + essai::trame (bonjour), false, { bonjour }, false },
        { "longueur négative puis trame", essai::trame (magieTrame, -1, "") + essai::trame (bonjour), false, { bonjour }, false },
        { "texte après le JSON", essai::trame (bonjour + " reste"), false, { bonjour + " reste" }, false },
        { "fermeture entre deux trames", essai::trame (bonjour), true, { bonjour }, true },
        { "à la borne", essai::trame (remplie (tailleMaxTrame)), false, { remplie (tailleMaxTrame) }, false },
        // Le flux ne se lit plus en trames : la liaison se ferme d'elle-même, comme à sa fin, et ce
        // qui suit n'est pas lu, même une trame correcte.
        { "magie étrangère", essai::trame (0x12345678, (juce::int32) bonjour.size(), bonjour) + essai::trame (bonjour), false, {}, true },
        { "ligne HTTP", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false, {}, true },
        { "en-tête coupé", essai::trame (bonjour).substr (0, 5), true, {}, true },
        { "longueur démesurée", essai::trame (magieTrame, 0x7fffffff, bonjour), false, {}, true },
        { "juste au-dessus de la borne", essai::trame (magieTrame, tailleMaxTrame + 1, bonjour), false, {}, true },
        // Charge utile coupée : livrée à sa longueur annoncée, la fin à zéro, puis la perte.
        { "charge utile coupée", essai::trame (magieTrame, 100, bonjour.substr (0, 12)), true, { bonjour.substr (0, 12) + std::string (88, '\0') }, true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Relie r;
        ASSERT_TRUE (r.relier());
        const auto pointeAvant = essai::pointeMemoire();

        ASSERT_TRUE (essai::ecrire (*r.pair, c.octets));
        if (c.pairFerme)
            r.pair->close();

        essai::pomperJusqua ([&] { return r.liaison.recus.size() >= c.attendus.size()
                                          && r.liaison.perdue >= (c.perteAttendue ? 1 : 0); }, 3000);
        // Ce qui ne doit pas arriver a eu le temps d'arriver.
        essai::pomperPendant (300);

        EXPECT_EQ (r.liaison.etablie, 1);
        EXPECT_EQ (r.liaison.recus, c.attendus);
        EXPECT_EQ (r.liaison.perdue, c.perteAttendue ? 1 : 0);

        // Une longueur refusée l'est avant d'allouer : 2 Go annoncés n'ont rien réservé.
        EXPECT_LT (essai::pointeMemoire() - pointeAvant, (juce::int64) 512 << 20);

        // Le pair voit la fermeture.
        if (c.perteAttendue && ! c.pairFerme)
        {
            EXPECT_TRUE (essai::fermeeEnFace (*r.pair));
        }
    }
}

TEST (LectureDesTrames, TrameArriveeParMorceaux)
{
    Relie r;
    ASSERT_TRUE (r.relier());

    const auto octets = essai::trame (bonjour) + essai::trame ("[1]");
    for (size_t i = 0; i < octets.size(); i += 3)
    {
        essai::ecrire (*r.pair, octets.substr (i, 3));
        essai::pomperPendant (5);
    }

    EXPECT_TRUE (essai::pomperJusqua ([&] { return r.liaison.recus.size() == 2; }, 3000));
    EXPECT_EQ (r.liaison.recus, (std::vector<std::string> { bonjour, "[1]" }));
}

TEST (LectureDesTrames, DelugeRetenuTantQueLeFilDesMessagesNeSuitPas)
{
    // Le fil des messages ne tourne pas : passé un plafond d'octets livrés en attente, le lecteur ne lit
    // plus, TCP retient le pair, et la mémoire ne suit pas le déluge. Rien n'est perdu à la reprise.
    Relie r;
    ASSERT_TRUE (r.relier());

    constexpr int nombre = 512;   // 32 Mio, à la borne
    const auto une = essai::trame (std::string ((size_t) tailleMaxTrame, 'x'));
    std::atomic<int> ecrites { 0 };
    std::thread pair ([&] { for (int i = 0; i < nombre && essai::ecrire (*r.pair, une); ++i) ++ecrites; });

    // Sans frein, les 32 Mio passeraient en quelques millisecondes sur la boucle locale.
    juce::Thread::sleep (1000);
    EXPECT_LT (ecrites.load(), nombre / 2);

    const auto toutes = essai::pomperJusqua ([&] { return r.liaison.recus.size() == (size_t) nombre; }, 30000);
    if (! toutes)
        r.liaison.disconnect();
    pair.join();

    EXPECT_TRUE (toutes);
    EXPECT_EQ (ecrites.load(), nombre);
    EXPECT_EQ (r.liaison.perdue, 0);
}

TEST (EcritureDesTrames, EnTeteEtChargeSurLeFil)
{
    Relie r;
    ASSERT_TRUE (r.relier());

    const auto texte = juce::String::fromUTF8 ("{\"piste\": \"é\"}");
    EXPECT_TRUE (r.liaison.sendMessage (juce::MemoryBlock (texte.toRawUTF8(), texte.getNumBytesAsUTF8())));

    juce::uint8 entete[8];
    ASSERT_EQ (r.pair->read (entete, 8, true), 8);
    const juce::uint8 attendu[8] = { 0x4c, 0x56, 0x52, 0x42, (juce::uint8) texte.getNumBytesAsUTF8(), 0, 0, 0 };
    EXPECT_EQ (std::memcmp (entete, attendu, 8), 0);

    std::string charge (texte.getNumBytesAsUTF8(), '\0');
    ASSERT_EQ (r.pair->read (charge.data(), (int) charge.size(), true), (int) charge.size());
    EXPECT_EQ (juce::String::fromUTF8 (charge.data(), (int) charge.size()), texte);
}

TEST (EcritureDesTrames, PairFermeNiSignalNiSucces)
{
    // Sous Linux, écrire vers un pair parti lèverait SIGPIPE et tuerait l'hôte entier.
    Relie r;
    ASSERT_TRUE (r.relier());
    r.pair.reset();

    const juce::MemoryBlock bloc (bonjour.data(), bonjour.size());
    bool unEchec = false;
    for (int i = 0; i < 50 && ! unEchec; ++i)
    {
        unEchec = ! r.liaison.sendMessage (bloc);
        juce::Thread::sleep (10);
    }

    EXPECT_TRUE (unEchec);
    EXPECT_TRUE (essai::pomperJusqua ([&] { return r.liaison.perdue == 1; }, 3000));
}

TEST (EcritureDesTrames, PairQuiNeLitPas)
{
    // Un pair qui accepte et ne lit plus : les trames s'entassent derrière les tampons du système.
    // Aucun envoi n'attend le pair ; la liaison est perdue, une fois et comme à une fermeture, quand
    // une trame attend au-delà de la borne ou que la file déborde. Un pair qui reprend à temps reçoit
    // tout, dans l'ordre.
    const struct { const char* nom; int trames; int pauseMs; bool reprend; } cas[] = {
        { "reprend avant la borne", 13, 50, true },
        { "ne reprend pas",         13, 50, false },
        { "déborde la file",        40,  0, false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Relie r;
        ASSERT_TRUE (r.relier());

        // 32 Kio par trame : les tampons du système de la boucle locale en prennent près de 270 Kio ;
        // les 416 Kio de 13 trames en laissent en file sans la remplir, 40 trames la débordent.
        std::vector<std::string> envoyees;
        int refusees = 0;
        {
            essai::GardeFou gardeFou (5000, [&] { r.pair->close(); });
            for (int i = 0; i < c.trames; ++i)
            {
                envoyees.push_back (std::to_string (i) + std::string (32 << 10, 'x'));
                refusees += r.liaison.sendMessage ({ envoyees.back().data(), envoyees.back().size() }) ? 0 : 1;
                juce::Thread::sleep (c.pauseMs);
            }
            ASSERT_FALSE (gardeFou.lever()) << "un envoi a attendu le pair";
        }
        EXPECT_EQ (refusees > 0, c.trames == 40);

        // Rien de perdu tant que le pair a le temps de prendre ce qui attend.
        essai::pomperPendant (delaiEcritureMs / 3);

        if (c.reprend)
        {
            EXPECT_EQ (r.liaison.perdue, 0);
            for (size_t i = 0; i < envoyees.size(); ++i)
                ASSERT_TRUE (essai::lireTrame (*r.pair) == envoyees[i]) << i;

            // Toujours vivante.
            EXPECT_TRUE (r.liaison.sendMessage ({ "{}", 2 }));
            EXPECT_EQ (essai::lireTrame (*r.pair), "{}");
            EXPECT_EQ (r.liaison.perdue, 0);
        }
        else
        {
            EXPECT_EQ (r.liaison.perdue, refusees > 0 ? 1 : 0);
            EXPECT_TRUE (essai::pomperJusqua ([&] { return r.liaison.perdue > 0; }, delaiEcritureMs + 3000));
            essai::pomperPendant (200);
            EXPECT_EQ (r.liaison.perdue, 1);
            EXPECT_FALSE (r.liaison.sendMessage ({ "{}", 2 }));

            // Le pair qui lit enfin trouve des trames entières, dans l'ordre, puis la fermeture.
            bool finie = false;
            const auto recues = essai::lireJusquaFin (*r.pair, finie);
            EXPECT_TRUE (finie);
            EXPECT_LT (recues.size(), envoyees.size());
            for (size_t i = 0; i < recues.size(); ++i)
                EXPECT_TRUE (recues[i] == envoyees[i]) << i;
        }
    }
}

TEST (EcritureDesTrames, DeconnexionJetteLesRappelsEnAttente)
{
    Relie r;
    ASSERT_TRUE (r.relier());

    // Messages arrivés mais pas encore livrés au fil des messages : la déconnexion les oublie.
    essai::ecrire (*r.pair, essai::trame (bonjour) + essai::trame (bonjour));
    juce::Thread::sleep (200);
    r.liaison.disconnect();
    EXPECT_FALSE (r.liaison.isConnected());

    essai::pomperPendant (200);
    EXPECT_EQ (r.liaison.etablie, 0);
    EXPECT_TRUE (r.liaison.recus.empty());
    EXPECT_EQ (r.liaison.perdue, 0);
}

TEST (EcritureDesTrames, RienNArriveApresLaPerte)
{
    // Un pair qui inonde la liaison et ne lit rien, pendant que le fil des messages est retenu :
    // l'écrivain lâche la liaison (file débordée, ou trame en attente au-delà de la borne) alors que
    // des trames reçues attendent encore, dans la file des messages et dans le tampon du système.
    // Celles d'avant l'annonce de la perte passent avant elle ; plus rien ne passe après.
    const struct { const char* nom; int trames; int retenueMs; } cas[] = {
        { "file débordée", 40, 300 },
        { "borne dépassée", 13, delaiEcritureMs + 500 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Relie r;
        ASSERT_TRUE (r.relier());
        essai::tamponReception (*r.pair, essai::receptionEtroite);

        essai::Inondeur inondeur (*r.pair, essai::trameMesures());
        juce::Thread::sleep (200);

        const std::string grosse (32 << 10, 'x');
        for (int i = 0; i < c.trames; ++i)
            r.liaison.sendMessage ({ grosse.data(), grosse.size() });
        juce::Thread::sleep (c.retenueMs);

        EXPECT_TRUE (essai::pomperJusqua ([&] { return r.liaison.perdue > 0; }, 3000));
        essai::pomperPendant (500);

        EXPECT_EQ (r.liaison.perdue, 1);
        EXPECT_FALSE (r.liaison.recus.empty());
        EXPECT_EQ (r.liaison.apresPerte, 0) << r.liaison.recus.size() << " trames livrées";
        EXPECT_FALSE (r.liaison.isConnected());
    }
}

TEST (PriseDesTrames, RelieeASoiMemeElleNAPasDePair)
{
    essai::EcouteBrute ecoute;   // JUCE prépare aussi les prises de Windows
    juce::StreamingSocket client;
    ASSERT_TRUE (client.connect ("127.0.0.1", ecoute.port(), 1000));
    const auto acceptee = ecoute.accepter();
    ASSERT_NE (acceptee, nullptr);

    PriseBrute elleMeme, seulementLiee;
    ASSERT_TRUE (elleMeme.versElleMeme());

    const struct { const char* nom; int prise; bool attendu; } cas[] = {
        { "reliée à elle-même", elleMeme.h, true },
        { "client d'un écouteur", client.getRawSocketHandle(), false },
        { "acceptée par l'écouteur", acceptee->getRawSocketHandle(), false },
        { "liée, jamais connectée", seulementLiee.h, false },
        { "écouteur", ecoute.ecoute.getRawSocketHandle(), false },
        { "aucune", -1, false },
    };

    for (const auto& c : cas)
        EXPECT_EQ (relieeASoiMeme (c.prise), c.attendu) << c.nom;
}
