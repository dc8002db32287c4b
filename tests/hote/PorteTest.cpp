/*
 * Drives the module the way a careless VST3 host might, and checks that it neither fails nor keeps
 * any mark of the bad input in its sound. Two paths are used. jouerParBlocs goes through Hote and
 * processBlock with block sizes other than the announced one. InstanceBrute feeds raw VST3 process
 * calls with parameter changes, controller calls, bad sample rates and malformed ProcessData. Each
 * test also plays a clean reference and requires premierEcart to report "aucun" between the two
 * outputs.
 */
#include "HoteBrut.h"
#include "Module.h"

#include <cmath>

// Ce qu'un hôte négligent passe au module par la porte du client VST3, contre le contrat ou non :
// le module n'en tombe pas, et son son n'en garde aucune trace.
namespace
{
    using essai::premierEcart;

    // Sortie du module pour `entree` jouée par blocs de `envoi`, préparé pour `annonce`.
    juce::AudioBuffer<float> jouerParBlocs (const juce::AudioBuffer<float>& entree, int annonce, int envoi)
    {
        // A fresh Hote on each call, so the reference and the run under test start from identical
        // state.
        hote::Hote h;
        juce::String erreur;
        EXPECT_TRUE (h.charger (essai::moduleR2V(), 48000.0, annonce, erreur)) << erreur;
        EXPECT_TRUE (h.preparer (48000.0, annonce, {}));

        // bloc is sized for envoi and shrunk only on the last block; setSize with
        // avoidReallocating keeps its storage.
        juce::AudioBuffer<float> sortie (2, entree.getNumSamples()), bloc (2, envoi);
        juce::MidiBuffer midi;
        for (int debut = 0; debut < entree.getNumSamples(); debut += envoi)
        {
            // The last block may be short: 12000 samples sent in blocks of 5000 give 5000, 5000,
            // then 2000.
            const int n = juce::jmin (envoi, entree.getNumSamples() - debut);
            bloc.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                bloc.copyFrom (c, 0, entree, c, debut, n);
            h.plugin().processBlock (bloc, midi);
            for (int c = 0; c < 2; ++c)
                sortie.copyFrom (c, debut, bloc, c, 0, n);
        }
        return sortie;
    }

    bool toutFini (const juce::AudioBuffer<float>& son)
    {
        return hote::nonFinis (son) == 0;
    }
}

TEST (Porte, UnBlocPlusLongQuAnnonceSortCommeParBlocsAnnonces)
{
    // Le témoin (1024 annoncés, 512 envoyés) est le cas permis.
    struct Cas { int annonce; int envoi; };
    // Every case but the first sends more than it announces, for example 16 announced and 5000
    // sent; the reference for each case plays in blocks of exactly the announced size.
    const Cas cas[] = { { 1024, 512 }, { 16, 64 }, { 16, 1024 }, { 16, 5000 }, { 512, 513 }, { 512, 4096 },
                        { 1, 8193 }, { 8192, 65536 } };

    for (const auto& c : cas)
    {
        // The input is at least three sent blocks long and never under 12000 samples, so sample
        // 1000, checked below, always exists.
        const auto entree = essai::deuxSinus (juce::jmax (3 * c.envoi, 12000));
        const auto attendue = jouerParBlocs (entree, c.annonce, c.annonce);
        const auto sortie = jouerParBlocs (entree, c.annonce, c.envoi);

        EXPECT_EQ (premierEcart (sortie, attendue), "aucun") << c.annonce << " annoncés, " << c.envoi << " envoyés";
        // Les deux canaux restent les leurs : un canal recopié dans l'autre les rendrait égaux.
        EXPECT_GT (std::abs (sortie.getSample (0, 1000) - sortie.getSample (1, 1000)), 0.01f);
    }
}

namespace
{
    using essai::InstanceBrute;
    using essai::Changements;

    // The raw path always plays fixed blocks of 256 samples.
    constexpr int blocBrut = 256;

    // Joue les blocs [premier, dernier) de `entree` ; `avant` prépare chaque bloc (changements,
    // appels au contrôleur) et rend faux si le bloc ne doit pas porter de changements.
    template <typename Avant>
    void jouerBlocs (InstanceBrute& instance, const juce::AudioBuffer<float>& entree, juce::AudioBuffer<float>& sortie,
                     int premier, int dernier, Avant&& avant)
    {
        // Block b covers samples b*256 to b*256+255; a fresh Changements each block keeps changes
        // from carrying over.
        for (int b = premier; b < dernier; ++b)
        {
            Changements changements;
            avant (b, changements);
            // An ASSERT failing here returns only from this helper, not from the calling test.
            ASSERT_EQ (instance.jouer (entree, sortie, b * blocBrut, blocBrut, &changements), Steinberg::kResultTrue) << "bloc " << b;
        }
    }

    void jouerBlocs (InstanceBrute& instance, const juce::AudioBuffer<float>& entree, juce::AudioBuffer<float>& sortie,
                     int premier, int dernier)
    {
        jouerBlocs (instance, entree, sortie, premier, dernier, [] (int, Changements&) {});
    }
}

