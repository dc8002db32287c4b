/*
 * Drives TolvaProcessor through the host callback and checks what each block leaves behind. This
 * covers announced latency, settings read by lireReglages, splitting of host blocks into engine
 * chunks, meters and the activity stamp, sidechain routing, the held reduction peak, and
 * non-finite or huge samples. Several tests run a standalone Compresseur or a second processor on
 * the same input and demand bit-exact equality, so any change in how the callback feeds the engine
 * shows up as a sample mismatch.
 */
#include "Processeur.h"

#include <gtest/gtest.h>

#include <limits>

using essai::Processeur;
using essai::regler;
using essai::remplir;

TEST (RappelAudio, LatenceAnnonceeALaPremierePreparation)
{
    for (const double f : { 44100.0, 48000.0, 96000.0 })
    {
        TolvaProcessor p;
        // Latency is 0 until the first prepareToPlay, then 49 samples at every rate tried, so it
        // does not scale with the rate.
        EXPECT_EQ (p.getLatencySamples(), 0);
        p.prepareToPlay (f, 512);
        EXPECT_EQ (p.getLatencySamples(), 49) << f;
    }
}

TEST (RappelAudio, ReglagesLusDansLesCellules)
{
    TolvaProcessor p;
    struct Cas { float mode; int attendu; };
    // Mode cells round to the nearest index and stay within 0..2: 0.4 gives 0, 1.6 gives 2, 2.7
    // stays 2, and -1 gives 0.
    for (const auto& c : { Cas { 0.4f, 0 }, Cas { 1.6f, 2 }, Cas { 2.7f, 2 }, Cas { -1.0f, 0 }, Cas { 1.0f, 1 } })
    {
        p.modeBrut->store (c.mode);
        EXPECT_EQ (p.lireReglages().mode, c.attendu) << c.mode;
    }

    struct Bascule { float brut; bool attendu; };
    // Toggles count as on only strictly above 0.5, so 0.5 reads off and 0.51 reads on.
    for (const auto& c : { Bascule { 0.5f, false }, Bascule { 0.51f, true }, Bascule { 0.0f, false }, Bascule { 1.0f, true } })
    {
        p.compressionBrut->store (c.brut);
        p.externeBrut->store (c.brut);
        EXPECT_EQ (p.lireReglages().compression, c.attendu) << c.brut;
        EXPECT_EQ (p.lireReglages().externe, c.attendu) << c.brut;
    }

    // regler passes through the 0..1 value, so the tolerances below allow for the round trip
    // through each range's skew.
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
    // The engine chunk is never shorter than 32 samples: announcements of 0, 16 or 31 give 32,
    // while 512 is kept.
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
        // Each processor is prepared again with its own announced size after the threshold is set.
        // As a result, a splits every 1024-sample block into 32-sample chunks while b takes the
        // block whole.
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
    // Shows compression actually acted, so the equality covers processed audio.
    EXPECT_GT (a.p.compresseur.reductionGain.load(), 1.0f);
}

