/*
 * Unit tests of the Compresseur audio engine on its own. preparer sizes buffers and clears signal
 * state while leaving published meters alone. traiter then processes blocks in place and publishes
 * reductionGain, input and output levels, the lamp value and the sidechain flag as atomics. The
 * tests check the static curve and time constants of each mode, the clamping of every setting and
 * sample-level agreement with modele::Modele. They also check the dry path's 49-sample delay and 8
 * Hz DC blocker, invariance to how a block is split, the sidechain rules and the meters. reglages
 * builds settings from defaults, and jouerConstante holds a mono level for a given duration.
 */
#include "engine/Compresseur.h"

#include "ModeleReference.h"
#include "Signaux.h"
#include "commun/Allegement.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The rate used by most tests; at this rate, 960 samples are 20 ms and 2400 samples are 50 ms.
constexpr double fs = 48000.0;

// Starts from default settings and applies the modifier only when one is given, so reglages()
// alone returns the defaults.
ReglagesCompresseur reglages (std::function<void (ReglagesCompresseur&)> modif = {})
{
    ReglagesCompresseur r;
    if (modif)
        modif (r);
    return r;
}

// Une constante mono de `secondes` au rythme du moteur, par blocs de blocLong (préparé pour eux).
constexpr int blocLong = 4096;

// The buffer is refilled before every call because traiter overwrites it in place. The sample
// count is rounded once and the last block is shorter: 1 s at 48 kHz gives 48000 samples, eleven
// blocks of 4096 and then 2944.
void jouerConstante (Compresseur& moteur, float niveau, double secondes, const ReglagesCompresseur& r)
{
    // A one-channel buffer of blocLong samples, reused for every block.
    auto audio = constante (1, blocLong, niveau);
    for (auto reste = std::llround (secondes * moteur.frequence); reste > 0; reste -= blocLong)
    {
        std::fill (audio.voies[0].begin(), audio.voies[0].end(), niveau);
        moteur.traiter (audio.pointeurs.data(), 1, (int) std::min<long long> (blocLong, reste), r, nullptr, 0);
    }
}

//==============================================================================
TEST (Preparation, CanauxBlocEtLatenceAChaqueFrequence)
{
    struct Cas { double frequence; int bloc, canaux; int canauxAttendus, blocAttendu; };
    // The expected values show channels clamped to 1 or 2 (0 and -3 give 1, 6 gives 2) and the
    // block size raised to at least 32 (10 and 31 give 32).
    const Cas cas[] = { { 44100.0, 10, 0, 1, 32 }, { 48000.0, 4096, 6, 2, 4096 }, { 48000.0, 512, 2, 2, 512 },
                        { 88200.0, 64, 1, 1, 64 }, { 96000.0, 31, 2, 2, 32 }, { 192000.0, 128, -3, 1, 128 } };

    for (const auto& c : cas)
    {
        Compresseur moteur;
        moteur.preparer (c.frequence, c.bloc, c.canaux);
        EXPECT_EQ (moteur.canaux, c.canauxAttendus);
        EXPECT_EQ (moteur.blocMax, c.blocAttendu);
        // The latency is counted in samples and stays 49 at every rate.
        EXPECT_EQ (moteur.latence, 49) << c.frequence;
        EXPECT_EQ (moteur.tamponTraite.getNumChannels(), c.canauxAttendus);
        EXPECT_EQ (moteur.tamponTraite.getNumSamples(), c.blocAttendu);
        // Two dry delay lines of 49 samples exist even for a mono engine.
        EXPECT_EQ (moteur.lignesSeches[0].size(), 49u);
        EXPECT_EQ (moteur.lignesSeches[1].size(), 49u);
        EXPECT_EQ (moteur.positionLigne, 0);
        // The DC blocker pole depends only on the rate: at 48 kHz, exp(-2π·8/48000) ≈ 0.998953.
        EXPECT_NEAR (moteur.bloqueursContinu[3].r, std::exp (-2.0 * modele::pi * 8.0 / c.frequence), 1e-15);
    }
}

// Re-preparing keeps the published meters but clears every envelope, the detector and the
// smoothers. The engine must then behave exactly like a new one.
TEST (Preparation, LaisseLesMesuresEtRemetLeSignalAZero)
{
    Compresseur moteur;
    moteur.preparer (fs, 512, 2);
    auto audio = constante (2, 4800, 0.8f);
    // Mode 2 on a loud constant builds up more than 1 dB of reduction, so the new preparation has
    // state to clear.
    traiterParBlocs (moteur, audio, 512, reglages ([] (auto& r) { r.mode = 2; }));

    const float reduction = moteur.reductionGain.load();
    const float entree = moteur.niveauEntree.load();
    const float lampe = moteur.mesureLampe.load();
    ASSERT_GT (reduction, 1.0f);

    moteur.preparer (fs, 256, 2);
    EXPECT_EQ (moteur.reductionGain.load(), reduction);
    EXPECT_EQ (moteur.niveauEntree.load(), entree);
    EXPECT_EQ (moteur.mesureLampe.load(), lampe);
    EXPECT_EQ (moteur.enveloppeManuelle, 0.0f);
    EXPECT_EQ (moteur.optoLente, 0.0f);
    EXPECT_EQ (moteur.optoMemoire, 0.0f);
    EXPECT_EQ (moteur.detecteurCarre, 0.0);
    // The running factor goes back to 1 and dernierFiltre to -1.
    EXPECT_EQ (moteur.lissageMarche, 1.0f);
    EXPECT_EQ (moteur.dernierFiltre, -1.0f);

    // Un moteur préparé de nouveau rend exactement ce que rend un moteur neuf.
    Compresseur neuf;
    neuf.preparer (fs, 256, 2);
    auto a = bruitARafales (2, 3000, 7);
    auto b = a;
    // The re-prepared engine, first prepared for 512, is now fed 256-sample blocks, just like the
    // new one.
    traiterParBlocs (moteur, a, 256, reglages());
    traiterParBlocs (neuf, b, 256, reglages());
    EXPECT_TRUE (identiques (a, b));
}

