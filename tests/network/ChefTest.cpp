#include "EssaiReseau.h"
#include "network/Chef.h"

#include <gtest/gtest.h>

#include <optional>

using namespace brevald::reseau;

namespace
{
    // Un chef sur un port libre, et des membres bruts qui lui parlent octet par octet.
    struct Banc
    {
        std::unique_ptr<Chef> chef = std::make_unique<Chef>();
        int changements = 0;

        Banc()
        {
            chef->ecouter (0);
            chef->surChangement = [this] { ++changements; };
        }

        std::unique_ptr<juce::StreamingSocket> brancher()
        {
            auto prise = std::make_unique<juce::StreamingSocket>();
            if (! prise->connect ("127.0.0.1", chef->getBoundPort(), 1000))
                return {};
            return prise;
        }

        size_t nombreDeClients()
        {
            const std::lock_guard<std::mutex> l (chef->verrou);
            return chef->clients.size();
        }

        const InfoMembre* seule()
        {
            return chef->membres.size() == 1 ? &chef->membres.begin()->second : nullptr;
        }
    };

    const std::string bonjourA = "{\"type\": \"bonjour\", \"id\": \"aaaa\", \"plugin\": \"Tolva\", \"role\": \"plugin\", "
                                 "\"version\": \"1.0.1\", \"piste\": \"Basse\", \"logiciel\": \"Essai\", \"parametres\": [{\"id\": \"seuil\"}]}";
    const std::string bonjourB = "{\"type\": \"bonjour\", \"id\": \"bbbb\", \"plugin\": \"Autre\", \"role\": \"plugin\", "
                                 "\"version\": \"2\", \"piste\": \"Voix\", \"logiciel\": \"Essai\", \"parametres\": []}";
}

TEST (Chef, MembreMuetSalueSansFiche)
{
    Banc banc;
    auto membre = banc.brancher();
    ASSERT_NE (membre, nullptr);

    EXPECT_EQ (essai::lireTrame (*membre), "{\"type\": \"bienvenue\"}");
    essai::pomperPendant (200);
    EXPECT_TRUE (banc.chef->membres.empty());
    EXPECT_EQ (banc.changements, 0);
    EXPECT_EQ (banc.nombreDeClients(), 1u);
}

TEST (Chef, FichesTireesDesMessages)
{
    Banc banc;
    auto membre = banc.brancher();
    ASSERT_NE (membre, nullptr);
    essai::lireTrame (*membre);

    // « mesures » avant tout « bonjour » : une fiche numérotée, vide, qui garde le message.
    essai::ecrire (*membre, essai::trame ("{\"type\": \"mesures\", \"reduction\": 3.5, \"reductionCrete\": 6.0}"));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.changements == 1; }, 3000));
    auto* fiche = banc.seule();
    ASSERT_NE (fiche, nullptr);
    EXPECT_EQ (fiche->numero, 1);
    EXPECT_EQ (fiche->id, "");
    EXPECT_TRUE (fiche->parametres.isVoid());
    EXPECT_EQ (texteJson (fiche->dernierMessage), "{\"type\": \"mesures\", \"reduction\": 3.5, \"reductionCrete\": 6.0}");
    EXPECT_GT (fiche->dernierContact, 0u);

    // Deux « bonjour » sur la même liaison : même fiche, même numéro, champs remplacés.
    essai::ecrire (*membre, essai::trame (bonjourA) + essai::trame (bonjourB));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.changements == 3; }, 3000));
    fiche = banc.seule();
    ASSERT_NE (fiche, nullptr);
    EXPECT_EQ (fiche->numero, 1);
    EXPECT_EQ (fiche->id, "bbbb");
    EXPECT_EQ (fiche->plugin, "Autre");
    EXPECT_EQ (fiche->version, "2");
    EXPECT_EQ (fiche->piste, "Voix");
    EXPECT_EQ (texteJson (fiche->parametres), "[]");
    EXPECT_EQ (fiche->dernierMessage["type"].toString(), "mesures");

    essai::ecrire (*membre, essai::trame ("{\"type\": \"piste\", \"piste\": \"Chant\"}")
                          + essai::trame ("{\"type\": \"parametres\", \"parametres\": [1]}"));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.changements == 5; }, 3000));
    EXPECT_EQ (fiche->piste, "Chant");
    EXPECT_EQ (texteJson (fiche->parametres), "[1]");
    EXPECT_EQ (fiche->id, "bbbb");
}

