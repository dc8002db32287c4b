#include "commun/Messages.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

// Le côté audio de l'écoute d'Auto : ce que processBlock verse dans la capture.
namespace
{
    struct Ecoute : public testing::Test
    {
        TolvaProcessor p;
        juce::MidiBuffer midi;

        void preparer (int canaux, double frequence = 48000.0)
        {
            juce::AudioProcessor::BusesLayout d;
            const auto e = canaux == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            d.inputBuses.add (e);
            d.inputBuses.add (juce::AudioChannelSet::disabled());
            d.outputBuses.add (e);
            ASSERT_TRUE (p.setBusesLayout (d));
            p.prepareToPlay (frequence, 512);
        }

        void ecouter (int dejaCaptures = 0)
        {
            p.reglageAuto.echantillonsCaptures = dejaCaptures;
            p.reglageAuto.enCapture = true;
        }

        // Bloc dont la crête vaut exactement `crete`, différent sur chaque canal.
        juce::AudioBuffer<float> bloc (int canaux, float crete, int n = 512)
        {
            juce::AudioBuffer<float> b (canaux, n);
            for (int c = 0; c < canaux; ++c)
                for (int i = 0; i < n; ++i)
                    b.setSample (c, i, crete * (float) ((i + 7 * c) % 64) / 63.0f * (i % 2 == 0 ? 1.0f : -1.0f));
            return b;
        }
    };
}

TEST_F (Ecoute, CaptureDimensionneeParLaPreparation)
{
    for (const int canaux : { 1, 2 })
    {
        preparer (canaux);
        EXPECT_EQ (p.reglageAuto.capture.getNumChannels(), canaux);
        EXPECT_EQ (p.reglageAuto.capture.getNumSamples(), 288000);
        EXPECT_EQ (p.reglageAuto.frequence, 48000.0);
    }
}

TEST_F (Ecoute, PorteDeCreteA0001)
{
    preparer (2);
    ecouter();

    auto faible = bloc (2, 0.0009f);
    p.processBlock (faible, midi);
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), 0);

    auto juste = bloc (2, 0.001f);
    const auto brut = juste;
    p.processBlock (juste, midi);
    ASSERT_EQ (p.reglageAuto.echantillonsCaptures.load(), 512);
    EXPECT_TRUE (p.reglageAuto.enCapture.load());

    // La capture garde l'entrée brute, avant compression.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (p.reglageAuto.capture.getSample (c, i), brut.getSample (c, i)) << c << " " << i;
}

TEST_F (Ecoute, UnBlocQuiNeTientPasFinitLEcoute)
{
    preparer (2);
    const int capacite = p.reglageAuto.capture.getNumSamples();
    ecouter (capacite - 100);

    auto b = bloc (2, 0.5f);
    const auto brut = b;
    p.processBlock (b, midi);
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), capacite);
    EXPECT_FALSE (p.reglageAuto.enCapture.load());
    EXPECT_EQ (p.reglageAuto.capture.getSample (1, capacite - 1), brut.getSample (1, 99));

    // Écoute finie : plus rien n'entre.
    p.processBlock (b, midi);
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), capacite);
}

TEST_F (Ecoute, CaptureMonoPrendLeCanalUnique)
{
    preparer (1);
    ecouter();
    auto b = bloc (1, 0.5f);
    const auto brut = b;
    p.processBlock (b, midi);
    ASSERT_EQ (p.reglageAuto.capture.getNumChannels(), 1);
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), 512);
    EXPECT_EQ (p.reglageAuto.capture.getSample (0, 300), brut.getSample (0, 300));
}

TEST_F (Ecoute, UnePreparationIdentiqueLaisseLEcouteContinuer)
{
    preparer (2);
    ecouter();
    auto b = bloc (2, 0.5f);
    p.processBlock (b, midi);

    p.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (p.reglageAuto.enCapture.load());
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), 512);

    p.prepareToPlay (44100.0, 512);
    EXPECT_FALSE (p.reglageAuto.enCapture.load());
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), 0);
    EXPECT_EQ (p.reglageAuto.capture.getNumSamples(), 264600);
    EXPECT_EQ (p.reglageAuto.frequence, 44100.0);
}

TEST_F (Ecoute, UnNonFiniEntreCommeUnSilence)
{
    // L'analyse entend ce que le moteur entend : un NaN ou un infini est un 0, pour la porte de
    // crête comme dans la capture. Un bloc où seuls les non finis dépassent la porte n'entre pas.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    preparer (2);
    ecouter();

    auto muet = bloc (2, 0.0005f);
    muet.setSample (0, 10, inf);
    muet.setSample (1, 20, nan);
    p.processBlock (muet, midi);
    EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), 0);

    auto b = bloc (2, 0.5f);
    b.setSample (0, 3, nan);
    b.setSample (1, 4, -inf);
    b.setSample (0, 511, inf);
    auto attendu = b;
    for (const auto& [c, i] : { std::pair { 0, 3 }, { 1, 4 }, { 0, 511 } })
        attendu.setSample (c, i, 0.0f);

    p.processBlock (b, midi);
    ASSERT_EQ (p.reglageAuto.echantillonsCaptures.load(), 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (p.reglageAuto.capture.getSample (c, i), attendu.getSample (c, i)) << c << " " << i;
}