//==============================================================================
// Une constante lue 10 dB au-dessus du seuil : la courbe donne 0,75 × 10 dB, et chaque mode s'y pose.
TEST (Reduction, SePoseA7_5dBDansChaqueMode)
{
    // constantePourNiveau gives the constant whose detector reading is the requested level. Ten dB
    // above the threshold, scaled by 0.75, settles at 7.5 dB after one second whatever the
    // threshold.
    for (const int mode : { 0, 1, 2 })
        for (const float seuil : { -20.0f, -35.0f })
        {
            Compresseur moteur;
            moteur.preparer (fs, 512, 2);
            const auto r = reglages ([&] (auto& x) { x.mode = mode; x.seuil = seuil; });
            auto audio = constante (2, 48000, constantePourNiveau (seuil + 10.0f));
            traiterParBlocs (moteur, audio, 512, r);
            EXPECT_NEAR (moteur.reductionGain.load(), 7.5f, 2e-3f) << "mode " << mode;
        }

    // Atteint par le haut, après un passage 20 dB au-dessus du seuil, comme par le bas ; dix fois la
    // constante de la relâche la plus lente (10 s ici, 5 s pour la cellule) plus tard.
    for (const int mode : { 0, 1, 2 })
    {
        const auto r = reglages ([&] (auto& x) { x.mode = mode; x.relache = 10.0f; });
        Compresseur parLeHaut, parLeBas;
        parLeHaut.preparer (fs, blocLong, 1);
        parLeBas.preparer (fs, blocLong, 1);
        jouerConstante (parLeHaut, constantePourNiveau (0.0f), 1.0, r);
        // Mode 0 ignores the release setting and waits 50 s; modes 1 and 2 wait 100 s. The result
        // is compared with a 1 s approach from below.
        jouerConstante (parLeHaut, constantePourNiveau (-10.0f), mode == 0 ? 50.0 : 100.0, r);
        jouerConstante (parLeBas, constantePourNiveau (-10.0f), 1.0, r);
        EXPECT_NEAR (parLeHaut.reductionGain.load(), 7.5f, 0.005f) << "mode " << mode;
        EXPECT_NEAR (parLeBas.reductionGain.load(), 7.5f, 0.005f) << "mode " << mode;
    }

    // Même chose avec un sinus de crête A : le détecteur lit 20 log10 A en moyenne.
    for (const int mode : { 0, 1, 2 })
    {
        Compresseur moteur;
        moteur.preparer (fs, 512, 2);
        // Peak 10^(-10/20) ≈ 0.316 at 1 kHz; blocks of 480 hold ten whole periods at 48 kHz. The
        // tolerance is wider than for a constant.
        auto audio = sinus (2, 48000, std::pow (10.0f, -10.0f / 20.0f), 1000.0, fs);
        traiterParBlocs (moteur, audio, 480, reglages ([&] (auto& x) { x.mode = mode; }));
        EXPECT_NEAR (moteur.reductionGain.load(), 7.5f, 0.1f) << "mode " << mode;
    }
}

// Après un passage fort, chaque relâche va jusqu'à la courbe statique, à toute fréquence : dix
// constantes de temps de l'enveloppe la plus lente plus tard, la réduction est celle du passage faible
// seul à 0,005 dB près. Une enveloppe en simple précision s'arrêtait en route dès que son pas tombait
// sous le demi-écart des flottants (0,33 dB de trop à 48 kHz avec 10 s de relâche, 1,7 dB à 192 kHz).
TEST (Reduction, ChaqueRelacheVaJusquALaCourbe)
{
    struct Cas { const char* nom; int mode; float relache; std::vector<double> frequences; };
    const Cas cas[] = {
        { "Manual, 10 s", 1, 10.0f, { 8000.0, 48000.0, 384000.0 } },
        { "Manual, 3 s", 1, 3.0f, { 44100.0, 192000.0 } },
        { "Manual, 1 s", 1, 1.0f, { 384000.0 } },
        { "Manual, 0,05 s", 1, 0.05f, { 8000.0, 384000.0 } },
        { "Fixed", 0, 0.5f, { 8000.0, 44100.0, 96000.0, 384000.0 } },
        { "Fixed-Manual, 10 s", 2, 10.0f, { 96000.0 } },
        { "Fixed-Manual, 0,5 s", 2, 0.5f, { 192000.0 } },
    };

    // 0 dBFS puis -12 dBFS lus par le détecteur, seuil -40 dB, 10:1 : 36 dB de réduction, puis 25,2.
    const float fort = constantePourNiveau (0.0f), faible = constantePourNiveau (-12.0f);

    for (const auto& c : cas)
    {
        // Each case holds the loud level for 1 s, then the weak one for ten times plusLente.
        // plusLente is the release in mode 1, 5 s in mode 0, and the larger of the two in mode 2,
        // so Fixed-Manual at 0.5 s waits 10 × 5 = 50 s.
        const auto r = reglages ([&] (auto& x) { x.mode = c.mode; x.relache = c.relache; x.seuil = -40; x.ratio = 10; });
        // La relâche lente de la cellule dure au plus 5 s, mémoire pleine.
        const double plusLente = std::max (c.mode == 1 ? 0.0 : 5.0, c.mode == 0 ? 0.0 : (double) c.relache);

        // Sous sanitiseur, la première fréquence de chaque cas suffit : le trajet est le même.
        const auto frequences = essai::ordinaireOuAllege (c.frequences, std::vector<double> { c.frequences.front() });
        for (const double f : frequences)
        {
            // apres carries the history of the loud passage; seul only ever hears the weak level
            // and gives the curve's static value.
            Compresseur apres, seul;
            apres.preparer (f, blocLong, 1);
            seul.preparer (f, blocLong, 1);
            jouerConstante (apres, fort, 1.0, r);
            jouerConstante (apres, faible, 10.0 * plusLente, r);
            jouerConstante (seul, faible, 1.0, r);

            // Both must agree within 0.005 dB.
            EXPECT_NEAR (apres.reductionGain.load(), seul.reductionGain.load(), 0.005f) << c.nom << ", " << f << " Hz";
            // A direct check that seul lies on the curve, so both engines cannot agree on a wrong
            // value.
            EXPECT_NEAR (seul.reductionGain.load(), 25.2f, 0.005f) << c.nom << ", " << f << " Hz";
        }
    }
}