TEST (Chef, EntreesInvalidesNeFontRienPerdre)
{
    const struct { const char* nom; std::string octets; } cas[] = {
        { "JSON malformé",         essai::trame ("{\"type\": \"bonjour\", \"id\": ") },
        { "pas un objet",          essai::trame ("\"bonjour\"") },
        { "types faux",            essai::trame ("{\"type\": 5, \"piste\": [1]}") },
        { "longueur nulle",        essai::trame (magieTrame, 0, "") },
        { "longueur négative",     essai::trame (magieTrame, -40, "") },
        { "octets non UTF-8",      essai::trame ("{\"type\": \"\xff\xfe\"}") },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Banc banc;
        auto membre = banc.brancher();
        ASSERT_NE (membre, nullptr);
        essai::lireTrame (*membre);

        essai::ecrire (*membre, essai::trame (bonjourA) + c.octets + essai::trame ("{\"type\": \"mesures\"}"));
        ASSERT_TRUE (essai::pomperJusqua ([&] { auto* f = banc.seule(); return f != nullptr && f->dernierMessage["type"] == "mesures"; }, 3000));

        auto* fiche = banc.seule();
        EXPECT_EQ (fiche->id, "aaaa");
        EXPECT_EQ (fiche->piste, "Basse");
        EXPECT_EQ (texteJson (fiche->parametres), "[{\"id\": \"seuil\"}]");
    }
}

TEST (Chef, PerteOteLaFicheAussitotEtLaLiaisonPlusTard)
{
    Banc banc;
    auto membre = banc.brancher();
    ASSERT_NE (membre, nullptr);
    essai::lireTrame (*membre);
    essai::ecrire (*membre, essai::trame (bonjourA));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.seule() != nullptr; }, 3000));

    size_t clientsAuChangement = 0;
    bool ficheAuChangement = true;
    banc.chef->surChangement = [&] { clientsAuChangement = banc.nombreDeClients(); ficheAuChangement = ! banc.chef->membres.empty(); };

    // Un membre qui s'arrête au milieu d'une trame.
    essai::ecrire (*membre, essai::trame (bonjourB).substr (0, 20));
    membre.reset();

    ASSERT_TRUE (essai::pomperJusqua ([&] { return ! ficheAuChangement; }, 3000));
    EXPECT_EQ (clientsAuChangement, 1u);
    EXPECT_TRUE (essai::pomperJusqua ([&] { return banc.nombreDeClients() == 0; }, 3000));

    // Les numéros ne reservent pas.
    auto suivant = banc.brancher();
    essai::lireTrame (*suivant);
    essai::ecrire (*suivant, essai::trame (bonjourA));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.seule() != nullptr; }, 3000));
    EXPECT_EQ (banc.seule()->numero, 2);
}

TEST (Chef, PairCasseOteSaFicheEtSaPrise)
{
    // Un membre annoncé casse le flux : sa fiche part aussitôt, sa prise se ferme et se libère, et le
    // chef continue d'accueillir. La piste cachée dans le flux n'arrive jamais.
    Banc banc;
    bool ficheAuChangement = true, cacheeLue = false;
    banc.chef->surChangement = [&]
    {
        ficheAuChangement = ! banc.chef->membres.empty();
        for (auto& [client, fiche] : banc.chef->membres)
            cacheeLue = cacheeLue || fiche.piste != "Basse";
    };

    for (const auto& c : essai::pairsCasses ("{\"type\": \"piste\", \"piste\": \"Cachée\"}"))
    {
        SCOPED_TRACE (c.nom);
        auto membre = banc.brancher();
        ASSERT_NE (membre, nullptr);
        ASSERT_EQ (essai::lireTrame (*membre), "{\"type\": \"bienvenue\"}");
        essai::ecrire (*membre, essai::trame (bonjourA));
        ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.seule() != nullptr; }, 3000));

        ficheAuChangement = true;
        cacheeLue = false;

        ASSERT_TRUE (essai::ecrire (*membre, c.octets));
        if (c.fermer)
            membre.reset();
        else
            EXPECT_TRUE (essai::fermeeEnFace (*membre));

        EXPECT_TRUE (essai::pomperJusqua ([&] { return ! ficheAuChangement && banc.nombreDeClients() == 0; }, 3000));
        EXPECT_TRUE (banc.chef->membres.empty());
        EXPECT_FALSE (cacheeLue);
    }

    auto suivant = banc.brancher();
    ASSERT_NE (suivant, nullptr);
    essai::lireTrame (*suivant);
    essai::ecrire (*suivant, essai::trame (bonjourB));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.seule() != nullptr; }, 3000));
    EXPECT_EQ (banc.seule()->piste, "Voix");
}

