#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

namespace
{
    void regler (TolvaProcessor& p, const char* id, float brut)
    {
        auto* param = p.etat.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (brut));
    }

    void remplir (juce::AudioBuffer<float>& b, float niveau, int debut = 0)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, niveau * std::sin (0.07f * (float) (debut + i) + (float) c));
    }

    // Processeur préparé avec la sidechain allumée ou non, prêt à recevoir des blocs.
    struct Processeur
    {
        TolvaProcessor p;
        juce::MidiBuffer midi;

        explicit Processeur (int canaux = 2, int canauxCle = 0, double frequence = 48000.0, int bloc = 512)
        {
            juce::AudioProcessor::BusesLayout d;
            const auto ensemble = [] (int c) {
                return c == 0 ? juce::AudioChannelSet::disabled()
                              : c == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            };
            d.inputBuses.add (ensemble (canaux));
            d.inputBuses.add (ensemble (canauxCle));
            d.outputBuses.add (ensemble (canaux));
            EXPECT_TRUE (p.setBusesLayout (d));
            p.prepareToPlay (frequence, bloc);
        }

        void jouer (juce::AudioBuffer<float>& b) { p.processBlock (b, midi); }
    };
}

TEST (RappelAudio, LatenceAnnonceeALaPremierePreparation)
{
    for (const double f : { 44100.0, 48000.0, 96000.0 })
    {
        TolvaProcessor p;
        EXPECT_EQ (p.getLatencySamples(), 0);
        p.prepareToPlay (f, 512);
        EXPECT_EQ (p.getLatencySamples(), 49) << f;
    }
}

TEST (RappelAudio, ReglagesLusDansLesCellules)
{
    TolvaProcessor p;
    struct Cas { float mode; int attendu; };
    for (const auto& c : { Cas { 0.4f, 0 }, Cas { 1.6f, 2 }, Cas { 2.7f, 2 }, Cas { -1.0f, 0 }, Cas { 1.0f, 1 } })
    {
        p.modeBrut->store (c.mode);
        EXPECT_EQ (p.lireReglages().mode, c.attendu) << c.mode;
    }

    struct Bascule { float brut; bool attendu; };
    for (const auto& c : { Bascule { 0.5f, false }, Bascule { 0.51f, true }, Bascule { 0.0f, false }, Bascule { 1.0f, true } })
    {
        p.compressionBrut->store (c.brut);
        p.externeBrut->store (c.brut);
        EXPECT_EQ (p.lireReglages().compression, c.attendu) << c.brut;
        EXPECT_EQ (p.lireReglages().externe, c.attendu) << c.brut;
    }

    regler (p, "seuil", -31.5f);
    regler (p, "ratio", 6.2f);
    regler (p, "attaque", 42.0f);
    regler (p, "relache", 1.25f);
    regler (p, "gain", 7.5f);
    regler (p, "mix", 63.0f);
    regler (p, "filtre", 120.0f);
    const auto r = p.lireReglages();
    EXPECT_FLOAT_EQ (r.seuil, -31.5f);
    EXPECT_NEAR (r.ratio, 6.2f, 1e-5f);
    EXPECT_NEAR (r.attaque, 42.0f, 1e-4f);
    EXPECT_NEAR (r.relache, 1.25f, 1e-6f);
    EXPECT_NEAR (r.gain, 7.5f, 1e-6f);
    EXPECT_FLOAT_EQ (r.mix, 63.0f);
    EXPECT_FLOAT_EQ (r.filtre, 120.0f);
}