// Mémoire de la cellule : montée en 3 s tant que la réduction dépasse 1 dB, descente en 5 s ensuite.
TEST (Reduction, MemoireOptiqueMonteEn3sEtRetombeEn5s)
{
    // Mode 0 only, in blocks of 480 at 48 kHz.
    Compresseur moteur;
    moteur.preparer (fs, 480, 1);
    const auto r = reglages ([] (auto& x) { x.mode = 0; });
    auto fort = constante (1, 24000, constantePourNiveau (-10.0f));
    traiterParBlocs (moteur, fort, 480, r);
    // Half a second at 7.5 dB of reduction starts filling the memory, and m1 is its value at that
    // point.
    const double m1 = moteur.optoMemoire;

    fort = constante (1, 3 * 48000, constantePourNiveau (-10.0f));
    traiterParBlocs (moteur, fort, 480, r);
    const double m2 = moteur.optoMemoire;
    // Three more seconds leave 1 − m2 at e^-1 of 1 − m1, which is a rise toward 1 with a 3 s time
    // constant.
    EXPECT_NEAR (1.0f - m2, (1.0f - m1) * std::exp (-1.0f), 0.01f);

    // Relâche lente : 0,5 s quand la mémoire est vide, 5 s quand elle est pleine, au travers de M.
    auto silence = Tampon (1, 4800);
    // A tenth of a second of silence first, so that during the following 5 s the memory is only
    // falling.
    traiterParBlocs (moteur, silence, 480, r);
    const double m3 = moteur.optoMemoire;
    silence = Tampon (1, 5 * 48000);
    traiterParBlocs (moteur, silence, 480, r);
    // After 5 s of silence the memory is e^-1 of m3, a 5 s time constant.
    EXPECT_NEAR (moteur.optoMemoire / m3, std::exp (-1.0f), 0.01f);

    // Sous 1 dB de réduction (dépassement de -1,5 dB : 0,6 dB dans le genou), la mémoire ne monte pas.
    Compresseur doux;
    doux.preparer (fs, 480, 1);
    auto faible = constante (1, 48000, constantePourNiveau (-21.5f));
    traiterParBlocs (doux, faible, 480, r);
    EXPECT_GT (doux.reductionGain.load(), 0.3f);
    EXPECT_LT (doux.reductionGain.load(), 1.0f);
    // Exactly zero: a reduction under 1 dB does not raise the memory at all.
    EXPECT_EQ (doux.optoMemoire, 0.0f);
}

// Attaque et relâche manuelles : écart à la cible en exp (-t / τ), bornes 0,5 ms et 0,05 s comprises.
TEST (Reduction, AttaqueEtRelacheManuelles)
{
    struct Cas { float attaque, relache; double tauAttaque, tauRelache; };
    // attaque is in milliseconds and relache in seconds; the last case shows a 0.01 s release
    // clamped to 0.05 s.
    const Cas cas[] = { { 50.0f, 0.5f, 0.050, 0.5 }, { 20.0f, 1.5f, 0.020, 1.5 }, { 30.0f, 0.01f, 0.030, 0.05 } };

    for (const auto& c : cas)
    {
        Compresseur moteur;
        // Prepared for 48-sample blocks, which are 1 ms at 48 kHz.
        moteur.preparer (fs, 48, 1);
        const auto r = reglages ([&] (auto& x) { x.mode = 1; x.attaque = c.attaque; x.relache = c.relache; });
        const float a = constantePourNiveau (-10.0f);

        // 60 ms pour que le détecteur soit posé : la cible est alors 7,5 dB, fixe.
        auto bloc = constante (1, 2880, a);
        traiterParBlocs (moteur, bloc, 48, r);
        // e1 and e2 measure the distance from the envelope to the 7.5 dB target. After τ (50 ms =
        // 2400 samples in the first case), their ratio must be e^-1.
        const double e1 = 7.5f - moteur.enveloppeManuelle;
        bloc = constante (1, (int) std::lround (c.tauAttaque * fs), a);
        traiterParBlocs (moteur, bloc, 48, r);
        const double e2 = 7.5f - moteur.enveloppeManuelle;
        EXPECT_NEAR (e2 / e1, std::exp (-1.0f), 5e-3f) << "attaque " << c.attaque;

        // One second lets the envelope reach the target before the release is measured.
        bloc = constante (1, 48000, a);
        traiterParBlocs (moteur, bloc, 48, r);

        // 100 ms de silence : la cible est tombée à 0 et y reste.
        auto silence = Tampon (1, 4800);
        traiterParBlocs (moteur, silence, 48, r);
        const double r1 = moteur.enveloppeManuelle;
        silence = Tampon (1, (int) std::lround (c.tauRelache * fs));
        traiterParBlocs (moteur, silence, 48, r);
        // The release gives the same ratio over τ of silence, this time toward a target of zero.
        EXPECT_NEAR (moteur.enveloppeManuelle / r1, std::exp (-1.0f), 5e-3f) << "relache " << c.relache;
    }
}

// Les réglages hors bornes se comportent, échantillon pour échantillon, comme leur borne.
TEST (Reduction, BornesDesReglages)
{
    using Modif = std::function<void (ReglagesCompresseur&)>;
    // Each case pairs an out-of-range value, the bound it must clamp to, and another in-range
    // value. The third value must give a different output, which shows the setting is not simply
    // ignored.
    struct Cas { const char* nom; Modif hors, borne, autre; };
    const Cas cas[] = {
        { "ratio 0,5", [] (auto& r) { r.ratio = 0.5f; }, [] (auto& r) { r.ratio = 1.0f; }, [] (auto& r) { r.ratio = 2.0f; } },
        { "ratio 50", [] (auto& r) { r.ratio = 50.0f; }, [] (auto& r) { r.ratio = 20.0f; }, [] (auto& r) { r.ratio = 10.0f; } },
        { "attaque 0,1", [] (auto& r) { r.attaque = 0.1f; }, [] (auto& r) { r.attaque = 0.5f; }, [] (auto& r) { r.attaque = 2.0f; } },
        { "relache 0,01", [] (auto& r) { r.relache = 0.01f; }, [] (auto& r) { r.relache = 0.05f; }, [] (auto& r) { r.relache = 0.2f; } },
        { "gain -3", [] (auto& r) { r.gain = -3.0f; }, [] (auto& r) { r.gain = 0.0f; }, [] (auto& r) { r.gain = 3.0f; } },
        { "gain 40", [] (auto& r) { r.gain = 40.0f; }, [] (auto& r) { r.gain = 30.0f; }, [] (auto& r) { r.gain = 20.0f; } },
        { "mix 150", [] (auto& r) { r.mix = 150.0f; }, [] (auto& r) { r.mix = 100.0f; }, [] (auto& r) { r.mix = 90.0f; } },
        { "mix -10", [] (auto& r) { r.mix = -10.0f; }, [] (auto& r) { r.mix = 0.0f; }, [] (auto& r) { r.mix = 10.0f; } },
        { "filtre 20,5", [] (auto& r) { r.filtre = 20.5f; }, [] (auto& r) { r.filtre = 0.0f; }, [] (auto& r) { r.filtre = 20.6f; } },
        { "filtre 30000", [] (auto& r) { r.filtre = 30000.0f; }, [] (auto& r) { r.filtre = 21600.0f; }, [] (auto& r) { r.filtre = 15000.0f; } },
    };

    // The shown bounds are ratio 1 to 20, attack from 0.5 ms, release from 0.05 s, gain 0 to 30
    // dB, mix 0 to 100, and filter up to 21600 Hz. A filter of 20.5 Hz behaves like 0, while 20.6
    // Hz does not.
    const auto source = bruitARafales (2, 12000, 3);

    for (const auto& c : cas)
    {
        // Each run uses a new engine in mode 2 at threshold -30, so only the case's setting
        // differs between runs.
        auto sortie = [&] (const Modif& m)
        {
            Compresseur moteur;
            moteur.preparer (fs, 512, 2);
            Tampon audio (source);
            traiterParBlocs (moteur, audio, 512, reglages ([&] (auto& r) { r.seuil = -30.0f; r.mode = 2; m (r); }));
            return audio;
        };

        const auto hors = sortie (c.hors);
        EXPECT_TRUE (identiques (hors, sortie (c.borne))) << c.nom;
        EXPECT_FALSE (identiques (hors, sortie (c.autre))) << c.nom;
    }

    // Les bornes elles-mêmes, en valeurs : pente 0,95 à 20:1, rattrapage de 30 dB, rien sous 1:1.
    auto apresUneSeconde = [] (const Modif& m, Compresseur& moteur)
    {
        moteur.preparer (fs, 512, 1);
        auto audio = constante (1, 48000, constantePourNiveau (-10.0f));
        traiterParBlocs (moteur, audio, 512, reglages (m));
    };

    Compresseur raide, sansRatio;
    // Ratio 50 clamps to 20, a slope of 1 − 1/20 = 0.95, giving 9.5 dB for 10 dB over. Gain 40
    // clamps to 30 dB, a linear factor of 10^1.5 ≈ 31.62.
    apresUneSeconde ([] (auto& r) { r.ratio = 50.0f; r.gain = 40.0f; }, raide);
    EXPECT_NEAR (raide.reductionGain.load(), 9.5f, 2e-3f);
    EXPECT_NEAR (raide.lissageGain, std::pow (10.0f, 1.5f), 1e-3f);

    // Ratio 0.5 behaves as 1:1, so there is no reduction, and gain -3 clamps to 0 dB, a factor of
    // exactly 1.
    apresUneSeconde ([] (auto& r) { r.ratio = 0.5f; r.gain = -3.0f; r.mode = 2; }, sansRatio);
    EXPECT_EQ (sansRatio.reductionGain.load(), 0.0f);
    EXPECT_EQ (sansRatio.lissageGain, 1.0f);
}