TEST (Chef, DestructionAvecRetraitsEnAttente)
{
    Banc banc;
    auto a = banc.brancher();
    auto b = banc.brancher();
    ASSERT_TRUE (a != nullptr && b != nullptr);
    essai::lireTrame (*a);
    essai::lireTrame (*b);
    essai::ecrire (*a, essai::trame (bonjourA));
    essai::ecrire (*b, essai::trame (bonjourB));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.chef->membres.size() == 2; }, 3000));

    // À la première perte, on poste la destruction du chef : elle passe avant le retrait différé
    // que cette perte poste juste après, et avant celui de l'autre.
    size_t clientsALaDestruction = 0;
    banc.chef->surChangement = [&]
    {
        juce::MessageManager::callAsync ([&]
        {
            if (banc.chef == nullptr)
                return;
            clientsALaDestruction = banc.nombreDeClients();
            banc.chef.reset();
        });
    };

    a.reset();
    b.reset();

    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.chef == nullptr; }, 3000));
    EXPECT_EQ (clientsALaDestruction, 2u);
    essai::pomperPendant (300);
}

TEST (Chef, EnvoiParNumero)
{
    Banc banc;
    auto membre = banc.brancher();
    essai::lireTrame (*membre);
    essai::ecrire (*membre, essai::trame (bonjourA));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.seule() != nullptr; }, 3000));

    EXPECT_EQ (banc.chef->envoyerA (7, creerReglerBrut ("seuil", -30.0f)), Chef::ResultatEnvoi::aucunMembre);
    EXPECT_EQ (banc.chef->envoyerA (1, creerReglerBrut ("seuil", -30.0f)), Chef::ResultatEnvoi::envoye);
    EXPECT_EQ (essai::lireTrame (*membre), "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30.0}");
}

TEST (Chef, MembreQuiNeLitPasOublieSansRetenirLesAutres)
{
    // Le fil des messages envoie des réglages à un membre qui ne lit plus, sur un petit tampon :
    // aucun envoi ne l'arrête, les autres membres et les nouveaux sont servis, puis le chef le lâche
    // comme un membre perdu, quand un réglage attend au-delà de la borne ou que la file déborde.
    // 4000 réglages passent les tampons du système sans remplir la file, même si rien n'en part avant
    // la fin ; 30000 la débordent.
    const struct { const char* nom; int reglages; } cas[] = { { "ne prend plus rien", 4000 }, { "déborde la file", 30000 } };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Banc banc;
        auto muet = banc.brancher();
        auto autre = banc.brancher();
        ASSERT_TRUE (muet != nullptr && autre != nullptr);
        essai::tamponReception (*muet, essai::receptionEtroite);
        essai::ecrire (*muet, essai::trame (bonjourA));
        essai::lireTrame (*autre);
        essai::ecrire (*autre, essai::trame (bonjourB));
        ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.chef->membres.size() == 2; }, 3000));

        const auto fiche = [&] (const char* id) -> const InfoMembre*
        {
            for (auto& [client, f] : banc.chef->membres)
                if (f.id == id)
                    return &f;
            return nullptr;
        };
        const auto numeroMuet = fiche ("aaaa")->numero, numeroAutre = fiche ("bbbb")->numero;

        // Le premier envoi refusé lâche le membre sur-le-champ : les suivants ne le trouvent plus.
        int refuses = 0, sansMembre = 0;
        bool ficheApresRefus = false;
        {
            essai::GardeFou gardeFou (5000, [&] { muet->close(); });
            for (int i = 0; i < c.reglages; ++i)
            {
                const auto r = banc.chef->envoyerA (numeroMuet, creerReglerBrut ("seuil", -30.0f));
                refuses += r == Chef::ResultatEnvoi::refuse ? 1 : 0;
                sansMembre += r == Chef::ResultatEnvoi::aucunMembre ? 1 : 0;
                ficheApresRefus = ficheApresRefus || (refuses > 0 && fiche ("aaaa") != nullptr);
            }
            ASSERT_FALSE (gardeFou.lever()) << "un envoi a arrêté le fil des messages";
        }
        EXPECT_EQ (refuses, c.reglages == 30000 ? 1 : 0);
        EXPECT_EQ (sansMembre > 0, c.reglages == 30000);
        EXPECT_FALSE (ficheApresRefus);

        EXPECT_EQ (banc.chef->envoyerA (numeroAutre, creerReglerBrut ("mix", 50.0f)), Chef::ResultatEnvoi::envoye);
        EXPECT_EQ (essai::lireTrame (*autre), "{\"type\": \"regler\", \"parametre\": \"mix\", \"brut\": 50.0}");
        essai::ecrire (*autre, essai::trame ("{\"type\": \"piste\", \"piste\": \"Chant\"}"));
        EXPECT_TRUE (essai::pomperJusqua ([&] { return fiche ("bbbb")->piste == "Chant"; }, 3000));
        auto nouveau = banc.brancher();
        ASSERT_NE (nouveau, nullptr);
        EXPECT_EQ (essai::lireTrame (*nouveau), "{\"type\": \"bienvenue\"}");

        // Coincé, il garde sa fiche jusqu'à la borne ; puis elle part et sa prise se libère.
        if (refuses == 0)
        {
            EXPECT_NE (fiche ("aaaa"), nullptr);
        }
        EXPECT_TRUE (essai::pomperJusqua ([&] { return fiche ("aaaa") == nullptr && banc.nombreDeClients() == 2; },
                                          delaiEcritureMs + 3000));
        EXPECT_NE (fiche ("bbbb"), nullptr);
    }
}

