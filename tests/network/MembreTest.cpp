#include "EssaiReseau.h"
#include "commun/Programme.h"
#include "network/Chef.h"
#include "network/Membre.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace brevald::reseau;

namespace
{
    // Les paramètres d'un faux processeur, lus par le fil du membre.
    struct FauxParametres
    {
        std::mutex verrou;
        std::map<juce::String, float> valeurs { { "seuil", -20.0f }, { "mix", 100.0f } };

        juce::var lister()
        {
            const std::lock_guard<std::mutex> l (verrou);
            juce::Array<juce::var> liste;
            for (auto& [id, v] : valeurs)
                liste.add (creerObjet ({ { "id", id }, { "brut", (double) v } }));
            return liste;
        }

        void regler (const juce::String& id, float v)
        {
            const std::lock_guard<std::mutex> l (verrou);
            valeurs[id] = v;
        }
    };

    struct Appel
    {
        juce::String sorte, id;
        float valeur;
        bool operator== (const Appel& a) const { return sorte == a.sorte && id == a.id && valeur == a.valeur; }
    };

    std::ostream& operator<< (std::ostream& os, const Appel& a)
    {
        return os << a.sorte << "(" << a.id << ", " << a.valeur << ")";
    }

    // Un membre branché sur de faux paramètres, qui note les réglages reçus.
    struct Banc
    {
        FauxParametres parametres;
        std::vector<Appel> appels;
        std::unique_ptr<Membre> membre = std::make_unique<Membre> ("Tolva", "plugin", "1.0.1");

        Banc()
        {
            membre->logiciel = "Essai";
            membre->listerParametres = [this] { return parametres.lister(); };
            membre->reglerBrut = [this] (const juce::String& id, float v) { appels.push_back ({ "brut", id, v }); };
            membre->reglerNormalise = [this] (const juce::String& id, float v) { appels.push_back ({ "valeur", id, v }); };
            membre->surAutreMessage = [this] (const juce::var& m) { appels.push_back ({ "autre", m["type"].toString(), 0.0f }); };
        }

        void demarrer() { membre->startThread (juce::Thread::Priority::low); }
    };

    // Un membre déjà accueilli par un chef brut, son « bonjour » lu.
    struct MembreAccueilli : ::testing::Test
    {
        essai::ChefBrut chef { essai::portEssai };
        Banc banc;

        void SetUp() override
        {
            banc.demarrer();
            ASSERT_TRUE (chef.attendreMembre());
            chef.lire();
        }
    };

}

TEST (Membre, ConstruitSansFilNiConnexion)
{
    Membre a ("Tolva", "plugin", "1.0.1"), b ("Tolva", "plugin", "1.0.1");

    EXPECT_EQ (a.getThreadName(), "Reseau Brevald");
    EXPECT_FALSE (a.isThreadRunning());
    EXPECT_FALSE (a.connecte);
    EXPECT_EQ (a.connexion, nullptr);
    EXPECT_EQ (a.id.length(), 32);
    EXPECT_TRUE (a.id.containsOnly ("0123456789abcdef"));
    EXPECT_NE (a.id, b.id);

    // Sans chef rien ne part : le nom est gardé pour le prochain « bonjour ».
    a.definirPiste ("Basse");
    a.envoyer (creerObjet ({ { "type", "mesures" } }));
    EXPECT_EQ (a.piste, "Basse");
    EXPECT_EQ (texteJson (a.creerBonjour()),
               "{\"type\": \"bonjour\", \"id\": \"" + a.id + "\", \"plugin\": \"Tolva\", \"role\": \"plugin\", "
               "\"version\": \"1.0.1\", \"piste\": \"Basse\", \"logiciel\": \"\", \"parametres\": []}");
}