// Compression hors circuit : le facteur de marche s'éteint en 20 ms, les enveloppes suivent toujours la clé.
TEST (Reduction, CompressionHorsCircuitGardeLesEnveloppes)
{
    // In mode 2 with compression off, both envelopes keep running and only the running factor
    // fades.
    Compresseur moteur;
    moteur.preparer (fs, 512, 1);
    const float a = constantePourNiveau (-10.0f);
    auto audio = constante (1, 960, a);
    traiterParBlocs (moteur, audio, 960, reglages ([] (auto& r) { r.compression = false; r.mode = 2; }));
    // 960 samples in one block are 20 ms, one time constant, so the factor falls from 1 to e^-1 ≈
    // 0.368.
    EXPECT_NEAR (moteur.lissageMarche, std::exp (-1.0f), 1e-4f);

    audio = constante (1, 48000, a);
    // One more second, in blocks of 480.
    traiterParBlocs (moteur, audio, 480, reglages ([] (auto& r) { r.compression = false; r.mode = 2; }));
    EXPECT_LT (moteur.lissageMarche, 1e-6f);
    // The published reduction follows the running factor and vanishes, even though the envelopes
    // hold 7.5 dB.
    EXPECT_LT (moteur.reductionGain.load(), 1e-5f);
    EXPECT_NEAR (moteur.enveloppeManuelle, 7.5f, 2e-3f);
    // In mode 2, the mean of the fast and slow cell values also sits at 7.5 dB.
    EXPECT_NEAR ((moteur.optoLente + moteur.optoRapide) / 2.0f, 7.5f, 2e-3f);

    // En circuit de nouveau : la réduction présente revient avec la même constante de 20 ms.
    audio = constante (1, 960, a);
    traiterParBlocs (moteur, audio, 960, reglages ([] (auto& r) { r.mode = 2; }));
    // 20 ms back on gives 7.5 × (1 − e^-1) ≈ 4.74 dB.
    EXPECT_NEAR (moteur.reductionGain.load(), 7.5f * (1.0f - std::exp (-1.0f)), 2e-3f);
}

//==============================================================================
// Le modèle de référence, tous étages, contre le moteur : plusieurs suites de réglages par cas.
TEST (Reference, LeMoteurSuitLeModeleEchantillonParEchantillon)
{
    using Modif = std::function<void (ReglagesCompresseur&)>;
    // A step applies one set of settings for a number of samples. Cases chain several steps so
    // that mode, filter, gain, mix and compression change mid-stream.
    struct Etape { Modif reglage; int taille; };
    struct Cas { const char* nom; int canaux; int canauxCle; std::vector<Etape> etapes; };

    const std::vector<Cas> cas = {
        { "Fixed", 2, 0, { { [] (auto& r) { r.mode = 0; r.seuil = -30; }, 6000 }, { [] (auto& r) { r.mode = 0; r.seuil = -30; }, 6000 } } },
        { "Manual", 2, 0, { { [] (auto& r) { r.seuil = -28; r.attaque = 3; r.relache = 0.2f; }, 9000 } } },
        { "Fixed-Manual, filtre, clé, mix 50", 2, 2,
          { { [] (auto& r) { r.mode = 2; r.filtre = 180; r.externe = true; r.mix = 50; r.gain = 6; r.seuil = -32; }, 5000 },
            { [] (auto& r) { r.mode = 2; r.filtre = 20; r.externe = true; r.mix = 50; r.gain = 6; r.seuil = -32; }, 3000 },
            { [] (auto& r) { r.mode = 2; r.filtre = 180; r.externe = true; r.mix = 50; r.gain = 6; r.seuil = -32; }, 4000 } } },
        { "mono, compression coupée puis remise, gain qui glisse", 1, 0,
          { { [] (auto& r) { r.seuil = -30; r.compression = false; r.gain = 3; }, 4000 },
            { [] (auto& r) { r.seuil = -30; r.compression = true; r.gain = 9; r.mix = 70; }, 4000 },
            { [] (auto& r) { r.seuil = -30; r.mode = 0; r.mix = 0; }, 4000 } } },
        { "clé mono sur stéréo, ratio 20", 2, 1,
          { { [] (auto& r) { r.externe = true; r.ratio = 20; r.seuil = -25; r.filtre = 60; }, 8000 } } },
    };

    for (const auto& c : cas)
    {
        // The total length is the sum of the step sizes: 5000 + 3000 + 4000 = 12000 samples for
        // the filtered case.
        const int total = [&] { int t = 0; for (auto& e : c.etapes) t += e.taille; return t; }();
        const auto entree = bruitARafales (c.canaux, total, 11);
        const bool avecCle = c.canauxCle > 0;
        // The key buffer always has at least one channel, so lectureDepuis stays valid; it is
        // passed only when the case has key channels.
        const auto cleStereo = bruitARafales (std::max (c.canauxCle, 1), total, 29, 0.01f, 0.9f, 2100);

        // Engine and model each get their own copy of the input, processed in place.
        Tampon sortieMoteur (entree), sortieModele (entree);
        Compresseur moteur;
        moteur.preparer (fs, 512, c.canaux);
        modele::Modele ref (fs, c.canaux, 16384);

        int debut = 0;
        for (const auto& e : c.etapes)
        {
            const auto r = reglages (e.reglage);
            const auto k = cleStereo.lectureDepuis (debut);
            auto pm = sortieModele.depuis (debut);
            // The model takes each step in a single call.
            ref.traiter (pm.data(), e.taille, r, avecCle ? k.data() : nullptr, avecCle ? cleStereo.canaux() : 0);

            // Le moteur en blocs hôtes de tailles variées, plus grands et plus petits que blocMax.
            int fait = 0, i = 0;
            // Cycling through 1000, 17, 512 and 333 mixes blocks larger and smaller than the 512
            // prepared, so the engine must cut and join them without drifting from the model.
            const int tailles[] = { 1000, 17, 512, 333 };
            while (fait < e.taille)
            {
                // n is capped by what is left of the step, so a host block never straddles two
                // sets of settings.
                const int n = std::min (tailles[i++ % 4], e.taille - fait);
                auto p = sortieMoteur.depuis (debut + fait);
                auto kk = cleStereo.lectureDepuis (debut + fait);
                moteur.traiter (p.data(), c.canaux, n, r, avecCle ? kk.data() : nullptr, avecCle ? cleStereo.canaux() : 0);
                // ref.reductions is indexed from the start of the current step, and fait + n − 1
                // is the last sample of this host block.
                EXPECT_NEAR (moteur.reductionGain.load(), ref.reductions[(size_t) (fait + n - 1)], 1e-3f) << c.nom;
                fait += n;
            }
            debut += e.taille;
        }

        double ecartMax = 0.0, niveauMax = 0.0;
        for (int ch = 0; ch < c.canaux; ++ch)
            for (int i = 0; i < total; ++i)
            {
                ecartMax = std::max (ecartMax, (double) std::abs (sortieMoteur.at (ch, i) - sortieModele.at (ch, i)));
                niveauMax = std::max (niveauMax, (double) std::abs (sortieModele.at (ch, i)));
            }
        EXPECT_LT (ecartMax, 1e-5) << c.nom;
        // The model's output must reach some level, so a tiny deviation is not just two silent
        // buffers.
        EXPECT_GT (niveauMax, 0.01) << c.nom;
    }
}