TEST (Chef, MembreLacheNeRevientPasEnFantome)
{
    // Un membre inonde le chef de « mesures » et ne lit rien ; le fil des messages du chef est retenu
    // (un terminal lent, une machine chargée) pendant que le membre est lâché, par la file qui déborde
    // ou par la borne. Les trames lues avant la perte, encore en file, ne refont pas de fiche : aucun
    // fantôme dans les fiches, et aucun numéro jamais donné ne mène plus à un membre.
    // Ce que les tampons du système prennent varie d'un tour à l'autre : 30000 petits réglages
    // débordent toujours la file ; 20 de 32 Kio la remplissent assez pour que la borne passe pendant
    // la retenue, si la file n'a pas déjà débordé.
    const struct { const char* nom; int reglages; int taille; int retenueMs; } cas[] = {
        { "file débordée", 30000, 5, delaiEcritureMs / 10 },
        { "borne dépassée", 20, 32 << 10, delaiEcritureMs + 500 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Banc banc;
        auto muet = banc.brancher();
        ASSERT_NE (muet, nullptr);
        essai::tamponReception (*muet, essai::receptionEtroite);
        essai::ecrire (*muet, essai::trame (bonjourA));
        ASSERT_TRUE (essai::pomperJusqua ([&] { return banc.seule() != nullptr; }, 3000));
        const auto numero = banc.seule()->numero;

        // Le déluge cesse avant que le fil des messages reprenne : un fil des messages plus lent que lui
        // (sous TSan) ne sortirait jamais de la file et ne reviendrait pas à l'essai.
        std::optional<essai::Inondeur> inondeur;
        inondeur.emplace (*muet, essai::trameMesures());
        juce::Thread::sleep (200);

        const auto reglage = creerReglerBrut (juce::String::repeatedString ("s", c.taille), -30.0f);
        for (int i = 0; i < c.reglages; ++i)
            banc.chef->envoyerA (numero, reglage);
        juce::Thread::sleep (c.retenueMs);
        inondeur.reset();

        EXPECT_TRUE (essai::pomperJusqua ([&] { return banc.nombreDeClients() == 0; }, 3000));
        essai::pomperPendant (500);
        EXPECT_TRUE (banc.chef->membres.empty()) << "fiche numéro " << banc.chef->membres.begin()->second.numero;

        for (int n = 1; n < banc.chef->compteur; ++n)
            EXPECT_EQ (banc.chef->envoyerA (n, creerReglerBrut ("seuil", -30.0f)), Chef::ResultatEnvoi::aucunMembre) << n;
    }
}

TEST (Chef, EcouteSurLaBoucleLocaleSeulement)
{
    Banc banc;
    juce::String ailleurs;
    for (auto& adresse : juce::IPAddress::getAllAddresses())
        if (! adresse.isIPv6 && adresse != juce::IPAddress::local() && adresse.toString() != "0.0.0.0")
            ailleurs = adresse.toString();

    if (ailleurs.isEmpty())
        GTEST_SKIP() << "pas d'adresse IPv4 hors boucle locale sur cette machine";

    juce::StreamingSocket prise;
    EXPECT_FALSE (prise.connect (ailleurs, banc.chef->getBoundPort(), 500)) << ailleurs;
}