TEST (Membre, TraiterMessageRegler)
{
    const struct { const char* nom; const char* json; std::vector<Appel> attendus; } cas[] = {
        { "brut",            "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30.0}",                  { { "brut", "seuil", -30.0f } } },
        { "valeur",          "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.25}",                   { { "valeur", "mix", 0.25f } } },
        { "les deux",        "{\"type\": \"regler\", \"parametre\": \"gain\", \"valeur\": 0.5, \"brut\": 6}",      { { "brut", "gain", 6.0f } } },
        { "brut nul",        "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": null}",                   { { "brut", "seuil", 0.0f } } },
        { "sans valeur",     "{\"type\": \"regler\", \"parametre\": \"mix\"}",                                     { { "valeur", "mix", 0.0f } } },
        { "sans paramètre",  "{\"type\": \"regler\", \"valeur\": 0.5}",                                            { { "valeur", "", 0.5f } } },
        { "id inconnu",      "{\"type\": \"regler\", \"parametre\": \"volume\", \"brut\": 3}",                    { { "brut", "volume", 3.0f } } },
        { "texte numérique", "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": \"-12.5\"}",             { { "brut", "seuil", -12.5f } } },
        { "double étroit",   "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.1}",                    { { "valeur", "mix", 0.1f } } },
        { "type en casse",   "{\"type\": \"Regler\", \"parametre\": \"mix\", \"valeur\": 1}",                      { { "autre", "Regler", 0.0f } } },
        { "bienvenue",       "{\"type\": \"bienvenue\"}",                                                          {} },
        { "autre type",      "{\"type\": \"mesures\"}",                                                            { { "autre", "mesures", 0.0f } } },
        { "tableau",         "[1, 2]",                                                                             { { "autre", "", 0.0f } } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Banc banc;
        banc.membre->traiterMessage (juce::JSON::parse (c.json));
        EXPECT_EQ (banc.appels, c.attendus);
    }

    // Sans rappels installés, rien ne se passe.
    Membre nu ("Tolva", "plugin", "1.0.1");
    nu.traiterMessage (juce::JSON::parse ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": 1}"));
    nu.traiterMessage (juce::JSON::parse ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"valeur\": 1}"));
    nu.traiterMessage (juce::JSON::parse ("{\"type\": \"autre\"}"));
}

TEST (Membre, BonjourSurP3PuisParametresSeulementAuChangement)
{
    // Seul P + 3 écoute : les trois ports d'avant refusent, le premier balayage le trouve.
    essai::ChefBrut chef (essai::portEssai + 3);
    Banc banc;
    banc.demarrer();

    ASSERT_TRUE (chef.attendreMembre (1500));
    const auto bonjour = chef.lire();
    EXPECT_EQ (juce::String::fromUTF8 (bonjour.data(), (int) bonjour.size()),
               "{\"type\": \"bonjour\", \"id\": \"" + banc.membre->id + "\", \"plugin\": \"Tolva\", \"role\": \"plugin\", "
               "\"version\": \"1.0.1\", \"piste\": \"\", \"logiciel\": \"Essai\", \"parametres\": "
               "[{\"id\": \"mix\", \"brut\": 100.0}, {\"id\": \"seuil\", \"brut\": -20.0}]}");
    EXPECT_TRUE (banc.membre->connecte);

    // Liste inchangée : rien ne suit le « bonjour ».
    EXPECT_EQ (chef.lire (700), "");

    // Un aller-retour entre deux relevés ne se voit pas (le verrou tient les deux changements ensemble).
    {
        const std::lock_guard<std::mutex> l (banc.parametres.verrou);
        banc.parametres.valeurs["seuil"] = -10.0f;
        banc.parametres.valeurs["seuil"] = -20.0f;
    }
    EXPECT_EQ (chef.lire (700), "");

    // Plusieurs changements dans un intervalle : un seul message, avec la dernière liste.
    {
        const std::lock_guard<std::mutex> l (banc.parametres.verrou);
        banc.parametres.valeurs["seuil"] = -10.0f;
        banc.parametres.valeurs["seuil"] = -12.5f;
    }
    EXPECT_EQ (chef.lire(), "{\"type\": \"parametres\", \"parametres\": [{\"id\": \"mix\", \"brut\": 100.0}, {\"id\": \"seuil\", \"brut\": -12.5}]}");
    EXPECT_EQ (chef.lire (700), "");
}

TEST (Membre, PisteUneFoisParNomEtPorteeParLeBonjour)
{
    Banc banc;
    banc.membre->definirPiste (juce::String::fromUTF8 ("Chœur"));
    banc.demarrer();

    essai::ChefBrut chef (essai::portEssai);
    ASSERT_TRUE (chef.attendreMembre());
    EXPECT_TRUE (juce::String::fromUTF8 (chef.lire().c_str()).contains (juce::String::fromUTF8 ("\"piste\": \"Chœur\"")));

    // Même nom : rien. Nom changé, même vide : un message chacun.
    banc.membre->definirPiste (juce::String::fromUTF8 ("Chœur"));
    banc.membre->definirPiste ("Voix \"lead\"");
    banc.membre->definirPiste ("Voix \"lead\"");
    banc.membre->definirPiste ("");
    EXPECT_EQ (chef.lire(), "{\"type\": \"piste\", \"piste\": \"Voix \\\"lead\\\"\"}");
    EXPECT_EQ (chef.lire(), "{\"type\": \"piste\", \"piste\": \"\"}");
    EXPECT_EQ (chef.lire (600), "");
}