TEST (RappelAudio, BlocsDeLHoteDecoupesEnMorceauxDuMoteur)
{
    struct Cas { int annonce; int morceau; };
    for (const auto& c : { Cas { 16, 32 }, Cas { 31, 32 }, Cas { 512, 512 }, Cas { 0, 32 } })
    {
        TolvaProcessor p;
        p.prepareToPlay (48000.0, c.annonce);
        EXPECT_EQ (p.compresseur.blocMax, c.morceau) << c.annonce;
    }

    // Un bloc de 1024 après une annonce de 16 sort comme après une annonce de 1024 : le moteur
    // le traite en morceaux sans que rien ne se voie.
    juce::AudioBuffer<float> petit (2, 1024), grand (2, 1024);
    Processeur a (2, 0, 48000.0, 16), b (2, 0, 48000.0, 1024);
    for (auto* pr : { &a, &b })
    {
        regler (pr->p, "seuil", -30.0f);
        pr->p.prepareToPlay (48000.0, pr == &a ? 16 : 1024);
    }
    for (int bloc = 0; bloc < 4; ++bloc)
    {
        remplir (petit, 0.8f, bloc * 1024);
        grand.makeCopyOf (petit);
        a.jouer (petit);
        b.jouer (grand);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (petit.getSample (c, i), grand.getSample (c, i)) << "bloc " << bloc << " canal " << c << " i " << i;
    }
    EXPECT_GT (a.p.compresseur.reductionGain.load(), 1.0f);
}

TEST (RappelAudio, LaSidechainArriveAuMoteur)
{
    struct Cas { int canauxCle; bool externe; bool reduit; };
    const Cas cas[] = { { 0, true, false }, { 1, false, false }, { 1, true, true }, { 2, true, true }, { 2, false, false } };

    for (const auto& c : cas)
    {
        Processeur pr (2, c.canauxCle);
        regler (pr.p, "externe", c.externe ? 1.0f : 0.0f);
        regler (pr.p, "mode", 1.0f);
        regler (pr.p, "attaque", 0.5f);

        // Entrée principale faible, clé forte : seule une clé prise en compte fait réduire.
        juce::AudioBuffer<float> b (2 + c.canauxCle, 512);
        for (int bloc = 0; bloc < 20; ++bloc)
        {
            remplir (b, 0.01f, bloc * 512);
            for (int k = 0; k < c.canauxCle; ++k)
                for (int i = 0; i < 512; ++i)
                    b.setSample (2 + k, i, 0.9f * std::sin (0.05f * (float) (bloc * 512 + i)));
            pr.jouer (b);
        }

        const bool reduit = pr.p.compresseur.reductionGain.load() > 3.0f;
        EXPECT_EQ (reduit, c.reduit) << c.canauxCle << " canaux de cle, externe " << c.externe;
        EXPECT_EQ (pr.p.compresseur.sidechainActif.load(), c.canauxCle > 0) << c.canauxCle;
    }
}

TEST (RappelAudio, DerniereActiviteSeulementAuDessusDeMoins60)
{
    struct Cas { float niveau; bool actif; };
    // Niveau quadratique d'un bloc constant a : 20 log10 |a|.
    const Cas cas[] = { { 0.0f, false }, { 0.0011220185f, true }, { 0.00089125094f, false }, { 0.5f, true } };

    for (const auto& c : cas)
    {
        Processeur pr (1);
        juce::AudioBuffer<float> b (1, 512);
        for (int i = 0; i < 512; ++i)
            b.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * c.niveau);
        pr.jouer (b);
        EXPECT_EQ (pr.p.derniereActivite.load() > 0.0, c.actif)
            << c.niveau << " -> " << pr.p.compresseur.niveauEntree.load() << " dB";
        EXPECT_EQ (pr.p.compresseur.niveauEntree.load() > -60.0f, c.actif);
    }
}

TEST (RappelAudio, CreteDeReductionNeBaissePasSurLeFilAudio)
{
    Processeur pr;
    regler (pr.p, "seuil", -40.0f);
    regler (pr.p, "attaque", 0.5f);
    regler (pr.p, "relache", 0.05f);

    juce::AudioBuffer<float> b (2, 512);
    float maximum = 0.0f;
    const float niveaux[] = { 0.9f, 0.9f, 0.9f, 0.9f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f };
    for (int bloc = 0; bloc < (int) std::size (niveaux); ++bloc)
    {
        remplir (b, niveaux[bloc], bloc * 512);
        pr.jouer (b);
        maximum = std::max (maximum, pr.p.compresseur.reductionGain.load());
        EXPECT_EQ (pr.p.creteReduction.load(), maximum) << bloc;
    }
    EXPECT_LT (pr.p.compresseur.reductionGain.load(), maximum - 3.0f);

    // Le fil de mesure la remet à 0 ; le bloc suivant la remonte à sa propre réduction.
    pr.p.creteReduction.exchange (0.0f);
    pr.jouer (b);
    EXPECT_EQ (pr.p.creteReduction.load(), pr.p.compresseur.reductionGain.load());
}

