#include "EssaiReseau.h"
#include "network/Trames.h"

#include <gtest/gtest.h>

#include <thread>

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
        void messageReceived (const juce::MemoryBlock& m) override { recus.add (m.toString()); }

        int etablie = 0, perdue = 0;
        juce::StringArray recus;
    };

    struct CasLecture
    {
        const char* nom;
        std::string octets;
        bool pairFerme;
        std::vector<const char*> attendus;
        bool perteAttendue;
    };

    const std::string bonjour = "{\"type\": \"bienvenue\"}";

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
    const CasLecture cas[] = {
        { "trame valide", essai::trame (bonjour), false, { bonjour.c_str() }, false },
        { "deux trames d'un coup", essai::trame ("{\"a\": 1}") + essai::trame ("{\"b\": 2}"), false, { "{\"a\": 1}", "{\"b\": 2}" }, false },
        { "longueur nulle puis trame", essai::trame (magieTrame, 0, "") + essai::trame (bonjour), false, { bonjour.c_str() }, false },
        { "longueur négative puis trame", essai::trame (magieTrame, -1, "") + essai::trame (bonjour), false, { bonjour.c_str() }, false },
        { "texte après le JSON", essai::trame (bonjour + " reste"), false, { "{\"type\": \"bienvenue\"} reste" }, false },
        { "fermeture entre deux trames", essai::trame (bonjour), true, { bonjour.c_str() }, true },
        // Magie étrangère : plus rien n'est lu, même une trame correcte, et la fermeture passe inaperçue.
        { "magie étrangère", essai::trame (0x12345678, (juce::int32) bonjour.size(), bonjour) + essai::trame (bonjour), true, {}, false },
        { "en-tête coupé", essai::trame (bonjour).substr (0, 5), true, {}, false },
        { "charge utile coupée", essai::trame (magieTrame, 100, bonjour), true, {}, true },
        // Longueur absurde : ni allocation de 2 Go ni attente ; la liaison est fermée.
        { "longueur démesurée", essai::trame (magieTrame, 0x7fffffff, bonjour), false, {}, true },
        { "juste au-dessus du plafond", essai::trame (magieTrame, tailleMaxTrame + 1, bonjour), false, {}, true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Relie r;
        ASSERT_TRUE (r.relier());

        ASSERT_TRUE (essai::ecrire (*r.pair, c.octets));
        if (c.pairFerme)
            r.pair->close();

        essai::pomperJusqua ([&] { return r.liaison.recus.size() >= (int) c.attendus.size()
                                          && r.liaison.perdue >= (c.perteAttendue ? 1 : 0); }, 3000);
        // Ce qui ne doit pas arriver a eu le temps d'arriver.
        essai::pomperPendant (300);

        EXPECT_EQ (r.liaison.etablie, 1);
        ASSERT_EQ (r.liaison.recus.size(), (int) c.attendus.size());
        for (size_t i = 0; i < c.attendus.size(); ++i)
            EXPECT_EQ (r.liaison.recus[(int) i], c.attendus[i]);
        EXPECT_EQ (r.liaison.perdue, c.perteAttendue ? 1 : 0);

        if (c.perteAttendue && ! c.pairFerme)
        {
            // Le pair voit la fermeture.
            char octet;
            EXPECT_LE (r.pair->read (&octet, 1, true), 0);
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
    EXPECT_EQ (r.liaison.recus, juce::StringArray ({ bonjour.c_str(), "[1]" }));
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
    EXPECT_EQ (r.liaison.recus.size(), 0);
    EXPECT_EQ (r.liaison.perdue, 0);
}
