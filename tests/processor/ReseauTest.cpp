#include "network/Chef.h"
#include "network/EssaiReseau.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <thread>
#include <vector>

using namespace brevald::reseau;

namespace
{
    // Compte les débuts et fins de geste de chaque paramètre.
    struct Gestes : juce::AudioProcessorParameter::Listener
    {
        explicit Gestes (juce::AudioProcessor& p) : processeur (p)
        {
            for (auto* param : processeur.getParameters())
                param->addListener (this);
        }

        ~Gestes() override
        {
            for (auto* param : processeur.getParameters())
                param->removeListener (this);
        }

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool debut) override { (debut ? debuts : fins)[index]++; }

        juce::AudioProcessor& processeur;
        std::map<int, int> debuts, fins;
    };

    int indexDe (TolvaProcessor& p, const juce::String& id)
    {
        return p.etat.getParameter (id)->getParameterIndex();
    }

    float brut (TolvaProcessor& p, const juce::String& id)
    {
        return p.etat.getRawParameterValue (id)->load();
    }
}

TEST (Pont, ListeEtFilsAuDemarrage)
{
    TolvaProcessor processeur;

    EXPECT_TRUE (processeur.membreReseau.isThreadRunning());
    EXPECT_EQ (processeur.filReduction->getThreadName(), "Tolva reduction");
    EXPECT_TRUE (processeur.filReduction->isThreadRunning());
    EXPECT_EQ (processeur.membreReseau.logiciel, juce::String (juce::PluginHostType().getHostDescription()));
    EXPECT_EQ (processeur.membreReseau.plugin, "Tolva");
    EXPECT_EQ (processeur.membreReseau.role, "plugin");
    EXPECT_EQ (processeur.membreReseau.version, "1.0.1");

    const auto liste = processeur.membreReseau.listerParametres();
    ASSERT_TRUE (liste.isArray());
    ASSERT_EQ (liste.size(), 11);

    const char* ids[] = { "seuil", "ratio", "attaque", "relache", "gain", "mode", "compression", "mix", "filtre", "externe", "vu" };
    for (int i = 0; i < 11; ++i)
    {
        auto* p = processeur.etat.getParameter (ids[i]);
        EXPECT_EQ (texteJson (liste[i]), texteJson (creerElementParametre (*p)));
    }

    // La liste suit les paramètres.
    processeur.etat.getParameter ("mix")->setValueNotifyingHost (0.5f);
    EXPECT_EQ (texteJson (processeur.membreReseau.listerParametres()[7]),
               "{\"id\": \"mix\", \"nom\": \"Mix\", \"valeur\": 0.5, \"brut\": 50.0, \"texte\": \"50 %\", \"pas\": 2147483647}");
}

TEST (Pont, ReglagesBrutsEtNormalises)
{
    const struct { const char* nom; bool brut; const char* id; float valeur; float attendu; } cas[] = {
        { "seuil sous la plage",   true,  "seuil",       -50.0f, -40.0f },
        { "ratio au pas",          true,  "ratio",        4.04f,  4.0f },
        { "mode arrondi",          true,  "mode",         1.6f,   2.0f },
        { "comp à 0,3 coupée",     true,  "compression",  0.3f,   0.0f },
        { "attaque au-dessus",     true,  "attaque",      1.0e9f, 300.0f },
        { "valeur 1,5 au maximum", false, "gain",         1.5f,   30.0f },
        { "valeur -0,2 au minimum",false, "mix",         -0.2f,   0.0f },
        { "valeur au milieu",      false, "seuil",        0.5f,  -20.0f },
        { "valeur infinie",        false, "filtre",       std::numeric_limits<float>::infinity(), 300.0f },
        { "même valeur",           true,  "ratio",        4.0f,   4.0f },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        TolvaProcessor processeur;
        Gestes gestes (processeur);

        (c.brut ? processeur.membreReseau.reglerBrut : processeur.membreReseau.reglerNormalise) (c.id, c.valeur);

        EXPECT_NEAR (brut (processeur, c.id), c.attendu, 1.0e-5f);
        const auto i = indexDe (processeur, c.id);
        EXPECT_EQ (gestes.debuts, (std::map<int, int> { { i, 1 } }));
        EXPECT_EQ (gestes.fins, (std::map<int, int> { { i, 1 } }));
    }

    // Comp passe à 0,7 : allumée (elle l'est par défaut, on l'éteint d'abord).
    TolvaProcessor processeur;
    processeur.membreReseau.reglerBrut ("compression", 0.0f);
    processeur.membreReseau.reglerBrut ("compression", 0.7f);
    EXPECT_EQ (brut (processeur, "compression"), 1.0f);
    EXPECT_EQ (processeur.etat.getParameter ("mode")->getCurrentValueAsText(), "Manual");
    processeur.membreReseau.reglerBrut ("mode", 1.6f);
    EXPECT_EQ (processeur.etat.getParameter ("mode")->getCurrentValueAsText(), "Fixed-Manual");
}