TEST (RappelAudio, ContourneSansCompresserEnGardantLeTempsEtLActivite)
{
    Processeur pr;
    regler (pr.p, "seuil", -40.0f);

    juce::AudioBuffer<float> avant (2, 512), b (2, 512);
    for (int bloc = 0; bloc < 8; ++bloc)
    {
        remplir (avant, 0.9f, bloc * 512);
        b.makeCopyOf (avant);
        pr.jouer (b);
    }
    ASSERT_GT (pr.p.compresseur.reductionGain.load(), 10.0f);
    ASSERT_GT (pr.p.compresseur.mesureLampe.load(), 0.01f);
    const float crete = pr.p.creteReduction.load();

    // Le sinus continue : les 49 premiers échantillons contournés sont la fin du bloc traité.
    pr.p.derniereActivite = 0.0;
    remplir (b, 0.9f, 8 * 512);
    const juce::AudioBuffer<float> entree (b);
    pr.p.processBlockBypassed (b, pr.midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (c, i), i < 49 ? avant.getSample (c, 512 - 49 + i) : entree.getSample (c, i - 49))
                << c << ", " << i;
    EXPECT_EQ (pr.p.compresseur.reductionGain.load(), 0.0f);
    EXPECT_EQ (pr.p.compresseur.mesureLampe.load(), 0.0f);
    EXPECT_EQ (pr.p.creteReduction.load(), crete);
    EXPECT_GT (pr.p.derniereActivite.load(), 0.0);
}

TEST (RappelAudio, AuSortirDuContournementLaCompressionPartDuLevier)
{
    // Un sinus à -12 dBFS, seuil à -40 dB, ratio 10:1 : la compression, quand elle est en marche,
    // se voit dès le premier échantillon. Le levier COMP est mis à sa place pendant le contournement.
    // Au retour, coupée, la sortie est le traité sans réduction d'un processeur dont le seuil ne
    // touche pas ce sinus ; en marche, celle d'un processeur qui vient d'être préparé.
    struct Cas { bool avant, apres; };
    for (const auto& c : { Cas { false, false }, Cas { true, false }, Cas { true, true }, Cas { false, true } })
    {
        const auto vu = juce::String ("COMP ") + (c.avant ? "IN" : "OUT") + " puis " + (c.apres ? "IN" : "OUT");
        Processeur pr, reference;
        regler (pr.p, "seuil", -40.0f);
        regler (reference.p, "seuil", c.apres ? -40.0f : 0.0f);
        for (auto* p : { &pr.p, &reference.p })
        {
            regler (*p, "ratio", 10.0f);
            regler (*p, "compression", c.apres ? 1.0f : 0.0f);
        }
        regler (pr.p, "compression", c.avant ? 1.0f : 0.0f);

        juce::AudioBuffer<float> b (2, 512), attendu (2, 512);
        int bloc = 0;
        for (; bloc < 100; ++bloc)
        {
            remplir (b, 0.25f, bloc * 512);
            pr.jouer (b);
        }
        regler (pr.p, "compression", c.apres ? 1.0f : 0.0f);
        for (; bloc < 150; ++bloc)
        {
            remplir (b, 0.25f, bloc * 512);
            pr.p.processBlockBypassed (b, pr.midi);
        }

        for (int k = 0; k < 20; ++k, ++bloc)
        {
            remplir (b, 0.25f, bloc * 512);
            attendu.makeCopyOf (b);
            pr.jouer (b);
            reference.jouer (attendu);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_NEAR (b.getSample (ch, i), attendu.getSample (ch, i), 1e-6f)
                        << vu << ", bloc " << k << ", canal " << ch << ", échantillon " << i;
        }
        EXPECT_EQ (pr.p.compresseur.reductionGain.load() > 10.0f, c.apres) << vu;
    }
}