//==============================================================================
TEST (Melange, ImpulsionAvecMix0SortA49)
{
    // Mix 0 with 12 dB of gain: the gain must not reach the dry path.
    for (const double f : { 44100.0, 48000.0, 96000.0 })
    {
        Compresseur moteur;
        moteur.preparer (f, 512, 2);
        Tampon audio (2, 512, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        traiterParBlocs (moteur, audio, 512, reglages ([] (auto& r) { r.mix = 0; r.gain = 12; }));

        for (int c = 0; c < 2; ++c)
        {
            // The output is exactly zero for the first 49 samples, then the unit impulse arrives
            // at 49, at all three rates.
            for (int i = 0; i < 49; ++i)
                ASSERT_EQ (audio.at (c, i), 0.0f) << i;
            EXPECT_EQ (audio.at (c, 49), 1.0f);
            // Puis la queue du bloqueur de continu à 8 Hz : -(1 - r) r^k.
            const double r = std::exp (-2.0 * modele::pi * 8.0 / f);
            // The blocker y = x − x1 + r·y1 turns the impulse into 1 at sample 49, −(1 − r) at 50,
            // and −(1 − r)·r^k at 50 + k; sample 149 is k = 99.
            EXPECT_NEAR (audio.at (c, 50), -(1.0 - r), 1e-7);
            EXPECT_NEAR (audio.at (c, 149), -(1.0 - r) * std::pow (r, 99), 1e-7);
        }
    }
}

// Mix 0 : l'entrée retardée de 49 et débarrassée du continu, quel que soit le chemin traité.
TEST (Melange, Mix0SansTraceDuTraiteEtMix100SansLeSec)
{
    const auto source = bruitARafales (2, 8000, 5);

    // Each run gets a new engine and a fresh copy of the source, so the runs are independent.
    auto sortie = [&] (const ReglagesCompresseur& r)
    {
        Compresseur moteur;
        moteur.preparer (fs, 512, 2);
        Tampon audio (source);
        traiterParBlocs (moteur, audio, 512, r);
        return audio;
    };

    const auto sec1 = sortie (reglages ([] (auto& r) { r.mix = 0; }));
    // Two runs at mix 0, one with extreme processing settings, must be bit-identical: nothing of
    // the processed path leaks through.
    const auto sec2 = sortie (reglages ([] (auto& r) { r.mix = 0; r.gain = 30; r.ratio = 20; r.seuil = -60; r.mode = 0; }));
    EXPECT_TRUE (identiques (sec1, sec2));

    const double rp = std::exp (-2.0 * modele::pi * 8.0 / fs);
    for (int c = 0; c < 2; ++c)
    {
        // Recomputes the expected dry output in double precision: the source delayed by 49
        // samples, with zeros before, through the one-pole blocker with pole rp.
        double x1 = 0, y1 = 0, ecart = 0;
        for (int i = 0; i < 8000; ++i)
        {
            const double d = i >= 49 ? source.voies[(size_t) c][(size_t) (i - 49)] : 0.0;
            const double y = d - x1 + rp * y1;
            x1 = d;
            y1 = y;
            ecart = std::max (ecart, std::abs (y - sec1.voies[(size_t) c][(size_t) i]));
        }
        EXPECT_LT (ecart, 1e-7);
    }

    // Mix 100 : le chemin traité seul, tel que le modèle le calcule avec son propre suréchantillonneur.
    for (const float mix : { 100.0f, 150.0f })
    {
        // A mix of 150 must behave as 100.
        const auto r = reglages ([&] (auto& x) { x.mix = mix; x.seuil = -30; });
        const auto traite = sortie (r);
        Tampon attendu (source);
        modele::Modele ref (fs, 2, 8000);
        // The model, given the same settings and no key, gives the processed-only reference.
        ref.traiter (attendu.pointeurs.data(), 8000, r, nullptr, 0);

        double ecart = 0, ecartAuSec = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8000; ++i)
            {
                ecart = std::max (ecart, (double) std::abs (traite.voies[(size_t) c][(size_t) i] - attendu.voies[(size_t) c][(size_t) i]));
                ecartAuSec = std::max (ecartAuSec, (double) std::abs (traite.voies[(size_t) c][(size_t) i] - sec1.voies[(size_t) c][(size_t) i]));
            }
        EXPECT_LT (ecart, 1e-5);
        // The output differs from the dry one by more than 0.05 somewhere, so the match with the
        // model is not the dry signal.
        EXPECT_GT (ecartAuSec, 0.05);
    }
}