TEST (Pont, DemandesSansEffet)
{
    TolvaProcessor processeur;
    Gestes gestes (processeur);
    const auto avant = processeur.etat.copyState().toXmlString();

    processeur.membreReseau.reglerBrut ("volume", 3.0f);
    processeur.membreReseau.reglerNormalise ("", 0.5f);
    processeur.membreReseau.reglerBrut ("", 0.5f);
    processeur.membreReseau.reglerBrut ("seuil", std::nanf (""));
    processeur.membreReseau.reglerNormalise ("seuil", std::nanf (""));
    // « brut » écrit "nan" par un chef : lu comme un NaN, ignoré.
    processeur.membreReseau.traiterMessage (juce::JSON::parse ("{\"type\": \"regler\", \"parametre\": \"mix\", \"brut\": \"nan\"}"));

    EXPECT_TRUE (gestes.debuts.empty());
    EXPECT_TRUE (gestes.fins.empty());
    EXPECT_EQ (processeur.etat.copyState().toXmlString(), avant);
}

TEST (Pont, NomDePisteUneFoisParNom)
{
    essai::ChefBrut chef (essai::portEssai);
    TolvaProcessor processeur;
    ASSERT_TRUE (chef.attendreMembre());
    ASSERT_EQ (essai::typeDe (chef.lire()), "bonjour");

    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = "Basse";
    processeur.updateTrackProperties (proprietes);
    processeur.updateTrackProperties (proprietes);
    proprietes.colour = juce::Colours::red;
    processeur.updateTrackProperties (proprietes);

    // Nom inconnu (vide chez JUCE 7.0.5) : le nom gardé reste.
    processeur.updateTrackProperties ({});

    proprietes.name = "basse";
    processeur.updateTrackProperties (proprietes);

    EXPECT_EQ (chef.lire(), "{\"type\": \"piste\", \"piste\": \"Basse\"}");
    EXPECT_EQ (chef.lire(), "{\"type\": \"piste\", \"piste\": \"basse\"}");
    EXPECT_EQ (chef.lire (700), "");
    EXPECT_EQ (processeur.membreReseau.piste, "basse");
}

TEST (Pont, ReglerDuChefEtListeRenvoyee)
{
    Chef chef;
    ASSERT_TRUE (chef.ecouter (essai::portEssai + 2));
    TolvaProcessor processeur;

    const auto fiche = [&]() -> InfoMembre* { return chef.membres.empty() ? nullptr : &chef.membres.begin()->second; };
    ASSERT_TRUE (essai::pomperJusqua ([&] { return fiche() != nullptr; }, 5000));
    EXPECT_EQ (texteJson (fiche()->parametres), texteJson (processeur.membreReseau.listerParametres()));

    Gestes gestes (processeur);
    ASSERT_EQ (chef.envoyerA (fiche()->numero, creerReglerBrut ("seuil", -30.0f)), Chef::ResultatEnvoi::envoye);
    ASSERT_TRUE (essai::pomperJusqua ([&] { return fiche()->parametres[0]["texte"] == "-30.0 dB"; }, 3000));
    EXPECT_EQ (brut (processeur, "seuil"), -30.0f);
    EXPECT_EQ (gestes.debuts[indexDe (processeur, "seuil")], 1);

    ASSERT_EQ (chef.envoyerA (fiche()->numero, creerReglerValeur ("vu", 1.0f)), Chef::ResultatEnvoi::envoye);
    EXPECT_TRUE (essai::pomperJusqua ([&] { return fiche()->parametres[10]["texte"] == "Output"; }, 3000));
}

