#include "Module.h"
#include "network/ProcessusChef.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#if JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
 #include <psapi.h>
#else
 #include <unistd.h>
#endif

// Endurance : 32 instances du module construit dans un seul hôte, chacune jouant du son, toutes
// reliées au programme r2v-chef qui règle un paramètre au hasard toutes les 100 ms. La durée vient
// de R2V_ENDURANCE_S (20 s par défaut ; scripts/check.sh la passe à 300).
namespace
{
    constexpr int nombreInstances = 32;

    // Ce que l'essai sait de chaque paramètre pour tirer une valeur permise : plage et pas.
    struct Plage { const char* id; const char* nom; double min, max, pas; int decimales; };

    const Plage plages[] = {
        { "seuil", "Threshold", -40.0, 0.0, 0.1, 1 },   { "ratio", "Ratio", 2.0, 10.0, 0.1, 1 },
        { "attaque", "Attack", 0.5, 300.0, 0.1, 1 },    { "relache", "Release", 0.05, 10.0, 0.01, 2 },
        { "gain", "Gain", 0.0, 30.0, 0.1, 1 },          { "mode", "Mode", 0.0, 2.0, 1.0, 0 },
        { "compression", "Comp", 0.0, 1.0, 1.0, 0 },    { "mix", "Mix", 0.0, 100.0, 1.0, 0 },
        { "filtre", "SC Filter", 20.0, 300.0, 1.0, 0 }, { "externe", "SC Ext", 0.0, 1.0, 1.0, 0 },
        { "vu", "VU", 0.0, 1.0, 1.0, 0 },
    };

    const Plage* plageDe (const juce::String& id)
    {
        for (auto& p : plages)
            if (id == p.id)
                return &p;
        return nullptr;
    }

   #if JUCE_WINDOWS
    // Mémoire de travail du processus, en Mio : la plus haute atteinte, ou l'actuelle.
    double memoireDeTravailMio (bool pic)
    {
        PROCESS_MEMORY_COUNTERS c {};
        if (! GetProcessMemoryInfo (GetCurrentProcess(), &c, sizeof (c)))
            return 0.0;
        return (double) (pic ? c.PeakWorkingSetSize : c.WorkingSetSize) / (1024.0 * 1024.0);
    }

    double picMemoireMio() { return memoireDeTravailMio (true); }
    double memoireMio() { return memoireDeTravailMio (false); }
   #else
    // Pic de mémoire résidente du processus (VmHWM), en Mio.
    double picMemoireMio()
    {
        juce::StringArray lignes;
        lignes.addLines (juce::File ("/proc/self/status").loadFileAsString());
        for (auto& l : lignes)
            if (l.startsWith ("VmHWM:"))
                return l.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
        return 0.0;
    }

    double memoireMio()
    {
        long pages = 0, residentes = 0;
        if (auto* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld %ld", &pages, &residentes) != 2)
                residentes = 0;
            std::fclose (f);
        }
        return (double) residentes * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
    }
   #endif

    // Un « regler » envoyé et pas encore vu dans une liste de paramètres du membre.
    struct Attente { double brut; double envoye; };

    struct Suivi
    {
        std::optional<Attente> attente;
        std::optional<double> brut;        // dernière valeur confirmée, dans les unités du paramètre
        float valeur = 0.0f;               // sa forme normalisée, telle que le membre l'a annoncée
        std::optional<double> annonce;     // dernière valeur lue dans une liste du membre
    };
}