TEST (Porte, UneValeurNonFinieDeLHoteNeChangeRien)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);

    const juce::StringArray titres { "Threshold", "Ratio", "Attack", "Release", "Gain", "Mode", "Comp", "Mix",
                                     "SC Filter", "SC Ext", "VU", "Bypass" };
    const double mauvaises[] = { essai::nan, essai::infini, -essai::infini };
    // Bad values arrive at blocks 4, 8 and 12, and a valid value returns at block 16 for all three
    // instances.
    constexpr int blocs = 40, retour = 16;
    const auto entree = essai::deuxSinus (blocs * blocBrut);

    for (const auto& titre : titres)
    {
        // Three fresh instances per parameter: a clean one, one fed bad values through process
        // changes, and one fed them through the controller.
        InstanceBrute reference (module), parProcess (module), parControleur (module);
        // Twelve titles: the eleven parameters plus Bypass.
        ASSERT_EQ (reference.titres().size(), titres.size());

        // Tout à mi-course, sauf le contournement, allumé seulement quand c'est lui qu'on essaie :
        // éteint, une valeur qui l'éteindrait ne s'entendrait pas.
        const auto id = reference.identifiant (titre);
        // At block 0 every parameter goes to 0.5, while Bypass goes to 1.0 only when it is the one
        // under test and to 0.0 otherwise.
        auto depart = [&] (int b, Changements& ch) {
            if (b == 0)
                for (const auto& t : titres)
                    ch.ajouter (reference.identifiant (t), t == "Bypass" ? (titre == "Bypass" ? 1.0 : 0.0) : 0.5);
            // Une valeur valable revient, la même pour les trois.
            if (b == retour)
                ch.ajouter (id, titre == "Bypass" ? 0.0 : 0.25);
        };

        juce::AudioBuffer<float> attendue (2, entree.getNumSamples()), sortieA (2, entree.getNumSamples()),
                                 sortieB (2, entree.getNumSamples());
        jouerBlocs (reference, entree, attendue, 0, blocs, depart);

        jouerBlocs (parProcess, entree, sortieA, 0, blocs, [&] (int b, Changements& ch) {
            depart (b, ch);
            // b / 4 - 1 maps blocks 4, 8 and 12 to indices 0, 1 and 2, which are NaN, +infinity
            // and -infinity.
            if (b == 4 || b == 8 || b == 12)
                ch.ajouter (id, mauvaises[b / 4 - 1], 17);
        });

        jouerBlocs (parControleur, entree, sortieB, 0, blocs, [&] (int b, Changements& ch) {
            depart (b, ch);
            if (b == 4 || b == 8 || b == 12)
            {
                auto& controleur = parControleur.controleur();
                // Reading the value right after the bad set must give the value from before it.
                const auto avant = controleur.getParamNormalized (id);
                controleur.setParamNormalized (id, mauvaises[b / 4 - 1]);
                EXPECT_EQ (controleur.getParamNormalized (id), avant) << titre << ", bloc " << b;
            }
        });

        EXPECT_TRUE (toutFini (sortieA)) << titre;
        EXPECT_TRUE (toutFini (sortieB)) << titre;
        EXPECT_EQ (premierEcart (sortieA, attendue), "aucun") << titre << " par les changements de process";
        EXPECT_EQ (premierEcart (sortieB, attendue), "aucun") << titre << " par le contrôleur";
        // The saved state is compared too, so a bad value may not linger anywhere.
        EXPECT_TRUE (parProcess.etat() == reference.etat()) << titre;
        EXPECT_TRUE (parControleur.etat() == reference.etat()) << titre;
    }
}

TEST (Porte, UneFrequenceInutilisableEstRefuseeEtLaDerniereBonneGardee)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);

    constexpr int blocs = 20;
    const auto entree = essai::deuxSinus (blocs * blocBrut);

    InstanceBrute reference (module);
    // The reference is the accepted 48 kHz case.
    ASSERT_EQ (reference.preparer (48000.0, blocBrut), Steinberg::kResultTrue);
    reference.reactiver();
    juce::AudioBuffer<float> attendue (2, entree.getNumSamples());
    jouerBlocs (reference, entree, attendue, 0, blocs);

    // 384000.5 sits just above 384000, which the end of this test shows is accepted.
    for (const double frequence : { essai::nan, essai::infini, -essai::infini, -48000.0, 0.0, 384000.5, 1e12 })
    {
        InstanceBrute instance (module);
        EXPECT_EQ (instance.preparer (frequence, blocBrut), Steinberg::kResultFalse) << frequence;
        instance.reactiver();
        // Each refused rate leaves the latency at 49 samples, and the output must match the 48 kHz
        // reference.
        EXPECT_EQ (instance.processeur().getLatencySamples(), 49u) << frequence;

        juce::AudioBuffer<float> sortie (2, entree.getNumSamples());
        jouerBlocs (instance, entree, sortie, 0, blocs);
        EXPECT_TRUE (toutFini (sortie)) << frequence;
        EXPECT_EQ (premierEcart (sortie, attendue), "aucun") << frequence;
    }

    // La borne elle-même est prise.
    InstanceBrute haute (module);
    // Only finiteness is checked here, since sound at another rate is not compared with the 48 kHz
    // reference.
    EXPECT_EQ (haute.preparer (384000.0, blocBrut), Steinberg::kResultTrue);
    haute.reactiver();
    juce::AudioBuffer<float> sortie (2, entree.getNumSamples());
    jouerBlocs (haute, entree, sortie, 0, blocs);
    EXPECT_TRUE (toutFini (sortie));
}