TEST (Pont, ChefQuiNeLitPas)
{
    // Un chef qui accepte et ne lit rien, sur un petit tampon : la file du membre se remplit derrière
    // les tampons du système. Le fil de mesure et l'hôte qui renomme la piste rendent la main ; la
    // destruction de l'instance n'attend pas le chef ; s'il s'en va, le membre s'annonce au chef
    // suivant avec le nom donné entre-temps.
    for (const bool detruite : { true, false })
    {
        SCOPED_TRACE (detruite ? "instance détruite" : "le chef muet s'en va");
        auto muet = std::make_unique<essai::ChefMuet> (essai::portEssai);
        Chef suivant;
        ASSERT_TRUE (suivant.ecouter (essai::portEssai + 1));
        auto processeur = std::make_unique<TolvaProcessor>();
        ASSERT_TRUE (muet->attendreMembre());
        ASSERT_TRUE (essai::pomperJusqua ([&] { return processeur->membreReseau.connecte.load(); }, 3000));

        // 240 Ko : bien plus que les tampons du système n'en prennent, moins que la file, même si
        // rien n'en part avant la fin.
        {
            essai::GardeFou gardeFou (5000, [&] { muet->pair->close(); });
            const auto bourrage = juce::String::repeatedString ("x", 1000);
            std::thread ([&]
            {
                for (int i = 0; i < 230; ++i)
                    processeur->membreReseau.envoyer (creerObjet ({ { "type", "mesures" }, { "bourrage", bourrage } }));
            }).join();
            std::thread ([&]
            {
                juce::AudioProcessor::TrackProperties proprietes;
                proprietes.name = "Basse";
                processeur->updateTrackProperties (proprietes);
            }).join();
            ASSERT_FALSE (gardeFou.lever()) << "un envoi a attendu le chef";
        }

        // Coincé, pas encore perdu.
        essai::pomperPendant (200);
        EXPECT_TRUE (processeur->membreReseau.connecte);

        if (detruite)
        {
            essai::GardeFou gardeFou (5000, [&] { muet->pair->close(); });
            const auto debut = juce::Time::getMillisecondCounterHiRes();
            processeur.reset();
            const auto duree = juce::Time::getMillisecondCounterHiRes() - debut;
            ASSERT_FALSE (gardeFou.lever()) << "la destruction a attendu le chef";
            // Dans la limite d'arrêt du fil de mesure, sans rien tuer de force.
            EXPECT_LT (duree, 2000.0);
            RecordProperty ("destructionMs", (int) duree);
        }
        else
        {
            muet.reset();
            const auto fiche = [&]() -> const InfoMembre*
            {
                for (auto& [client, f] : suivant.membres)
                    if (f.id == processeur->membreReseau.id)
                        return &f;
                return nullptr;
            };
            ASSERT_TRUE (essai::pomperJusqua ([&] { return fiche() != nullptr && fiche()->piste == "Basse"; }, 5000));
            EXPECT_EQ (fiche()->plugin, "Tolva");
        }
    }
}

TEST (FilReduction, CreteRemiseAZeroMemeSansChef)
{
    TolvaProcessor processeur;
    ASSERT_FALSE (processeur.membreReseau.connecte);

    for (int tour = 0; tour < 3; ++tour)
    {
        processeur.creteReduction = 5.0f;
        EXPECT_TRUE (essai::pomperJusqua ([&] { return processeur.creteReduction.load() == 0.0f; }, 1000)) << tour;
    }
}

TEST (FilReduction, DestructionReveilleLesDeuxFils)
{
    // Sans chef, le membre est dans sa pause de 2000 ms et le fil de mesure dans ses 300 ms.
    for (int attente : { 0, 150, 700 })
    {
        auto processeur = std::make_unique<TolvaProcessor>();
        juce::Thread::sleep (attente);
        const auto debut = juce::Time::getMillisecondCounterHiRes();
        processeur.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 1500.0) << attente;
    }
}

namespace
{
    // Ce que ferait le fil audio à chaque bloc fort : horodatage et maximum atomique de la crête.
    void blocFort (TolvaProcessor& p, float reduction)
    {
        p.derniereActivite = juce::Time::getMillisecondCounterHiRes();
        auto crete = p.creteReduction.load();
        while (crete < reduction && ! p.creteReduction.compare_exchange_weak (crete, reduction)) {}
    }

    juce::var lireMesures (essai::ChefBrut& chef, int delaiMs)
    {
        for (;;)
        {
            const auto charge = chef.lire (delaiMs);
            if (charge.empty())
                return {};
            if (essai::typeDe (charge) == "mesures")
                return juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
        }
    }
}