TEST (Melange, SautDeMixGlisseEn20msEtPreparationLeFixe)
{
    Compresseur moteur;
    moteur.preparer (fs, 512, 2);
    auto audio = bruitARafales (2, 1000, 9);
    traiterParBlocs (moteur, audio, 1000, reglages());
    // The default mix of 100 leaves the smoothed mix at exactly 1.
    EXPECT_EQ (moteur.lissageMix, 1.0f);

    // Un pas de coefLissage par échantillon : exp (-k / 960) à 48 kHz.
    for (const int k : { 960, 2880 })
    {
        // A fresh engine for each duration, so both start from the same settled mix of 1.
        Compresseur m2;
        m2.preparer (fs, 512, 2);
        auto a = bruitARafales (2, 1000, 9);
        traiterParBlocs (m2, a, 1000, reglages());
        auto b = bruitARafales (2, k, 10);
        traiterParBlocs (m2, b, 512, reglages ([] (auto& r) { r.mix = 0; }));
        // A jump from 1 to 0 decays as exp(−k/960): e^-1 ≈ 0.368 after 960 samples and e^-3 ≈
        // 0.050 after 2880.
        EXPECT_NEAR (m2.lissageMix, std::exp (-(float) k / 960.0f), 1e-4f) << k;
    }

    // Une préparation : le premier bloc part de ses propres cibles, sans glisser.
    moteur.preparer (fs, 512, 2);
    audio = bruitARafales (2, 700, 12);
    traiterParBlocs (moteur, audio, 700, reglages ([] (auto& r) { r.mix = 25; r.gain = 12; r.compression = false; }));
    // After preparation, the smoothed values start at their targets with no glide: mix 25 gives
    // exactly 0.25, and gain 12 dB gives 10^0.6 ≈ 3.981.
    EXPECT_EQ (moteur.lissageMix, 0.25f);
    EXPECT_NEAR (moteur.lissageGain, std::pow (10.0f, 12.0f / 20.0f), 1e-5f);

    // Et avec mix 0 juste après la préparation, la sortie est le sec seul dès le premier échantillon.
    moteur.preparer (fs, 512, 2);
    Tampon impulsion (2, 512, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
    traiterParBlocs (moteur, impulsion, 512, reglages ([] (auto& r) { r.mix = 0; }));
    // The impulse arrives unchanged at 49, with no glide from the earlier mix of 100.
    EXPECT_EQ (impulsion.at (0, 49), 1.0f);
}

//==============================================================================
TEST (Decoupage, UnBlocDe1000EgaleDeuxBlocs512Et488)
{
    using Modif = std::function<void (ReglagesCompresseur&)>;
    // Default settings, fixed mode, a filtered external key with partial mix, and compression off.
    const Modif cas[] = {
        [] (auto&) {},
        [] (auto& r) { r.mode = 0; r.seuil = -35; },
        [] (auto& r) { r.mode = 2; r.filtre = 250; r.mix = 40; r.gain = 8; r.externe = true; },
        [] (auto& r) { r.compression = false; r.ratio = 12; },
    };

    for (size_t i = 0; i < std::size (cas); ++i)
    {
        const auto r = reglages (cas[i]);
        const auto cle = bruitARafales (2, 3000, 21, 0.02f, 0.9f, 700);
        Tampon source = bruitARafales (2, 3000, 20, 0.02f, 0.9f, 500);

        Compresseur a, b;
        a.preparer (fs, 512, 2);
        b.preparer (fs, 512, 2);
        // Both engines start from identical copies of the same source and read the same key.
        Tampon ua (source), ub (source);

        // Trois tours : un bloc de 1000 d'un côté, 512 puis 488 de l'autre.
        for (int tour = 0; tour < 3; ++tour)
        {
            auto pa = ua.depuis (1000 * tour);
            auto pb = ub.depuis (1000 * tour);
            // pb and pb2 point into the same buffer, at the turn's start and 512 samples past it;
            // the key is advanced the same way.
            auto pb2 = ub.depuis (1000 * tour + 512);
            auto k = cle.lectureDepuis (1000 * tour);
            auto k2 = cle.lectureDepuis (1000 * tour + 512);
            a.traiter (pa.data(), 2, 1000, r, k.data(), 2);
            b.traiter (pb.data(), 2, 512, r, k.data(), 2);
            b.traiter (pb2.data(), 2, 488, r, k2.data(), 2);
            // The published reduction must be bit-equal after each turn, not only the audio.
            EXPECT_EQ (a.reductionGain.load(), b.reductionGain.load());
        }
        EXPECT_TRUE (identiques (ua, ub)) << "cas " << i;
    }
}

TEST (Decoupage, UnBlocHotePlusGrandQueBlocMaxEstCoupe)
{
    const auto source = bruitARafales (2, 4096, 31, 0.05f, 0.8f, 900);
    const auto r = reglages ([] (auto& x) { x.mode = 2; x.seuil = -30; x.mix = 60; });

    Compresseur petit, grand, parMorceaux;
    // A 16-sample preparation is raised to 32, so each 1024-sample host block is processed in 32
    // pieces.
    petit.preparer (fs, 16, 2);
    ASSERT_EQ (petit.blocMax, 32);
    grand.preparer (fs, 4096, 2);
    parMorceaux.preparer (fs, 32, 2);

    Tampon a (source), b (source), c (source);
    traiterParBlocs (petit, a, 1024, r);        // 32 morceaux de 32 par bloc hôte
    traiterParBlocs (grand, b, 4096, r);
    traiterParBlocs (parMorceaux, c, 32, r);

    // Outputs are bit-identical whether the engine cuts blocks itself, takes 4096 at once, or is
    // fed 32 at a time.
    EXPECT_TRUE (identiques (a, b));
    EXPECT_TRUE (identiques (a, c));
}

// Un bloc donné en morceaux (traiterMorceau puis publierMesures) mesure, au bit près, comme le même
// bloc donné d'un coup à un moteur préparé pour lui : niveaux sur tout le bloc, réduction à sa fin,
// un seul pas de lampe. Chaque bloc se tait sur ses 32 derniers échantillons.
TEST (Decoupage, UnBlocEnMorceauxMesureCommeUnSeulAppel)
{
    constexpr int bloc = 1024, queueMuette = 32;
    struct Cas { const char* nom; std::vector<int> morceaux; };
    // publierMesures is called once per 1024-sample block, after all its pieces; the third case
    // includes an empty piece.
    const Cas cas[] = {
        { "32 morceaux de 32", std::vector<int> (32, 32) },
        { "512, 488 puis 24", { 512, 488, 24 } },
        { "1, vide puis 1023", { 1, 0, 1023 } },
    };

    const auto r = reglages ([] (auto& x) { x.mode = 2; x.seuil = -30; x.mix = 80; });
    auto source = bruitARafales (2, 3 * bloc, 41, 0.05f, 0.8f, 700);
    // Samples whose index modulo 1024 is 992 or more are zeroed, which makes the silent tail of
    // each block.
    for (auto& voie : source.voies)
        for (int i = 0; i < (int) voie.size(); ++i)
            if (i % bloc >= bloc - queueMuette)
                voie[(size_t) i] = 0.0f;

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Compresseur coupe, entier;
        // Prepared for 32, so pieces longer than 32 are also cut inside the engine.
        coupe.preparer (fs, 32, 2);
        entier.preparer (fs, bloc, 2);
        Tampon a (source), b (source);

        for (int debut = 0; debut < source.taille(); debut += bloc)
        {
            int w = debut;
            for (int t : c.morceaux)
            {
                coupe.traiterMorceau (a.depuis (w).data(), 2, t, r, nullptr, 0);
                w += t;
            }
            coupe.publierMesures();
            entier.traiter (b.depuis (debut).data(), 2, bloc, r, nullptr, 0);

            // The pieces must add up to exactly one block.
            ASSERT_EQ (w, debut + bloc);
            EXPECT_EQ (coupe.niveauEntree.load(), entier.niveauEntree.load()) << debut;
            EXPECT_EQ (coupe.niveauSortie.load(), entier.niveauSortie.load()) << debut;
            EXPECT_EQ (coupe.reductionGain.load(), entier.reductionGain.load()) << debut;
            EXPECT_EQ (coupe.mesureLampe.load(), entier.mesureLampe.load()) << debut;
        }

        // The meters must be non-trivial for their equality to mean anything.
        EXPECT_GT (entier.niveauEntree.load(), -20.0f);
        EXPECT_GT (entier.reductionGain.load(), 1.0f);
        EXPECT_TRUE (identiques (a, b));
    }
}