// Quel que soit le découpage du bloc dans le rappel (annonce de 16 : morceaux de 32), les mesures
// après lui sont celles d'un seul appel du moteur sur tout le bloc, et un bloc fort dont la fin se
// tait compte pour de l'activité. Contourné, le niveau de sortie reste celui de ce qui sort.
TEST (RappelAudio, MesuresDuBlocEntierQuelQueSoitSonDecoupage)
{
    struct Cas { int annonce, envoye, queueMuette; bool contourne; };
    // The cases are a 1024 block after announcing 16, blocks of 1000 and 400 after announcing 512
    // (larger and smaller than announced), and the bypassed path. The last queueMuette samples of
    // each block are zeroed.
    const Cas cas[] = { { 16, 1024, 32, false }, { 512, 1000, 488, false }, { 512, 400, 100, false },
                        { 16, 1024, 32, true } };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (testing::Message() << "annonce " << c.annonce << ", envoyé " << c.envoye << ", queue muette "
                                         << c.queueMuette << (c.contourne ? ", contourné" : ""));
        Processeur pr (2, 0, 48000.0, c.annonce);
        regler (pr.p, "seuil", -30.0f);
        regler (pr.p, "mode", 2.0f);
        regler (pr.p, "mix", 80.0f);

        Compresseur reference;
        // The reference is prepared for the full block, so one traiter call covers it, as the
        // processor's meters must reflect.
        reference.preparer (48000.0, c.envoye, 2);
        reference.mesuresCoupees = c.contourne;

        juce::AudioBuffer<float> bloc (2, c.envoye), attendu (2, c.envoye);
        for (int k = 0; k < 4; ++k)
        {
            remplir (bloc, 0.8f, k * c.envoye);
            bloc.clear (c.envoye - c.queueMuette, c.queueMuette);
            attendu.makeCopyOf (bloc);
            // The reference reads the same settings snapshot as the processor.
            reference.traiter (attendu.getArrayOfWritePointers(), 2, c.envoye, pr.p.lireReglages(), nullptr, 0);

            // Cleared before each block, so the later check proves that this block, whose tail is
            // silent, set the activity time.
            pr.p.derniereActivite = 0.0;
            if (c.contourne)
                pr.p.processBlockBypassed (bloc, pr.midi);
            else
                pr.jouer (bloc);

            const auto& moteur = pr.p.compresseur;
            EXPECT_EQ (moteur.niveauEntree.load(), reference.niveauEntree.load()) << "bloc " << k;
            EXPECT_EQ (moteur.reductionGain.load(), reference.reductionGain.load()) << "bloc " << k;
            EXPECT_EQ (moteur.mesureLampe.load(), reference.mesureLampe.load()) << "bloc " << k;
            EXPECT_EQ (moteur.etatLampe, reference.etatLampe) << "bloc " << k;
            EXPECT_GT (pr.p.derniereActivite.load(), 0.0) << "bloc " << k;

            if (c.contourne)
            {
                double energie = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.envoye; ++i)
                        energie += (double) bloc.getSample (ch, i) * bloc.getSample (ch, i);
                // In bypass the output level is the mean square over both channels of the block as
                // it leaves, in dB with a 1e-12 floor. An all-zero block would therefore read -120
                // dB.
                EXPECT_NEAR (moteur.niveauSortie.load(), 10.0 * std::log10 (energie / (2.0 * c.envoye) + 1e-12), 1e-4)
                    << "bloc " << k;
            }
            else
            {
                EXPECT_EQ (moteur.niveauSortie.load(), reference.niveauSortie.load()) << "bloc " << k;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.envoye; ++i)
                        ASSERT_EQ (bloc.getSample (ch, i), attendu.getSample (ch, i)) << "bloc " << k << " canal " << ch << " i " << i;
            }
        }

        // After four blocks the reference must show real input, lamp movement and, unless
        // bypassed, more than 3 of reduction, so the equalities above compared active states.
        EXPECT_GT (reference.niveauEntree.load(), -10.0f);
        EXPECT_GT (reference.etatLampe, 0.05f);
        if (! c.contourne)
        {
            EXPECT_GT (reference.reductionGain.load(), 3.0f);
        }
    }
}