TEST (FilReduction, MesuresPendantLeSonPuisSilence)
{
    essai::ChefBrut chef (essai::portEssai);
    TolvaProcessor processeur;
    ASSERT_TRUE (chef.attendreMembre());
    ASSERT_EQ (essai::typeDe (chef.lire()), "bonjour");

    // Rien tant qu'aucun bloc fort n'est passé.
    EXPECT_TRUE (lireMesures (chef, 700).isVoid());

    // Un fil « audio » : blocs forts toutes les 10 ms, 6 dB puis 3 dB dans la première période.
    std::atomic<bool> joue { true };
    processeur.compresseur.reductionGain = 2.5f;
    blocFort (processeur, 6.0f);
    blocFort (processeur, 3.0f);
    std::thread audio ([&] { while (joue) { blocFort (processeur, 0.0f); juce::Thread::sleep (10); } });

    const auto premiere = lireMesures (chef, 1000);
    ASSERT_FALSE (premiere.isVoid());
    EXPECT_EQ (texteJson (premiere), "{\"type\": \"mesures\", \"reduction\": 2.5, \"reductionCrete\": 6.0}");

    // Environ toutes les 300 ms, chacune avec la seule crête de sa période.
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    int recues = 0;
    while (juce::Time::getMillisecondCounterHiRes() - debut < 1200.0)
    {
        const auto m = lireMesures (chef, 600);
        ASSERT_FALSE (m.isVoid()) << recues;
        EXPECT_EQ (texteNombreJson (m["reductionCrete"]), "0.0");
        ++recues;
    }
    EXPECT_GE (recues, 3);
    EXPECT_LE (recues, 6);

    // Silence : plus rien au plus une seconde (et une période) après le dernier bloc fort.
    joue = false;
    audio.join();
    const auto arret = juce::Time::getMillisecondCounterHiRes();
    while (! lireMesures (chef, 500).isVoid())
        ASSERT_LT (juce::Time::getMillisecondCounterHiRes() - arret, 1400.0);
    EXPECT_TRUE (lireMesures (chef, 800).isVoid());

    // Le son revient : les mesures aussi.
    blocFort (processeur, 4.0f);
    EXPECT_EQ (texteNombreJson (lireMesures (chef, 1000)["reductionCrete"]), "4.0");
}

TEST (FilReduction, MesuresDuRappelAudio)
{
    // Un sinus à -6 dBFS sous un seuil à -40 dB, par blocs de 512 à 48 kHz, en temps réel à peu près ;
    // puis le même avec, un bloc sur huit, un échantillon énorme : les mesures restent des nombres.
    // Enfin des blocs de 1024 après une annonce de 16, que le rappel coupe en morceaux de 32, muets
    // sur leurs 32 derniers échantillons : chaque bloc reste fort pour l'activité, les mesures suivent.
    struct Cas { const char* nom; float pointe; int port; int annonce; int taille; int muets; };
    const Cas cas[] = { { "sinus", 0.0f, essai::portEssai + 1, 512, 512, 0 },
                        { "sinus et énormes", std::numeric_limits<float>::max(), essai::portEssai + 3, 512, 512, 0 },
                        { "blocs coupés à queue muette", 0.0f, essai::portEssai + 4, 16, 1024, 32 } };

    for (const auto& c : cas)
    {
        essai::ChefBrut chef (c.port);
        TolvaProcessor processeur;
        ASSERT_TRUE (chef.attendreMembre()) << c.nom;
        ASSERT_EQ (essai::typeDe (chef.lire()), "bonjour") << c.nom;

        processeur.membreReseau.reglerBrut ("seuil", -40.0f);
        processeur.prepareToPlay (48000.0, c.annonce);
        std::atomic<bool> joue { true };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> bloc (2, c.taille);
            juce::MidiBuffer midi;
            double phase = 0.0;
            for (int k = 0; joue; ++k)
            {
                for (int i = 0; i < c.taille; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 997.0 / 48000.0)
                    for (int ch = 0; ch < 2; ++ch)
                        bloc.setSample (ch, i, i < c.taille - c.muets ? 0.5f * (float) std::sin (phase) : 0.0f);
                if (c.pointe != 0.0f && k % 8 == 3)
                    bloc.setSample (k % 2, 100, k % 16 == 3 ? c.pointe : -c.pointe);
                processeur.processBlock (bloc, midi);
                juce::Thread::sleep (10);
            }
        });

        std::vector<juce::var> recues;
        for (int i = 0; i < 4; ++i)
            recues.push_back (lireMesures (chef, 1000));
        joue = false;
        audio.join();

        for (const auto& m : recues)
        {
            ASSERT_FALSE (m.isVoid()) << c.nom;
            for (const char* champ : { "reduction", "reductionCrete" })
                EXPECT_TRUE (m[champ].isDouble() && std::isfinite ((double) m[champ])) << c.nom << " : " << texteJson (m);
        }
        const auto& derniere = recues.back();
        EXPECT_GT ((double) derniere["reduction"], 10.0) << c.nom << " : " << texteJson (derniere);
        EXPECT_GE ((double) derniere["reductionCrete"], (double) derniere["reduction"] - 1.0) << c.nom << " : " << texteJson (derniere);
    }
}