//==============================================================================
TEST (Sidechain, LaCleNeVientDuSidechainQuAvecExterne)
{
    // Entrée calme sous le seuil, clé forte : seule la clé externe fait réduire.
    const auto cle = constante (1, 24000, constantePourNiveau (-10.0f));

    for (const bool externe : { false, true })
    {
        Compresseur moteur;
        moteur.preparer (fs, 512, 2);
        // The input is far below the threshold, so any reduction comes from the key.
        auto audio = constante (2, 24000, 0.001f);
        traiterParBlocs (moteur, audio, 512, reglages ([&] (auto& r) { r.externe = externe; }), &cle);
        // The flag reports that key pointers were given, not that they are used: it is true in
        // internal mode too.
        EXPECT_TRUE (moteur.sidechainActif.load());
        EXPECT_NEAR (moteur.reductionGain.load(), externe ? 7.5f : 0.0f, 2e-3f);
    }

    // Externe sans sidechain fourni : la clé est l'entrée, exactement comme en interne.
    const auto source = bruitARafales (2, 5000, 40);
    Compresseur a, b;
    a.preparer (fs, 512, 2);
    b.preparer (fs, 512, 2);
    Tampon ua (source), ub (source);
    traiterParBlocs (a, ua, 512, reglages ([] (auto& r) { r.externe = true; r.filtre = 300; }));
    traiterParBlocs (b, ub, 512, reglages ([] (auto& r) { r.filtre = 300; }));
    EXPECT_TRUE (identiques (ua, ub));
    // Without key pointers, the flag stays false even in external mode.
    EXPECT_FALSE (a.sidechainActif.load());
}

TEST (Sidechain, UneCleMonoServeLesDeuxCanaux)
{
    const auto source = bruitARafales (2, 6000, 41);
    const auto cleMono = bruitARafales (1, 6000, 42, 0.02f, 0.9f, 1300);
    // cleDouble copies the mono key into both channels.
    const Tampon cleDouble (2, 6000, [&] (int, int i) { return cleMono.voies[0][(size_t) i]; });

    for (const float filtre : { 20.0f, 400.0f })
    {
        const auto r = reglages ([&] (auto& x) { x.externe = true; x.filtre = filtre; x.seuil = -30; });
        Compresseur a, b;
        a.preparer (fs, 512, 2);
        b.preparer (fs, 512, 2);
        Tampon ua (source), ub (source);
        traiterParBlocs (a, ua, 512, r, &cleMono);
        traiterParBlocs (b, ub, 512, r, &cleDouble);
        EXPECT_TRUE (identiques (ua, ub)) << filtre;

        // Les deux biquads ont vu la même clé.
        if (filtre > 20.5f)
        {
            // At 400 Hz the high-pass runs; both channels' filter states being equal and nonzero
            // shows that each was fed the same key.
            EXPECT_EQ (a.passeHaut[0].z1, a.passeHaut[1].z1);
            EXPECT_NE (a.passeHaut[0].z1, 0.0);
        }
    }
}

TEST (Sidechain, LeDrapeauSuitLesPointeursDeCle)
{
    struct Cas { bool pointeurs; int nombre; bool externe; bool attendu; };
    // The expected flag is true exactly when pointers are given and their count is above zero,
    // whatever the value of externe.
    const Cas cas[] = { { true, 1, false, true }, { true, 2, true, true }, { true, 0, true, false },
                        { false, 2, true, false }, { false, 0, false, false }, { true, 2, false, true } };

    Compresseur moteur;
    moteur.preparer (fs, 512, 2);
    auto cle = constante (2, 64, 0.5f);
    // The key pointers are built once; only whether they are passed, and their count, change
    // between cases.
    auto k = cle.lectureDepuis (0);

    for (const auto& c : cas)
    {
        for (const int n : { 64, 0 })
        {
            auto audio = constante (2, 64, 0.1f);
            // Setting the flag to the opposite value first shows that traiter writes it on every
            // call, including a 0-sample one.
            moteur.sidechainActif.store (! c.attendu);
            moteur.traiter (audio.pointeurs.data(), 2, n, reglages ([&] (auto& r) { r.externe = c.externe; }),
                            c.pointeurs ? k.data() : nullptr, c.nombre);
            EXPECT_EQ (moteur.sidechainActif.load(), c.attendu) << c.nombre << " " << n;
        }
    }
}