TEST (RappelAudio, LaSidechainArriveAuMoteur)
{
    struct Cas { int canauxCle; bool externe; bool reduit; };
    // Reduction needs a key bus with channels and SC Ext on. sidechainActif follows only whether
    // the key bus has channels, whatever SC Ext says.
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
            // remplir also wrote the weak signal into the key channels; this loop overwrites them
            // with the strong key.
            for (int k = 0; k < c.canauxCle; ++k)
                for (int i = 0; i < 512; ++i)
                    b.setSample (2 + k, i, 0.9f * std::sin (0.05f * (float) (bloc * 512 + i)));
            pr.jouer (b);
        }

        // With the main input at 0.01, only the 0.9 key can push the reduction above 3.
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
        // Alternating +a and -a gives a mean square of exactly a², so the level is 20 log10 |a|.
        // That makes 0.0011220185 about -59 dB (active) and 0.00089125094 about -61 dB (inactive).
        for (int i = 0; i < 512; ++i)
            b.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * c.niveau);
        pr.jouer (b);
        EXPECT_EQ (pr.p.derniereActivite.load() > 0.0, c.actif)
            << c.niveau << " -> " << pr.p.compresseur.niveauEntree.load() << " dB";
        // The activity stamp and the input meter must agree on the same -60 dB threshold.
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
    // Four loud blocks build reduction, then six quiet ones let it release.
    const float niveaux[] = { 0.9f, 0.9f, 0.9f, 0.9f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f };
    for (int bloc = 0; bloc < (int) std::size (niveaux); ++bloc)
    {
        remplir (b, niveaux[bloc], bloc * 512);
        pr.jouer (b);
        maximum = std::max (maximum, pr.p.compresseur.reductionGain.load());
        // creteReduction holds the highest reductionGain seen after any block, so it keeps the
        // loud blocks' value while the live reduction falls.
        EXPECT_EQ (pr.p.creteReduction.load(), maximum) << bloc;
    }
    // By the end the live reduction has fallen more than 3 below the held peak.
    EXPECT_LT (pr.p.compresseur.reductionGain.load(), maximum - 3.0f);

    // Le fil de mesure la remet à 0 ; le bloc suivant la remonte à sa propre réduction.
    pr.p.creteReduction.exchange (0.0f);
    pr.jouer (b);
    // After the reset, nothing higher has been seen, so the peak equals this block's own
    // reduction.
    EXPECT_EQ (pr.p.creteReduction.load(), pr.p.compresseur.reductionGain.load());
}

TEST (RappelAudio, UnNonFiniDeLEntreeOuDeLaCleCommeUnSilence)
{
    // Par le rappel de l'hôte, clé externe écoutée : la sortie est celle de la même entrée où les
    // non finis valent 0, bit pour bit, et reste finie.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Processeur pr (2, 2), temoin (2, 2);
    for (auto* p : { &pr.p, &temoin.p })
    {
        regler (*p, "externe", 1.0f);
        regler (*p, "filtre", 150.0f);
        regler (*p, "seuil", -30.0f);
    }

    // b goes to the tested processor and z to the control, with every non-finite sample in z set
    // to 0. Channels 2 and 3 are the key.
    juce::AudioBuffer<float> b (4, 512), z (4, 512);
    for (int k = 0; k < 40; ++k)
    {
        remplir (b, 0.6f, k * 512);
        // Non-finite samples appear only in block 10: NaN and -inf in the main channels and +inf
        // in a key channel. The 29 clean blocks that follow catch any lingering state.
        if (k == 10)
        {
            b.setSample (0, 100, nan);
            b.setSample (3, 200, inf);
            b.setSample (1, 300, -inf);
        }
        z.makeCopyOf (b);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 512; ++i)
                if (! std::isfinite (z.getSample (c, i)))
                    z.setSample (c, i, 0.0f);

        pr.jouer (b);
        temoin.jouer (z);
        // Only the two output channels are compared, and they must match the control bit for bit.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << "bloc " << k << ", " << c << ", " << i;
                ASSERT_EQ (b.getSample (c, i), z.getSample (c, i)) << "bloc " << k << ", " << c << ", " << i;
            }
    }
    EXPECT_EQ (pr.p.compresseur.niveauEntree.load(), temoin.p.compresseur.niveauEntree.load());
}

namespace
{
    // 997 Hz à -6 dBFS sur l'entrée et la clé, 48 kHz, blocs de 512 ; la pointe tombe à 1 s.
    constexpr int debutPointe = 48000, debutComparaison = 3 * 48000, dureePointe = 3 * 48000 + 12000;

    // One spike scenario: the spike's value and length, whether it goes to the key or the main
    // pair, and the mode, mix and filter applied before playing.
    struct CasPointe
    {
        const char* nom;
        float valeur;
        int longueur;       // au-delà de 1 : une rafale, de signe alterné
        bool dansLaCle;     // la clé porte la pointe, écoutée (SC Ext)
        float mode, mix, filtre;
    };

    struct Jeu
    {
        juce::AudioBuffer<float> sortie { 2, dureePointe };
        // Stays true only while every output sample and every meter read after each block is
        // finite.
        bool toutFini = true;   // la sortie, les mesures du moteur et la crête de réduction
    };