TEST_F (MembreAccueilli, ReglerRecuParLeFilDesMessages)
{

    essai::ecrire (*chef.pair, essai::trame ("{\"type\": \"bienvenue\"}")
                             + essai::trame ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30.0}")
                             + essai::trame ("pas du json")
                             + essai::trame ("{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.5}"));

    EXPECT_TRUE (essai::pomperJusqua ([&] { return banc.appels.size() >= 3; }, 3000));
    EXPECT_EQ (banc.appels, (std::vector<Appel> { { "brut", "seuil", -30.0f }, { "autre", "", 0.0f }, { "valeur", "mix", 0.5f } }));
}

TEST (Membre, PairCasseSignaleLaPerteEtLeMembreRevient)
{
    // Le même membre face à chaque pair cassé : il ferme, voit la perte, balaie de nouveau et retrouve
    // le chef qui écoute toujours. Le « regler » caché dans le flux n'est jamais appliqué.
    essai::ChefBrut chef (essai::portEssai);
    Banc banc;
    banc.demarrer();
    ASSERT_TRUE (chef.attendreMembre());
    ASSERT_EQ (essai::typeDe (chef.lire()), "bonjour");

    for (const auto& c : essai::pairsCasses ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30.0}"))
    {
        SCOPED_TRACE (c.nom);
        Membre::Connexion* ancienne;
        {
            const std::lock_guard<std::mutex> l (banc.membre->verrou);
            ancienne = banc.membre->connexion.get();
        }

        auto pair = std::move (chef.pair);
        ASSERT_TRUE (essai::ecrire (*pair, c.octets));
        if (c.fermer)
            pair.reset();
        else
            EXPECT_TRUE (essai::fermeeEnFace (*pair));

        // La perte passe par le fil des messages : on le fait tourner en attendant le retour.
        ASSERT_TRUE (essai::pomperJusqua ([&] { return chef.ecoute.waitUntilReady (true, 0) > 0; }, 3000));
        ASSERT_TRUE (chef.attendreMembre());
        const auto bonjour = chef.lire();
        EXPECT_EQ (essai::typeDe (bonjour), "bonjour");
        EXPECT_TRUE (juce::String (bonjour).contains (banc.membre->id));
        EXPECT_TRUE (banc.membre->connecte);
        {
            const std::lock_guard<std::mutex> l (banc.membre->verrou);
            EXPECT_NE (banc.membre->connexion.get(), ancienne);
        }
        EXPECT_TRUE (banc.appels.empty());
    }
}

TEST (Membre, BonjourPremierAvecLaPisteDuMoment)
{
    // Connecté, le membre prépare son « bonjour » : l'hôte nomme la piste et le fil de mesure envoie à
    // cet instant. Forcé depuis la liste des paramètres, que le « bonjour » demande. Rien ne doit passer
    // devant lui (le chef ferait une fiche sans identité), et le chef doit finir sur le nouveau nom.
    Chef chef;
    ASSERT_TRUE (chef.ecouter (essai::portEssai));
    std::atomic<bool> premiere { true };   // vit plus longtemps que le fil du membre, qui la lit
    bool ficheSansIdentite = false;
    chef.surChangement = [&]
    {
        for (auto& [client, f] : chef.membres)
            ficheSansIdentite = ficheSansIdentite || f.id.isEmpty();
    };

    Banc banc;
    banc.membre->listerParametres = [&]
    {
        if (premiere.exchange (false))
            std::thread ([&]
            {
                banc.membre->definirPiste ("Basse");
                banc.membre->envoyer (creerObjet ({ { "type", "mesures" }, { "reduction", 1.0 } }));
            }).join();
        return banc.parametres.lister();
    };
    banc.demarrer();

    const auto fiche = [&]() -> const InfoMembre*
    {
        for (auto& [client, f] : chef.membres)
            if (f.id == banc.membre->id)
                return &f;
        return nullptr;
    };

    ASSERT_TRUE (essai::pomperJusqua ([&] { return fiche() != nullptr; }, 5000));
    essai::pomperPendant (300);
    ASSERT_EQ (chef.membres.size(), 1u);
    EXPECT_EQ (fiche()->piste, "Basse");
    EXPECT_FALSE (ficheSansIdentite);
}

TEST (Membre, PairPartiAvantLaPublicationRelanceLaRecherche)
{
    // Le pair s'en va entre la connexion et sa publication aux autres fils (forcé depuis la liste des
    // paramètres, que le « bonjour » demande) : sa perte est annoncée avant que connecte passe à vrai.
    // Le membre ne doit pas se croire relié pour toujours : il trouve le chef du port suivant.
    essai::ChefBrut brut (essai::portEssai);
    Chef chef;
    ASSERT_TRUE (chef.ecouter (essai::portEssai + 1));
    std::atomic<bool> premiere { true };   // vit plus longtemps que le fil du membre, qui la lit

    Banc banc;
    banc.membre->listerParametres = [&]
    {
        if (premiere.exchange (false) && brut.attendreMembre())
        {
            brut.pair.reset();
            brut.ecoute.close();
            // Le temps que le lecteur voie la fin et que le fil des messages, pompé par l'essai, traite la perte.
            juce::Thread::sleep (500);
        }
        return banc.parametres.lister();
    };
    banc.demarrer();

    EXPECT_TRUE (essai::pomperJusqua ([&]
    {
        for (auto& [client, f] : chef.membres)
            if (f.id == banc.membre->id)
                return true;
        return false;
    }, 8000));
    EXPECT_FALSE (premiere.load());
}