TEST (Sidechain, LePasseHautGardeSonEtatQuandIlEstCoupe)
{
    Compresseur moteur;
    moteur.preparer (fs, 512, 2);
    auto audio = bruitARafales (2, 2048, 50);
    traiterParBlocs (moteur, audio, 512, reglages ([] (auto& r) { r.filtre = 500; }));
    // A copy of channel 1's filter, coefficients and state included.
    const PasseHaut avant = moteur.passeHaut[1];
    ASSERT_NE (avant.z1, 0.0);
    EXPECT_EQ (moteur.dernierFiltre, 500.0f);

    audio = bruitARafales (2, 2048, 51);
    traiterParBlocs (moteur, audio, 512, reglages ([] (auto& r) { r.filtre = 20.5f; }));
    // At 20.5 Hz the filter is off, and its bytes stay exactly as they were, state included.
    EXPECT_EQ (std::memcmp (&moteur.passeHaut[1], &avant, sizeof (PasseHaut)), 0);

    // Un écart de 0,01 Hz ou moins ne recalcule rien ; au-delà, les coefficients suivent.
    audio = bruitARafales (2, 512, 52);
    traiterParBlocs (moteur, audio, 512, reglages ([] (auto& r) { r.filtre = 500.005f; }));
    // 500.005 is within 0.01 Hz of 500, so neither the stored frequency nor b0 changes.
    EXPECT_EQ (moteur.dernierFiltre, 500.0f);
    EXPECT_EQ (moteur.passeHaut[1].b0, avant.b0);
    traiterParBlocs (moteur, audio, 512, reglages ([] (auto& r) { r.filtre = 800.0f; }));
    EXPECT_EQ (moteur.dernierFiltre, 800.0f);
    // 800 Hz is more than 0.01 Hz away, so the coefficients are recomputed.
    EXPECT_NE (moteur.passeHaut[1].b0, avant.b0);
}

//==============================================================================
TEST (Mesures, BlocVideSilenceEtSinusPleineEchelle)
{
    Compresseur moteur;
    moteur.preparer (fs, 512, 2);
    auto fort = constante (2, 4800, 0.9f);
    // Threshold 0 with a 0.9 constant lights the lamp above 0.3.
    traiterParBlocs (moteur, fort, 480, reglages ([] (auto& r) { r.seuil = 0; }));
    const float lampe = moteur.mesureLampe.load();
    ASSERT_GT (lampe, 0.3f);

    // A one-sample buffer provides valid pointers for a call of length 0.
    auto vide = Tampon (2, 1);
    moteur.traiter (vide.pointeurs.data(), 2, 0, reglages(), nullptr, 0);
    EXPECT_FLOAT_EQ (moteur.niveauEntree.load(), -120.0f);
    EXPECT_FLOAT_EQ (moteur.niveauSortie.load(), -120.0f);
    EXPECT_EQ (moteur.reductionGain.load(), 0.0f);
    // A zero-length call publishes the silent floor of -120 dB and no reduction, and moves the
    // lamp one step of 30% toward zero: 0.7 × lampe.
    EXPECT_NEAR (moteur.mesureLampe.load(), 0.7f * lampe, 1e-6f);

    Compresseur neuf;
    neuf.preparer (fs, 512, 2);
    auto silence = Tampon (2, 512);
    traiterParBlocs (neuf, silence, 512, reglages());
    EXPECT_FLOAT_EQ (neuf.niveauEntree.load(), -120.0f);
    EXPECT_FLOAT_EQ (neuf.niveauSortie.load(), -120.0f);
    // A new engine fed silence keeps the lamp at exactly 0.
    EXPECT_EQ (neuf.mesureLampe.load(), 0.0f);

    // 480 échantillons d'un sinus de 1 kHz : dix périodes entières, moyenne quadratique 0,5.
    auto plein = sinus (2, 480, 1.0f, 1000.0, fs);
    traiterParBlocs (neuf, plein, 480, reglages());
    // A full-scale sine has an RMS of 1/√2, and 20·log10(0.7071) ≈ −3.0103 dB.
    EXPECT_NEAR (neuf.niveauEntree.load(), -3.0103f, 1e-3f);
}

// -24 dBFS de crête suréchantillonnée donne 0, +6 dBFS donne 1 ; 30 % du chemin à chaque bloc.
TEST (Mesures, LampeSuitLaCreteSurechantillonnee)
{
    struct Cas { float niveau; float cible; };
    // The lamp target is (peak dB + 24) / 30, held within 0 to 1. So 0.5 gives (−6.02 + 24)/30 ≈
    // 0.5993, 3.0 (about +9.5 dB) clamps to 1, and 0.03 (about −30.5 dB) clamps to 0.
    const Cas cas[] = { { 0.5f, (20.0f * std::log10 (0.5f) + 24.0f) / 30.0f }, { 3.0f, 1.0f }, { 0.03f, 0.0f } };

    for (const auto& c : cas)
    {
        Compresseur moteur;
        moteur.preparer (fs, 512, 2);
        // Seuil haut : aucune réduction, le tampon traité porte la constante telle quelle.
        const auto r = reglages ([] (auto& x) { x.seuil = 30; });
        // Each call processes a fresh constant block of 512, the size prepared.
        auto bloc = [&] { auto b = constante (2, 512, c.niveau); traiterParBlocs (moteur, b, 512, r); };
        bloc();    // transitoire du filtre
        const float e1 = moteur.mesureLampe.load();
        bloc();
        // One block moves the lamp 30% of the remaining distance.
        EXPECT_NEAR (moteur.mesureLampe.load(), e1 + 0.3f * (c.cible - e1), 1e-3f) << c.niveau;

        for (int i = 0; i < 40; ++i)
            bloc();
        // Forty more blocks leave 0.7^40, under 10^-6 of the gap.
        EXPECT_NEAR (moteur.mesureLampe.load(), c.cible, 1e-3f) << c.niveau;
    }
    EXPECT_NEAR (cas[0].cible, 0.5993f, 1e-4f);
}

TEST (Mesures, DeuxCanauxPourUnMoteurMonoLaissentLeSecond)
{
    // A mono engine handed two channels processes only the first, so channel 1 must come out
    // bit-identical to its input.
    Compresseur moteur;
    moteur.preparer (fs, 512, 1);
    auto audio = bruitARafales (2, 2000, 60);
    const auto avant = audio;
    traiterParBlocs (moteur, audio, 512, reglages());
    EXPECT_EQ (audio.voies[1], avant.voies[1]);
    EXPECT_NE (audio.voies[0], avant.voies[0]);

    // Même résultat sur le canal 0 qu'un appel mono.
    Compresseur mono;
    mono.preparer (fs, 512, 1);
    Tampon seul (1, 2000, [&] (int, int i) { return avant.voies[0][(size_t) i]; });
    traiterParBlocs (mono, seul, 512, reglages());
    // Channel 0 matches a mono-only run exactly, so the extra channel has no effect on processing.
    EXPECT_EQ (audio.voies[0], seul.voies[0]);
}
} // namespace