TEST (Endurance, TrenteDeuxInstancesReglagesAuHasard)
{
    const auto texteDuree = juce::SystemStats::getEnvironmentVariable ("R2V_ENDURANCE_S", "20");
    const double duree = juce::jmax (5.0, texteDuree.getDoubleValue());
    const auto graine = (juce::int64) juce::Time::currentTimeMillis();
    juce::Random hasard (graine);
    RecordProperty ("graine", juce::String (graine).toStdString());

    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai) }));
    ASSERT_TRUE (chef.attendre ("chef à l'écoute")) << chef.lu;

    std::vector<std::unique_ptr<hote::Hote>> instances;
    for (int i = 0; i < nombreInstances; ++i)
    {
        auto h = std::make_unique<hote::Hote>();
        juce::String erreur;
        ASSERT_TRUE (h->charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
        ASSERT_TRUE (h->preparer (48000.0, 512, {}));
        h->signalerPiste ("Piste " + juce::String (i));
        chef.lireCeQuiEstLa();   // sans quoi le tube plein bloquerait le chef
        instances.push_back (std::move (h));
    }

    // Numéro de chaque instance chez le chef, par la piste qu'elle lui a annoncée.
    std::map<int, int> instanceDuNumero;
    ASSERT_TRUE (essai::pomperJusqua ([&]
    {
        chef.lireCeQuiEstLa();
        const auto texte = juce::String::fromUTF8 (chef.lu.c_str());
        for (int i = 0; i < nombreInstances; ++i)
        {
            const auto avant = texte.upToLastOccurrenceOf ("piste \"Piste " + juce::String (i) + "\"", false, false);
            if (avant.length() == texte.length())
                return false;
            instanceDuNumero[avant.fromLastOccurrenceOf ("membre ", false, false).getIntValue()] = i;
        }
        return true;
    }, 20000)) << chef.lu;
    ASSERT_EQ (instanceDuNumero.size(), (size_t) nombreInstances);

    std::vector<int> numeros;
    for (auto& [numero, i] : instanceDuNumero)
        numeros.push_back (numero);

    // Chercher un paramètre par son nom passe par le contrôleur VST3 : une fois pour toutes, la
    // boucle de contrôle relit ces valeurs des centaines de fois par seconde.
    std::map<std::pair<int, juce::String>, juce::AudioProcessorParameter*> parametresHote;
    for (auto& [numero, i] : instanceDuNumero)
        for (auto& p : plages)
        {
            auto* parametre = instances[(size_t) i]->parametre (p.nom);
            ASSERT_NE (parametre, nullptr) << p.nom;
            parametresHote[{ numero, p.id }] = parametre;
        }

    // Le fil audio de l'hôte : un bloc de 512 par instance à chaque période de 512 échantillons,
    // un bruit à -12 dBFS qui fait travailler le compresseur.
    std::atomic<bool> arret { false };
    std::atomic<long> blocsJoues { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> bloc (2, 512);
        juce::Random bruit (1);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                bloc.setSample (c, s, 0.25f * (bruit.nextFloat() * 2.0f - 1.0f));

        const double periode = 512.0 / 48.0;
        while (! arret)
        {
            const auto debut = juce::Time::getMillisecondCounterHiRes();
            for (auto& h : instances)
                h->jouer (bloc);
            blocsJoues += nombreInstances;
            const auto reste = periode - (juce::Time::getMillisecondCounterHiRes() - debut);
            if (reste > 0.0)
                juce::Thread::sleep ((int) reste);
        }
    });

    std::map<std::pair<int, juce::String>, Suivi> suivis;
    int envoyes = 0, confirmes = 0, listesVues = 0;
    std::vector<std::string> fautes;
    // Les fiches déjà affichées donnent les valeurs de départ de chaque paramètre.
    std::string restant = chef.lu;
    chef.lu.clear();
    // Une fiche peut arriver en deux lectures du tube : le membre en cours survit d'une lecture à l'autre.
    int numeroCourant = 0;

    auto lireLeChef = [&]
    {
        chef.lu.clear();
        chef.lireCeQuiEstLa();
        restant += chef.lu;
        chef.lu.clear();

        for (auto fin = restant.find ('\n'); fin != std::string::npos; fin = restant.find ('\n'))
        {
            const auto ligne = juce::String::fromUTF8 (restant.data(), (int) fin);
            restant.erase (0, fin + 1);

            if (ligne.startsWith ("membre ") && ligne.contains (" : id "))
            {
                numeroCourant = ligne.fromFirstOccurrenceOf ("membre ", false, false).getIntValue();
                continue;
            }
            if (ligne.startsWith ("pas de membre") || ligne.startsWith ("nombre illisible"))
                fautes.push_back (ligne.toStdString());
            if (! ligne.startsWith ("  ") || numeroCourant == 0)
                continue;

            // « ␣␣id (Nom) = texte  [brut X, valeur Y] » : une ligne de la liste que le membre a envoyée.
            const auto id = ligne.trimStart().upToFirstOccurrenceOf (" ", false, false);
            const double brut = ligne.fromFirstOccurrenceOf ("[brut ", false, false).getDoubleValue();
            const float valeur = (float) ligne.fromFirstOccurrenceOf (", valeur ", false, false).getDoubleValue();
            const auto* plage = plageDe (id);
            if (plage == nullptr)
                continue;

            ++listesVues;
            auto& s = suivis[{ numeroCourant, id }];
            const auto tolerance = plage->pas * 0.25;
            s.annonce = brut;

            if (s.attente && std::abs (brut - s.attente->brut) <= tolerance)
            {
                s.brut = s.attente->brut;
                s.valeur = valeur;
                s.attente.reset();
                ++confirmes;

                auto* p = parametresHote[{ numeroCourant, id }];
                if (p->getValue() != valeur)
                    fautes.push_back ("membre " + std::to_string (numeroCourant) + " " + id.toStdString()
                                      + " : l'hôte voit " + std::to_string (p->getValue())
                                      + ", le membre annonce " + std::to_string (valeur));
            }
            else if (s.brut && std::abs (brut - *s.brut) > tolerance)
            {
                fautes.push_back ("membre " + std::to_string (numeroCourant) + " " + id.toStdString()
                                  + " : liste à " + std::to_string (brut) + " après un regler à "
                                  + std::to_string (*s.brut));
            }
        }
    };

    lireLeChef();

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    const auto finEnvois = debut + duree * 1000.0;
    const auto momentReference = debut + juce::jmin (60.0, duree / 3.0) * 1000.0;
    double memoireReference = -1.0, memoireMax = 0.0, memoirePic = memoireMio();
    auto prochainEnvoi = debut;

    while (juce::Time::getMillisecondCounterHiRes() < finEnvois)
    {
        const auto maintenant = juce::Time::getMillisecondCounterHiRes();
        if (maintenant >= prochainEnvoi)
        {
            prochainEnvoi += 100.0;

            // Une paire instance-paramètre qui n'attend pas déjà sa confirmation.
            for (int essaiTirage = 0; essaiTirage < 20; ++essaiTirage)
            {
                const int numero = numeros[(size_t) hasard.nextInt ((int) numeros.size())];
                const auto& plage = plages[hasard.nextInt ((int) std::size (plages))];
                auto& s = suivis[{ numero, plage.id }];
                if (s.attente)
                    continue;

                const int crans = (int) std::lround ((plage.max - plage.min) / plage.pas);
                const auto brut = plage.min + plage.pas * hasard.nextInt (crans + 1);
                const auto texte = juce::String (brut, plage.decimales);

                // Une valeur déjà en place ne change pas la liste : le membre n'aurait rien à annoncer.
                if (s.annonce && std::abs (*s.annonce - texte.getDoubleValue()) <= plage.pas * 0.25)
                    continue;

                s.attente = Attente { texte.getDoubleValue(), maintenant };
                chef.commande ("regler " + std::to_string (numero) + " " + plage.id + " brut " + texte.toStdString());
                ++envoyes;
                break;
            }

            const auto m = memoireMio();
            memoirePic = juce::jmax (memoirePic, m);
            if (maintenant >= momentReference)
            {
                if (memoireReference < 0.0)
                    memoireReference = m;
                memoireMax = juce::jmax (memoireMax, m);
            }
        }

        lireLeChef();

        // Entre deux listes aussi, l'hôte garde la valeur confirmée.
        for (auto& [cle, s] : suivis)
        {
            if (s.brut && ! s.attente)
            {
                auto* p = parametresHote[cle];
                if (p->getValue() != s.valeur)
                    fautes.push_back ("membre " + std::to_string (cle.first) + " " + cle.second.toStdString()
                                      + " : l'hôte a perdu la valeur confirmée");
            }
            if (s.attente && maintenant - s.attente->envoye > 10000.0)
            {
                fautes.push_back ("membre " + std::to_string (cle.first) + " " + cle.second.toStdString()
                                  + " : regler jamais confirmé");
                s.attente.reset();
            }
        }

        if (fautes.size() > 20)
            break;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Les derniers envois ont jusqu'à 10 s pour revenir dans une liste.
    essai::pomperJusqua ([&]
    {
        lireLeChef();
        for (auto& [cle, s] : suivis)
            if (s.attente)
                return false;
        return true;
    }, 10000);
    for (auto& [cle, s] : suivis)
        if (s.attente)
            fautes.push_back ("membre " + std::to_string (cle.first) + " " + cle.second.toStdString()
                              + " : dernier regler jamais confirmé");

    arret = true;
    audio.join();

    // Chaque instance se détruit dans les limites de ses fils : 2000 ms pour la mesure, 3000 ms
    // pour le membre ; la liaison se ferme dans ce temps-là aussi.
    double demontagePire = 0.0;
    const auto debutDemontage = juce::Time::getMillisecondCounterHiRes();
    for (auto& h : instances)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        h.reset();
        demontagePire = juce::jmax (demontagePire, juce::Time::getMillisecondCounterHiRes() - t0);
    }
    const auto demontage = juce::Time::getMillisecondCounterHiRes() - debutDemontage;

    const auto bilan = juce::String::formatted (
        "endurance : %.0f s, %d regler envoyes, %d confirmes, %d lignes de listes lues, %ld blocs joues, "
        "memoire %.1f Mio a la reference, %.1f Mio au plus apres, pic %.1f Mio, demontage %.0f ms "
        "(pire instance %.0f ms), graine %lld",
        duree, envoyes, confirmes, listesVues, blocsJoues.load(), memoireReference, memoireMax,
        juce::jmax (memoirePic, picMemoireMio()),
        demontage, demontagePire, (long long) graine);
    std::printf ("%s\n", bilan.toRawUTF8());
    RecordProperty ("bilan", bilan.toStdString());

    for (auto& f : fautes)
        ADD_FAILURE() << f;

    EXPECT_EQ (confirmes, envoyes);
    EXPECT_GE (envoyes, (int) (duree * 10.0 * 0.9));
    EXPECT_LT (demontagePire, 5000.0);

    // Sous sanitiseur, la quarantaine de la mémoire libérée grossit par construction : seule la
    // construction normale juge la mémoire.
    if (! essai::sousSanitiseur)
    {
        EXPECT_LT (memoireMax - memoireReference, 16.0) << bilan;
    }

    // Le chef voit partir les 32 membres puis s'arrête proprement.
    chef.lu.clear();
    for (auto numero : numeros)
        EXPECT_TRUE (chef.attendre ("membre " + juce::String (numero) + " parti", 10000)) << numero;
    chef.commande ("quitter");
    EXPECT_EQ (chef.attendreFin (5000), 0);
}