TEST (Membre, ChefQuiFermeEtRouvre)
{
    Banc banc;
    auto chef = std::make_unique<Chef>();
    ASSERT_TRUE (chef->ecouter (essai::portEssai + 1));
    banc.demarrer();

    const auto ficheDuMembre = [&] (Chef& c) -> const InfoMembre*
    {
        for (auto& [client, fiche] : c.membres)
            if (fiche.id == banc.membre->id)
                return &fiche;
        return nullptr;
    };

    ASSERT_TRUE (essai::pomperJusqua ([&] { return ficheDuMembre (*chef) != nullptr; }, 5000));
    auto* ancienne = banc.membre->connexion.get();

    // Le chef réel envoie « regler » par numéro.
    const auto numero = ficheDuMembre (*chef)->numero;
    EXPECT_EQ (chef->envoyerA (numero, creerReglerBrut ("seuil", -30.0f)), Chef::ResultatEnvoi::envoye);
    EXPECT_TRUE (essai::pomperJusqua ([&] { return banc.appels.size() == 1; }, 3000));
    EXPECT_EQ (banc.appels, (std::vector<Appel> { { "brut", "seuil", -30.0f } }));

    chef.reset();
    EXPECT_TRUE (essai::pomperJusqua ([&] { return ! banc.membre->connecte; }, 3000));

    chef = std::make_unique<Chef> (10);
    ASSERT_TRUE (chef->ecouter (essai::portEssai + 1));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return ficheDuMembre (*chef) != nullptr; }, 5000));

    const auto* fiche = ficheDuMembre (*chef);
    EXPECT_EQ (fiche->numero, 10);
    EXPECT_EQ (fiche->plugin, "Tolva");
    EXPECT_EQ (fiche->logiciel, "Essai");
    EXPECT_EQ (texteJson (fiche->parametres), texteJson (banc.parametres.lister()));
    EXPECT_NE (banc.membre->connexion.get(), ancienne);
}

TEST (Membre, DetruitPendantLaRechercheSansAttendre)
{
    // Aucun chef : le membre balaie puis attend 2000 ms ; la destruction réveille l'attente.
    for (int attente : { 0, 30, 400 })
    {
        Banc banc;
        banc.demarrer();
        juce::Thread::sleep (attente);

        const auto debut = juce::Time::getMillisecondCounterHiRes();
        banc.membre.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 1500.0) << attente;
    }
}

TEST (PortDeBase, VariableLueUneFoisParProcessus)
{
    // Chaque cas dans un processus neuf, puisque la première lecture reste.
    const struct { const char* valeur; int attendu; } cas[] = {
        { nullptr, 47860 }, { "", 47860 }, { "1024", 47860 }, { "1025", 1025 }, { "50000xyz", 50000 },
        { "  2000", 2000 }, { "+3000", 3000 }, { "-5000", 47860 }, { "port", 47860 }, { "99999999999999", 2147483647 },
    };

    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const juce::String avant (std::getenv ("BREVALD_PORT_ESSAI"));

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.valeur == nullptr ? "non posée" : c.valeur);
        if (c.valeur == nullptr)
            essai::oterVariable ("BREVALD_PORT_ESSAI");
        else
            essai::poserVariable ("BREVALD_PORT_ESSAI", c.valeur);
        essai::poserVariable ("R2V_ENFANT_PORT", "1");

        const auto enfant = essai::executer ({ exe, "--gtest_filter=PortDeBase.Enfant" },
                                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 10000);
        ASSERT_NE (enfant.code, -1);
        const auto& sortie = enfant.sortie;

        EXPECT_TRUE (sortie.contains ("PORT=" + juce::String (c.attendu) + " PUIS=" + juce::String (c.attendu))) << sortie;
    }

    essai::oterVariable ("R2V_ENFANT_PORT");
    essai::poserVariable ("BREVALD_PORT_ESSAI", avant.toRawUTF8());
}

TEST (PortDeBase, Enfant)
{
    if (std::getenv ("R2V_ENFANT_PORT") == nullptr)
        GTEST_SKIP() << "lancé par PortDeBase.VariableLueUneFoisParProcessus";

    const auto premier = portDeBase();
    essai::poserVariable ("BREVALD_PORT_ESSAI", "4000");
    std::printf ("PORT=%d PUIS=%d\n", premier, portDeBase());
}