TEST (Porte, UnAppelMalFormeNeTouchePasAuxTamponsDeLHote)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);

    constexpr int blocs = 12;
    const auto entree = essai::deuxSinus (blocs * blocBrut);
    InstanceBrute reference (module), instance (module);
    juce::AudioBuffer<float> attendue (2, entree.getNumSamples()), sortie (2, entree.getNumSamples());
    jouerBlocs (reference, entree, attendue, 0, blocs);

    // Des tampons en double, marqués : rien ne doit y changer.
    std::vector<double> canaux[4];
    double* entrees64[2] = {};
    double* sorties64[2] = {};
    // Inputs hold 0.25 and 0.5 and outputs hold 7.0, so any write into them shows up in the checks
    // below.
    for (int c = 0; c < 4; ++c)
    {
        canaux[c].assign (blocBrut, c < 2 ? 0.25 * (c + 1) : 7.0);
        (c < 2 ? entrees64[c] : sorties64[c - 2]) = canaux[c].data();
    }
    // entree is only read; the cast exists because the bus struct holds non-const pointers.
    float* entrees32[2] = { const_cast<float*> (entree.getReadPointer (0)), const_cast<float*> (entree.getReadPointer (1)) };
    std::vector<float> marque[2] = { std::vector<float> (blocBrut, 7.0f), std::vector<float> (blocBrut, 7.0f) };
    float* sorties32[2] = { marque[0].data(), marque[1].data() };

    auto malFormes = [&] (const char* quand)
    {
        struct Cas { const char* nom; Steinberg::tresult attendu; bool avecBus; Steinberg::int32 taille; Steinberg::int32 n; Steinberg::int32 canauxSortie; };
        // Null bus arrays with counts of 1 are accepted, while 64-bit buffers after a float
        // preparation and negative counts are refused.
        const Cas cas[] = {
            { "vidage, comptes à 1 sans tableaux de bus", Steinberg::kResultTrue, false, essai::vst::kSample32, 0, 2 },
            { "bloc, comptes à 1 sans tableaux de bus", Steinberg::kResultTrue, false, essai::vst::kSample32, blocBrut, 2 },
            { "tampons en double après une préparation en float", Steinberg::kResultFalse, true, essai::vst::kSample64, blocBrut, 2 },
            { "compte d'échantillons négatif", Steinberg::kResultFalse, true, essai::vst::kSample32, -blocBrut, 2 },
            { "compte de canaux négatif", Steinberg::kResultFalse, true, essai::vst::kSample32, blocBrut, -2 },
        };

        for (const auto& c : cas)
        {
            const bool double64 = c.taille == essai::vst::kSample64;
            essai::vst::AudioBusBuffers busEntree {}, busSortie {};
            busEntree.numChannels = 2;
            busSortie.numChannels = c.canauxSortie;
            if (double64)
            {
                busEntree.channelBuffers64 = entrees64;
                busSortie.channelBuffers64 = sorties64;
            }
            else
            {
                busEntree.channelBuffers32 = entrees32;
                busSortie.channelBuffers32 = sorties32;
            }

            essai::vst::ProcessData donnees {};
            donnees.processMode = essai::vst::kRealtime;
            donnees.symbolicSampleSize = c.taille;
            donnees.numSamples = c.n;
            donnees.numInputs = 1;
            donnees.numOutputs = 1;
            donnees.inputs = c.avecBus ? &busEntree : nullptr;
            donnees.outputs = c.avecBus ? &busSortie : nullptr;

            // After each call all six marked buffers are checked, whatever result the call
            // returned.
            EXPECT_EQ (instance.processeur().process (donnees), c.attendu) << c.nom << ", " << quand;
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < blocBrut; ++i)
                {
                    ASSERT_EQ (canaux[k][(size_t) i], 0.25 * (k + 1)) << c.nom << ", " << quand;
                    ASSERT_EQ (canaux[k + 2][(size_t) i], 7.0) << c.nom << ", " << quand;
                    ASSERT_EQ (marque[k][(size_t) i], 7.0f) << c.nom << ", " << quand;
                }
        }
    };

    // The malformed calls are tried both before any sound and in the middle of the stream.
    malFormes ("avant tout son");
    jouerBlocs (instance, entree, sortie, 0, blocs / 2);
    malFormes ("après du son");
    jouerBlocs (instance, entree, sortie, blocs / 2, blocs);

    // The instance plays on between and after the bad calls, so matching the reference shows they
    // left no internal trace either.
    EXPECT_EQ (premierEcart (sortie, attendue), "aucun");
}