    // Plays 3.25 s into both stereo buses, replacing the sine with the spike value (or the
    // alternating burst) from sample 48000 on one pair, and records the two output channels.
    Jeu jouerPointe (const CasPointe& c, float valeur)
    {
        Processeur pr (2, 2);
        regler (pr.p, "seuil", -30.0f);
        regler (pr.p, "ratio", 10.0f);
        regler (pr.p, "mode", c.mode);
        regler (pr.p, "mix", c.mix);
        regler (pr.p, "filtre", c.filtre);
        regler (pr.p, "externe", c.dansLaCle ? 1.0f : 0.0f);

        Jeu jeu;
        juce::AudioBuffer<float> b (4, 512);
        // 156000 is not a multiple of 512 (304 blocks plus 352 samples), so the last block runs
        // past the end and only its first 352 samples are kept.
        for (int debut = 0; debut < dureePointe; debut += 512)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const int t = debut + i;
                    float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * t / 48000.0);
                    // The spike goes on channels 2 and 3 when it is in the key, on 0 and 1
                    // otherwise, and never on both pairs.
                    if ((ch >= 2) == c.dansLaCle && t >= debutPointe && t < debutPointe + c.longueur)
                        x = (t - debutPointe) % 2 == 0 ? valeur : -valeur;
                    b.setSample (ch, i, x);
                }

            pr.jouer (b);

            const auto& m = pr.p.compresseur;
            for (const float v : { m.reductionGain.load(), m.niveauEntree.load(), m.niveauSortie.load(),
                                   m.mesureLampe.load(), pr.p.creteReduction.load() })
                jeu.toutFini = jeu.toutFini && std::isfinite (v);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512 && debut + i < dureePointe; ++i)
                {
                    jeu.toutFini = jeu.toutFini && std::isfinite (b.getSample (ch, i));
                    jeu.sortie.setSample (ch, debut + i, b.getSample (ch, i));
                }
        }
        return jeu;
    }
}

TEST (RappelAudio, UnEchantillonEnormePeseCommeLaPointeDe60dB)
{
    // Par le rappel de l'hôte : rien ne devient non fini, ni la sortie ni les mesures, et deux
    // secondes après, la sortie est celle de la même pointe à +60 dBFS, à -60 dBFS près.
    const float grand = std::numeric_limits<float>::max();
    const CasPointe cas[] = {
        { "1e10 dans l'entrée, Manual", 1e10f, 1, false, 1, 100, 20 },
        { "-1e20 dans la clé, Fixed", -1e20f, 1, true, 0, 100, 20 },
        { "1e30 dans l'entrée, Fixed-Manual, SC Filter 150 Hz", 1e30f, 1, false, 2, 100, 150 },
        { "-1e30 dans la clé, Manual, Mix 50 %", -1e30f, 1, true, 1, 50, 20 },
        { "le plus grand flottant dans la clé, Fixed-Manual, SC Filter 150 Hz", grand, 1, true, 2, 100, 150 },
        { "moins le plus grand flottant dans l'entrée, Manual, Mix 50 %", -grand, 1, false, 1, 50, 20 },
        { "rafale de 100 à ±1e15 dans l'entrée, Fixed", 1e15f, 100, false, 0, 100, 20 },
        { "rafale de 100 à ±1e15 dans la clé, Manual", 1e15f, 100, true, 1, 100, 20 },
    };

    for (const auto& c : cas)
    {
        const auto essai = jouerPointe (c, c.valeur);
        // The control plays the same case with the spike at ±1000, +60 dBFS with the sign kept, so
        // a huge sample must act like a merely large one once the engine settles.
        const auto temoin = jouerPointe (c, std::copysign (1000.0f, c.valeur));
        EXPECT_TRUE (essai.toutFini) << c.nom;

        float ecart = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = debutComparaison; i < dureePointe; ++i)
                ecart = std::max (ecart, std::abs (essai.sortie.getSample (ch, i) - temoin.sortie.getSample (ch, i)));
        EXPECT_LE (ecart, 1e-3f) << c.nom;
    }
}