TEST_F (Ecoute, UnEnormeEntreAuPlafondEtLAnalyseResteFinie)
{
    // Un fini plus grand que le plafond entre comme le plafond de +60 dBFS, de son signe, pour la
    // porte de crête comme dans la capture : un bloc muet qui n'a qu'un énorme entre donc.
    preparer (2);
    ecouter();

    auto muet = bloc (2, 0.0005f);
    muet.setSample (1, 20, 1e30f);
    auto attendu = muet;
    attendu.setSample (1, 20, 1000.0f);
    p.processBlock (muet, midi);
    ASSERT_EQ (p.reglageAuto.echantillonsCaptures.load(), 512);

    auto b = bloc (2, 0.5f);
    b.setSample (0, 3, -std::numeric_limits<float>::max());
    b.setSample (1, 4, 1e20f);
    auto attendu2 = b;
    attendu2.setSample (0, 3, -1000.0f);
    attendu2.setSample (1, 4, 1000.0f);
    p.processBlock (b, midi);
    ASSERT_EQ (p.reglageAuto.echantillonsCaptures.load(), 1024);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (p.reglageAuto.capture.getSample (c, i), attendu.getSample (c, i)) << c << " " << i;
            ASSERT_EQ (p.reglageAuto.capture.getSample (c, 512 + i), attendu2.getSample (c, i)) << c << " " << i;
        }

    // Le reste de l'écoute : de la musique, une rafale d'énormes par seconde. Ce qu'Auto en tire est fini.
    for (int k = 2; p.reglageAuto.enCapture.load(); ++k)
    {
        auto m = bloc (2, 0.3f);
        if (k % 94 == 0)
            for (int i = 0; i < 40; ++i)
                m.setSample (i % 2, 100 + i, i % 3 == 0 ? 3e38f : -1e25f);
        p.processBlock (m, midi);
    }

    const auto resultat = p.analyser (p.reglageAuto.capture, 48000.0);
    EXPECT_FALSE (resultat.message.containsIgnoreCase ("nan") || resultat.message.containsIgnoreCase ("inf")) << resultat.message;
    EXPECT_FALSE (resultat.valeurs.empty()) << resultat.erreur;
    for (const auto& [id, valeur] : resultat.valeurs)
        EXPECT_TRUE (std::isfinite (valeur)) << id;
}

TEST_F (Ecoute, LaLimiteDeTempsFinitLEcoutePendantQueLesBlocsArrivent)
{
    // Un fil audio joue sans cesse des blocs forts pendant que le minuteur d'Auto, sur le fil des
    // messages, clôt l'écoute à sa limite de temps et copie la capture : la copie est celle de
    // l'entrée brute, et les deux fils ne partagent rien hors des atomiques et des échantillons
    // déjà comptés, ce que ThreadSanitizer juge sous check.sh fil. Le tic qui clôt tombe au hasard
    // dans le bloc en cours, parfois pendant sa copie dans la capture : les tours multiplient les
    // rencontres.
    preparer (2);
    const auto modele = bloc (2, 0.5f, 2048);
    p.reglageAuto.analyse = [] (const juce::AudioBuffer<float>&, double)
    {
        brevald::autoreglage::Resultat r;
        r.erreur = "essai";
        return r;
    };

    struct FilAudio
    {
        TolvaProcessor& p;
        const juce::AudioBuffer<float>& modele;
        std::atomic<bool> fin { false };
        std::atomic<double> dureeBlocMs { 0.0 };
        std::thread fil { [this] {
            juce::AudioBuffer<float> b (2, modele.getNumSamples());
            juce::MidiBuffer m;
            while (! fin.load())
            {
                b.makeCopyOf (modele, true);
                const auto debut = juce::Time::getMillisecondCounterHiRes();
                p.processBlock (b, m);
                dureeBlocMs = juce::Time::getMillisecondCounterHiRes() - debut;
            }
        } };

        ~FilAudio() { fin = true; fil.join(); }
    } audio { p, modele };

    using brevald::autoreglage::Auto;
    auto& a = p.reglageAuto;
    juce::Random alea (7);
    for (int tour = 0; tour < 30; ++tour)
    {
        a.clic (p.etat);
        ASSERT_EQ (a.etatAuto.load(), Auto::etatEcoute);

        // Plus que le minimum, bien moins que la capture pleine : c'est la limite de temps qui finit.
        ASSERT_TRUE (essai::pomperJusqua ([&] { return a.echantillonsCaptures.load() >= 100000; }, 30000.0));
        std::this_thread::sleep_for (std::chrono::microseconds ((int) (1000.0 * alea.nextDouble() * audio.dureeBlocMs.load())));
        a.debutEcouteMs -= 25000.0;
        a.timerCallback();
        ASSERT_EQ (a.etatAuto.load(), Auto::etatCalcul);
        ASSERT_TRUE (essai::pomperJusqua ([&] { return a.etatAuto.load() == Auto::etatMessage; },
                                          essai::attenteCalcul (5000.0)));

        const auto& copie = a.copieAnalyse;
        ASSERT_GE (copie.getNumSamples(), 100000);
        ASSERT_LT (copie.getNumSamples(), 288000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < copie.getNumSamples(); ++i)
                ASSERT_EQ (copie.getSample (c, i), modele.getSample (c, i % modele.getNumSamples()))
                    << "tour " << tour << " canal " << c << " i " << i;
    }
}
