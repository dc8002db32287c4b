#include "autoadjust/AnalyseurSonie.h"

#include <gtest/gtest.h>
#include <ebur128.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    const double moinsInfini = -std::numeric_limits<double>::infinity();

    using Generateur = std::function<float (int canal, int indice, double fs)>;

    juce::AudioBuffer<float> fabriquer (int canaux, double fs, double secondes, const Generateur& g)
    {
        juce::AudioBuffer<float> b (canaux, (int) std::lround (fs * secondes));
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, g (c, i, fs));
        return b;
    }

    Generateur sinus (double frequence, double amplitude, double phase = 0.0)
    {
        return [=] (int, int i, double fs) { return float (amplitude * std::sin (2.0 * pi * frequence * i / fs + phase)); };
    }

    double sonie (double puissance) { return 10.0 * std::log10 (std::max (1e-20, puissance)) - 0.691; }

    // La référence indépendante : libebur128, sur le tampon tel qu'il est donné, à son débit.
    struct Reference
    {
        double integree = 0, plage = 0, crete = 0, creteVraie = 0;
    };

    Reference mesurerReference (const juce::AudioBuffer<float>& b, double fs)
    {
        const int canaux = std::min (2, b.getNumChannels());
        auto* etat = ebur128_init ((unsigned) canaux, (unsigned long) fs,
                                   EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
        std::vector<float> entrelace ((size_t) (b.getNumSamples() * canaux));
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < canaux; ++c)
                entrelace[(size_t) (i * canaux + c)] = b.getSample (c, i);
        ebur128_add_frames_float (etat, entrelace.data(), (size_t) b.getNumSamples());

        Reference r;
        ebur128_loudness_global (etat, &r.integree);
        ebur128_loudness_range (etat, &r.plage);
        double crete = 0, vraie = 0;
        for (int c = 0; c < canaux; ++c)
        {
            double p = 0;
            ebur128_sample_peak (etat, (unsigned) c, &p);
            crete = std::max (crete, p);
            ebur128_true_peak (etat, (unsigned) c, &p);
            vraie = std::max (vraie, p);
        }
        r.crete = 20.0 * std::log10 (crete);
        r.creteVraie = 20.0 * std::log10 (vraie);
        ebur128_destroy (&etat);
        return r;
    }

    // Réponse en amplitude (dB) des deux étages de la pondération K à la fréquence f.
    double reponseK (const AnalyseurSonie& a, double f)
    {
        const auto z = std::polar (1.0, -2.0 * pi * f / a.debitTravail());
        auto h = [&z] (const FiltreBiquad& q)
        {
            return (q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z);
        };
        return 20.0 * std::log10 (std::abs (h (a.etage1()) * h (a.etage2())));
    }
}

//==============================================================================
TEST (AnalyseurSonie, ReglagesSelonLeDebit)
{
    struct Cas { double debit, travail; int L, M, bloc, pasBloc, fenetre, pasFenetre, n; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Cas cas[] = {
        { 8000,   12000,  3, 2,     4800,  1200,  36000,  12240,  1024 },
        { 16000,  12000,  3, 4,     4800,  1200,  36000,  12240,  1024 },
        { 22050,  24000,  160, 147, 9600,  2400,  72000,  24480,  2048 },
        { 32000,  24000,  3, 4,     9600,  2400,  72000,  24480,  2048 },
        { 44100,  48000,  160, 147, 19200, 4800,  144000, 48960,  4096 },
        { 48000,  48000,  0, 0,     19200, 4800,  144000, 48960,  4096 },
        { 88200,  96000,  160, 147, 38400, 9600,  288000, 97920,  8192 },
        { 96000,  96000,  0, 0,     38400, 9600,  288000, 97920,  8192 },
        { 176400, 192000, 160, 147, 76800, 19200, 576000, 195840, 16384 },
        { 352800, 192000, 80, 147,  76800, 19200, 576000, 195840, 16384 },
        { 384000, 192000, 1, 2,     76800, 19200, 576000, 195840, 16384 },
        { 0,      48000,  0, 0,     19200, 4800,  144000, 48960,  4096 },   // débit absent : 48 kHz
        { -44100, 48000,  0, 0,     19200, 4800,  144000, 48960,  4096 },
        { nan,    48000,  0, 0,     19200, 4800,  144000, 48960,  4096 },
        { 44101,  44101,  0, 0,     17640, 4410,  132303, 44983,  4096 },   // L dépasserait 1024
        { 48000.3, 48000.3, 0, 0,   19200, 4800,  144001, 48960,  4096 },   // à moins d'un demi-hertz
        { 47000.5, 47000.5, 0, 0,   18800, 4700,  141002, 47941,  4096 },   // pas un débit entier
    };

    for (const auto& c : cas)
    {
        AnalyseurSonie a;
        a.preparer (c.debit, 2);
        SCOPED_TRACE (c.debit);
        EXPECT_EQ (a.debitTravail(), c.travail);
        EXPECT_EQ (a.convertit(), c.L != 0);
        EXPECT_EQ (a.montee(), c.L);
        EXPECT_EQ (a.descente(), c.M);
        EXPECT_EQ (a.longueurBloc(), c.bloc);
        EXPECT_EQ (a.pasBloc(), c.pasBloc);
        EXPECT_EQ (a.longueurFenetre(), c.fenetre);
        EXPECT_EQ (a.pasFenetre(), c.pasFenetre);
        EXPECT_EQ (a.tailleFft(), c.n);
    }
}

// Des débits qu'aucun hôte ne donne : ni division par zéro, ni débordement d'entier.
TEST (AnalyseurSonie, DebitsAberrants)
{
    AnalyseurSonie a;
    a.preparer (std::numeric_limits<double>::infinity(), 2);
    EXPECT_EQ (a.debitTravail(), 48000.0);

    // 1 Hz : des longueurs d'au moins un échantillon, jamais un pas nul.
    a.preparer (1.0, 1);
    EXPECT_EQ (a.debitTravail(), 1.0);
    EXPECT_FALSE (a.convertit());
    EXPECT_EQ (a.longueurBloc(), 1);
    EXPECT_EQ (a.pasBloc(), 1);
    EXPECT_EQ (a.longueurFenetre(), 3);
    EXPECT_EQ (a.pasFenetre(), 1);
    const std::vector<float> un (2000, 0.5f);
    a.traiter (un.data(), nullptr, (int) un.size());
    EXPECT_DOUBLE_EQ (a.resultat().duree, 2000.0);
    EXPECT_EQ (a.puissancesBlocs().size(), size_t (2000));

    // Un débit dont les anneaux ne tiendraient pas dans un int : une exception, pas un débordement.
    EXPECT_THROW (a.preparer (1e12, 2), std::length_error);
}

TEST (AnalyseurSonie, PonderationKSelonLeDebitDeTravail)
{
    // À 48 kHz (et 44,1 kHz converti), les coefficients publiés ; ailleurs, le même filtre recalculé.
    AnalyseurSonie de48, de44, de96, de44101;
    de48.preparer (48000, 2);
    de44.preparer (44100, 2);
    de96.preparer (96000, 2);
    de44101.preparer (44101, 1);

    for (const auto* a : { &de48, &de44 })
    {
        EXPECT_EQ (a->etage1().b0, 1.53512485958697);
        EXPECT_EQ (a->etage1().b1, -2.69169618940638);
        EXPECT_EQ (a->etage1().b2, 1.19839281085285);
        EXPECT_EQ (a->etage1().a1, -1.69065929318241);
        EXPECT_EQ (a->etage1().a2, 0.73248077421585);
        EXPECT_EQ (a->etage2().b0, 1.0);
        EXPECT_EQ (a->etage2().b1, -2.0);
        EXPECT_EQ (a->etage2().b2, 1.0);
        EXPECT_EQ (a->etage2().a1, -1.99004745483398);
        EXPECT_EQ (a->etage2().a2, 0.99007225036621);
    }

    // Le passe-haut garde b = 1, -2, 1 sans normaliser : sa bande passante gagne environ K/Q,
    // soit 0,043 dB à 48 kHz et 0,022 dB à 96 kHz. D'où la tolérance de 0,03 dB.
    for (double f : { 20.0, 38.0, 100.0, 1000.0, 1681.0, 5000.0, 10000.0 })
    {
        EXPECT_NEAR (reponseK (de96, f), reponseK (de48, f), 0.03) << f;
        EXPECT_NEAR (reponseK (de44101, f), reponseK (de48, f), 0.03) << f;
    }
    // +0,691 dB près de 1 kHz, que le -0,691 de la sonie compense.
    EXPECT_NEAR (reponseK (de48, 997.0), 0.691, 0.01);
}

// Six secondes à 48 kHz : 57 blocs, fenêtres finissant à 3,0, 4,02 et 5,04 s, 139 trames.
TEST (AnalyseurSonie, SixSecondesA48kHz)
{
    // Niveau qui monte de -40 à -10 dBFS : chaque fenêtre a sa propre sonie.
    const auto tampon = fabriquer (2, 48000.0, 6.0, [] (int c, int i, double fs)
    {
        const double t = i / fs;
        return float (std::pow (10.0, (-40.0 + 5.0 * t) / 20.0) * std::sin (2.0 * pi * (c == 0 ? 440.0 : 660.0) * t));
    });

    AnalyseurSonie a;
    a.preparer (48000.0, 2);
    a.traiter (tampon.getReadPointer (0), tampon.getReadPointer (1), tampon.getNumSamples());
    const auto m = a.resultat();

    EXPECT_EQ (a.puissancesBlocs().size(), size_t (57));
    EXPECT_EQ (a.puissancesFenetres().size(), size_t (3));
    EXPECT_EQ (a.nombreTrames(), 139);
    EXPECT_DOUBLE_EQ (m.duree, 6.0);
    EXPECT_TRUE (std::isnan (m.plageSonie));

    // Chaque fenêtre et le dernier bloc, comparés à libebur128 arrêtée au même instant.
    auto* etat = ebur128_init (2, 48000, EBUR128_MODE_S);
    std::vector<float> entrelace (2);
    const int fins[] = { 144000, 192960, 241920 };
    size_t prochaine = 0;
    double court = 0, moment = 0;
    for (int i = 0; i < tampon.getNumSamples(); ++i)
    {
        entrelace[0] = tampon.getSample (0, i);
        entrelace[1] = tampon.getSample (1, i);
        ebur128_add_frames_float (etat, entrelace.data(), 1);
        if (prochaine < 3 && i + 1 == fins[prochaine])
        {
            ebur128_loudness_shortterm (etat, &court);
            EXPECT_NEAR (sonie (a.puissancesFenetres()[prochaine]), court, 0.01) << "fenêtre " << prochaine;
            ++prochaine;
        }
    }
    ebur128_loudness_momentary (etat, &moment);
    ebur128_destroy (&etat);

    EXPECT_NEAR (m.sonieCourtDerniere, sonie (a.puissancesFenetres().back()), 1e-12);
    EXPECT_NEAR (m.sonieCourtDerniere, court, 0.01);
    EXPECT_NEAR (m.sonieMomentDerniere, moment, 0.01);
}

// La plage de sonie demande cinq fenêtres : 3 s plus quatre pas de 1,02 s, soit 7,08 s.
TEST (AnalyseurSonie, PlageDeSonieACinqFenetres)
{
    for (auto [secondes, definie] : { std::pair { 7.07, false }, { 7.08, true } })
    {
        const auto m = analyserSon (fabriquer (2, 48000.0, secondes, sinus (997.0, 0.1)), 48000.0);
        EXPECT_EQ (! std::isnan (m.plageSonie), definie) << secondes;
        if (definie)
        {
            EXPECT_NEAR (m.plageSonie, 0.0, 1e-3);   // niveau constant
        }
    }
}

TEST (AnalyseurSonie, SinusA997HzPleineEchelle)
{
    struct Cas { const char* nom; int canaux; bool droiteMuette; double attendu; };
    for (auto c : { Cas { "mono", 1, false, -3.01 }, Cas { "gauche seule", 2, true, -3.01 },
                    Cas { "deux canaux", 2, false, 0.00 } })
    {
        auto tampon = fabriquer (c.canaux, 48000.0, 6.0, sinus (997.0, 1.0));
        if (c.droiteMuette)
            tampon.clear (1, 0, tampon.getNumSamples());

        const auto m = analyserSon (tampon, 48000.0);
        EXPECT_TRUE (m.valide) << c.nom;
        EXPECT_NEAR (m.sonieIntegree, c.attendu, 0.005) << c.nom;
        EXPECT_NEAR (m.crete, 0.0, 0.01) << c.nom;
        EXPECT_NEAR (m.creteSurSonie, m.crete - m.sonieIntegree, 1e-12) << c.nom;
    }

    // Les canaux au-delà du second sont ignorés.
    auto troisCanaux = fabriquer (3, 48000.0, 6.0, sinus (997.0, 1.0));
    troisCanaux.applyGain (2, 0, troisCanaux.getNumSamples(), 0.1f);
    const auto m3 = analyserSon (troisCanaux, 48000.0);
    EXPECT_NEAR (m3.sonieIntegree, 0.0, 0.005);
    EXPECT_FALSE (m3.stereo);

    // Deux canaux annoncés, la droite absente : elle vaut la gauche, converti ou non.
    for (double fs : { 48000.0, 44100.0 })
    {
        const auto gauche = fabriquer (1, fs, 6.0, sinus (997.0, 1.0));
        AnalyseurSonie a;
        a.preparer (fs, 2);
        a.traiterAvecConversion (gauche.getReadPointer (0), nullptr, gauche.getNumSamples());
        const auto m = a.resultat();
        EXPECT_NEAR (m.sonieIntegree, 0.0, 0.005) << fs;
        EXPECT_FALSE (m.stereo) << fs;
        EXPECT_NEAR (m.correlation, 1.0, 1e-9) << fs;
    }
}

TEST (AnalyseurSonie, CanauxIdentiquesOpposesEtMono)
{
    const auto bruitRose = [] (int c, int i, double)
    {
        // Deux sinus graves et un aigu : de l'énergie dans chaque bande.
        const double t = i / 48000.0;
        const double x = 0.3 * std::sin (2.0 * pi * 40.0 * t) + 0.2 * std::sin (2.0 * pi * 100.0 * t)
                       + 0.1 * std::sin (2.0 * pi * 250.0 * t) + 0.1 * std::sin (2.0 * pi * 1000.0 * t)
                       + 0.05 * std::sin (2.0 * pi * 3000.0 * t) + 0.05 * std::sin (2.0 * pi * 9000.0 * t);
        (void) c;
        return float (x);
    };

    {
        SCOPED_TRACE ("identiques");
        const auto m = analyserSon (fabriquer (2, 48000.0, 1.0, bruitRose), 48000.0);
        EXPECT_FALSE (m.stereo);
        EXPECT_EQ (m.coteSurMilieu, moinsInfini);
        EXPECT_NEAR (m.correlation, 1.0, 1e-12);
        EXPECT_DOUBLE_EQ (m.coteGraves, -200.0);
        for (auto v : m.coteParBande)
            EXPECT_EQ (v, -60.0);
        EXPECT_TRUE (m.stereoSpectreValide);
        EXPECT_TRUE (m.spectreValide);
    }
    {
        SCOPED_TRACE ("opposés");
        const auto m = analyserSon (fabriquer (2, 48000.0, 1.0, [&] (int c, int i, double fs)
                                               { return (c == 0 ? 1.0f : -1.0f) * bruitRose (0, i, fs); }), 48000.0);
        EXPECT_TRUE (m.stereo);
        EXPECT_GT (m.coteSurMilieu, 150.0);   // énergie du milieu ramenée au plancher de 1e-20
        EXPECT_NEAR (m.correlation, -1.0, 1e-12);
        for (auto v : m.bandes)
            EXPECT_EQ (v, -40.0);
        EXPECT_FALSE (m.spectreValide);
        EXPECT_TRUE (m.spectreTotalValide);
        EXPECT_FALSE (m.stereoSpectreValide);
    }
    {
        SCOPED_TRACE ("mono");
        const auto m = analyserSon (fabriquer (1, 48000.0, 1.0, bruitRose), 48000.0);
        EXPECT_FALSE (m.stereo);
        EXPECT_EQ (m.correlation, 1.0);
        EXPECT_EQ (m.coteGraves, -40.0);
        for (auto v : m.coteParBande)
            EXPECT_EQ (v, 0.0);
        EXPECT_FALSE (m.stereoSpectreValide);
        EXPECT_TRUE (m.spectreValide);
        EXPECT_TRUE (m.spectreTotalValide);
    }
    {
        // Une droite décalée d'un quart de tour : stéréo, corrélation proche de zéro.
        SCOPED_TRACE ("quadrature");
        const auto m = analyserSon (fabriquer (2, 48000.0, 2.0, [] (int c, int i, double fs)
                                               { return float (0.5 * std::sin (2.0 * pi * 1000.0 * i / fs + (c == 1 ? pi / 2 : 0.0))); }),
                                    48000.0);
        EXPECT_TRUE (m.stereo);
        EXPECT_NEAR (m.correlation, 0.0, 1e-3);
        EXPECT_NEAR (m.coteSurMilieu, 0.0, 0.01);
        EXPECT_NEAR (m.coteParBande[3], 0.0, 0.1);
    }
}

TEST (AnalyseurSonie, PartsDuSpectre)
{
    // Un sinus à 1 kHz : presque toute l'énergie du milieu dans la quatrième bande.
    const auto m = analyserSon (fabriquer (1, 48000.0, 2.0, sinus (1000.0, 0.5)), 48000.0);
    ASSERT_TRUE (m.spectreValide);
    for (size_t b = 0; b < m.bandes.size(); ++b)
        EXPECT_NEAR (m.bandes[b], b == 3 ? 0.0 : -40.0, 1e-6) << b;
    EXPECT_LT (m.part200a500, -100.0);
    EXPECT_LT (m.part2000a5000, -100.0);

    // Deux sinus de même niveau, l'un dans 200-500 Hz, l'autre dans 2-5 kHz : moitié chacun.
    const auto deux = analyserSon (fabriquer (2, 48000.0, 2.0, [] (int c, int i, double fs)
    {
        return float (c == 0 ? 0.5 * std::sin (2.0 * pi * 300.0 * i / fs) : 0.5 * std::sin (2.0 * pi * 3000.0 * i / fs));
    }), 48000.0);
    EXPECT_NEAR (deux.part200a500, -3.01, 0.05);
    EXPECT_NEAR (deux.part2000a5000, -3.01, 0.05);
    EXPECT_NEAR (deux.coteParBande[2], 0.0, 0.05);   // une voie seule : côté et milieu égaux
    EXPECT_NEAR (deux.coteParBande[4], 0.0, 0.05);
}

TEST (AnalyseurSonie, ExtraitsTropCourtsEtSilence)
{
    {
        // Moins de N échantillons (4096 à 48 kHz), donc moins d'un bloc : ni sonie ni spectre,
        // mais la durée, la crête et la stéréo sont mesurées.
        const auto m = analyserSon (fabriquer (2, 48000.0, 0.08, sinus (1000.0, 0.5)), 48000.0);
        const MesuresSonie defaut;
        EXPECT_FALSE (m.valide);
        EXPECT_DOUBLE_EQ (m.duree, 0.08);
        EXPECT_EQ (m.sonieIntegree, moinsInfini);
        EXPECT_EQ (m.sonieMomentDerniere, moinsInfini);
        EXPECT_EQ (m.sonieCourtDerniere, moinsInfini);
        EXPECT_NEAR (m.crete, 20.0 * std::log10 (0.5), 0.01);
        EXPECT_NEAR (m.correlation, 1.0, 1e-12);
        EXPECT_FALSE (m.spectreValide);
        EXPECT_FALSE (m.spectreTotalValide);
        EXPECT_FALSE (m.stereoSpectreValide);
        EXPECT_EQ (m.bandes, defaut.bandes);
        EXPECT_EQ (m.coteParBande, defaut.coteParBande);
        EXPECT_EQ (m.coteGraves, -40.0);
        EXPECT_EQ (m.part200a500, 0.0);
        EXPECT_EQ (m.part2000a5000, 0.0);
    }
    {
        SCOPED_TRACE ("silence");
        juce::AudioBuffer<float> silence (2, 96000);
        silence.clear();
        const auto m = analyserSon (silence, 48000.0);
        EXPECT_FALSE (m.valide);
        EXPECT_EQ (m.sonieIntegree, moinsInfini);
        EXPECT_DOUBLE_EQ (m.duree, 2.0);
        EXPECT_DOUBLE_EQ (m.crete, -400.0);
        EXPECT_FALSE (m.stereo);
        EXPECT_FALSE (m.spectreValide);
        EXPECT_FALSE (m.spectreTotalValide);
    }
    {
        // Un niveau sous la porte absolue (-80 LUFS) reste invalide, la crête est mesurée.
        const auto m = analyserSon (fabriquer (2, 48000.0, 1.0, sinus (997.0, std::pow (10.0, -80.0 / 20.0))), 48000.0);
        EXPECT_FALSE (m.valide);
        EXPECT_EQ (m.sonieIntegree, moinsInfini);
        EXPECT_NEAR (m.crete, -80.0, 0.01);
    }
    {
        // Aucun échantillon, ou aucun canal : l'enregistrement par défaut.
        const auto vide = analyserSon (juce::AudioBuffer<float> (2, 0), 44100.0);
        EXPECT_FALSE (vide.valide);
        EXPECT_EQ (vide.duree, 0.0);
        const auto sansCanal = analyserSon (juce::AudioBuffer<float>(), 48000.0);
        EXPECT_FALSE (sansCanal.valide);
        EXPECT_EQ (sansCanal.crete, moinsInfini);
    }
}

TEST (AnalyseurSonie, LaCreteSInterpoleEntreLesEchantillons)
{
    // Un sinus à fs/4 décalé d'un huitième de tour : chaque échantillon vaut ±0,707 et la crête
    // tombe entre deux ; Catmull-Rom y trouve 1,25 × 0,707 entre deux échantillons égaux.
    const auto m = analyserSon (fabriquer (1, 48000.0, 0.5, sinus (12000.0, 1.0, pi / 4)), 48000.0);
    EXPECT_GT (m.crete, 20.0 * std::log10 (std::sqrt (0.5)) + 1.0);
    EXPECT_NEAR (m.crete, 20.0 * std::log10 (1.25 * std::sqrt (0.5)), 0.01);
}

TEST (AnalyseurSonie, PortesEtCentiles)
{
    const auto puissance = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };

    struct Cas { std::vector<double> sonies; double porte; double attendu; std::vector<int> indices; };
    const Cas cas[] = {
        { {}, -10.0, moinsInfini, {} },
        { { -80.0, -75.0 }, -10.0, moinsInfini, {} },                   // tout sous la porte absolue
        { { -20.0, -20.0, -80.0 }, -10.0, -20.0, { 0, 1 } },
        // -20 et -40 : moyenne à -23,0 LUFS, porte à -33,0 : le bloc à -40 tombe.
        { { -20.0, -40.0, -20.0 }, -10.0, -20.0, { 0, 2 } },
        // -20 et -30 : moyenne à -22,4, porte à -32,4 : les deux restent.
        { { -20.0, -30.0 }, -10.0, sonie ((puissance (-20.0) + puissance (-30.0)) / 2.0), { 0, 1 } },
        { { -60.0, -69.9 }, -20.0, sonie ((puissance (-60.0) + puissance (-69.9)) / 2.0), { 0, 1 } },
        { { -20.0, -20.0 }, 5.0, moinsInfini, {} },                      // porte au-dessus de tout
    };
    for (const auto& c : cas)
    {
        std::vector<double> z;
        for (auto l : c.sonies)
            z.push_back (puissance (l));
        const auto r = sonieAvecPortes (z, c.porte);
        if (std::isinf (c.attendu))
            EXPECT_EQ (r.sonie, c.attendu);
        else
            EXPECT_NEAR (r.sonie, c.attendu, 1e-9);
        EXPECT_EQ (r.indices, c.indices);
    }

    EXPECT_TRUE (std::isnan (centile ({}, 0.5)));
    EXPECT_EQ (centile ({ 7.0 }, 0.95), 7.0);
    EXPECT_DOUBLE_EQ (centile ({ 4.0, 1.0, 3.0, 2.0 }, 0.5), 2.5);
    EXPECT_DOUBLE_EQ (centile ({ 4.0, 1.0, 3.0, 2.0 }, 0.10), 1.3);
    EXPECT_DOUBLE_EQ (centile ({ 4.0, 1.0, 3.0, 2.0 }, 0.95), 3.85);
    EXPECT_DOUBLE_EQ (centile ({ 5.0, 1.0, 3.0 }, 0.5), 3.0);
}

TEST (AnalyseurSonie, RemiseAZeroEtDecoupage)
{
    const auto a = fabriquer (2, 44100.0, 4.0, sinus (300.0, 0.8));
    const auto b = fabriquer (2, 44100.0, 4.0, [] (int c, int i, double fs)
                              { return float ((c + 1) * 0.2 * std::sin (2.0 * pi * 2000.0 * i / fs)); });
    const auto attendu = analyserSon (b, 44100.0);

    AnalyseurSonie analyseur;
    analyseur.preparer (44100.0, 2);
    analyseur.traiterAvecConversion (a.getReadPointer (0), a.getReadPointer (1), a.getNumSamples());
    analyseur.reinitialiser();

    // Le même flux en morceaux inégaux, après la remise à zéro : le même résultat qu'en une fois.
    for (int debut = 0, taille = 1; debut < b.getNumSamples(); debut += taille, taille = taille * 7 % 9001 + 1)
    {
        const int n = std::min (taille, b.getNumSamples() - debut);
        analyseur.traiterAvecConversion (b.getReadPointer (0, debut), b.getReadPointer (1, debut), n);
    }
    const auto m = analyseur.resultat();

    EXPECT_EQ (m.sonieIntegree, attendu.sonieIntegree);
    EXPECT_EQ (m.crete, attendu.crete);
    EXPECT_EQ (m.duree, attendu.duree);
    EXPECT_EQ (m.correlation, attendu.correlation);
    EXPECT_EQ (m.coteSurMilieu, attendu.coteSurMilieu);
    EXPECT_EQ (m.bandes, attendu.bandes);
    EXPECT_EQ (m.coteParBande, attendu.coteParBande);

    // Non préparé, l'analyseur ne lit rien et ne plante pas.
    AnalyseurSonie nonPrepare;
    nonPrepare.traiter (b.getReadPointer (0), b.getReadPointer (1), b.getNumSamples());
    EXPECT_EQ (nonPrepare.resultat().duree, 0.0);
    EXPECT_FALSE (nonPrepare.resultat().valide);
}

//==============================================================================
namespace
{
    // Bruit rose approché (trois pôles), reproductible, indépendant par canal.
    Generateur bruitRose (double niveauDb, unsigned graine)
    {
        struct Etat { juce::Random aleatoire[2]; double b[2][3] {}; };
        auto etat = std::make_shared<Etat>();
        etat->aleatoire[0].setSeed (graine);
        etat->aleatoire[1].setSeed (graine * 7 + 1);
        const double gain = std::pow (10.0, niveauDb / 20.0);
        return [etat, gain] (int c, int, double)
        {
            const double blanc = etat->aleatoire[c].nextDouble() * 2.0 - 1.0;
            auto& b = etat->b[c];
            b[0] = 0.99765 * b[0] + blanc * 0.0990460;
            b[1] = 0.96300 * b[1] + blanc * 0.2965164;
            b[2] = 0.57000 * b[2] + blanc * 1.0526913;
            return float (gain * 0.25 * (b[0] + b[1] + b[2] + blanc * 0.1848));
        };
    }

    Generateur bruitBlanc (double niveauDb, unsigned graine)
    {
        auto aleatoire = std::make_shared<juce::Random> (graine);
        const double gain = std::pow (10.0, niveauDb / 20.0);
        return [aleatoire, gain] (int, int, double) { return float (gain * (aleatoire->nextDouble() * 2.0 - 1.0)); };
    }

    // Salves d'une seconde à -18 dBFS séparées de silences et de passages à -45 dBFS,
    // qui tombent sous la porte relative.
    Generateur salves()
    {
        return [] (int c, int i, double fs)
        {
            const double t = i / fs;
            const int seconde = (int) t;
            const double niveau = seconde % 3 == 0 ? -18.0 : seconde % 3 == 1 ? -200.0 : -45.0;
            return float (std::pow (10.0, niveau / 20.0) * std::sin (2.0 * pi * (c == 0 ? 500.0 : 800.0) * t));
        };
    }

    // Niveau qui monte de -35 à -5 dBFS : une plage de sonie bien définie. Les durées de ces
    // rampes ne tombent pas sur un pas de bloc : le convertisseur garde ses 32 dernières entrées,
    // et à 44,1 kHz le bloc qui finirait pile à la fin manquerait (le plus fort de la rampe).
    Generateur rampe (double frequence, double secondes)
    {
        return [=] (int c, int i, double fs)
        {
            const double t = i / fs;
            return float (std::pow (10.0, (-35.0 + 30.0 * t / secondes) / 20.0) * std::sin (2.0 * pi * frequence * t + c));
        };
    }
}

// L'analyseur contre libebur128 : sonie intégrée à 0,1 LU, crête à ce que l'interpolation
// explique, plage de sonie quand les deux en donnent une.
TEST (AnalyseurSonie, AccordAvecLibebur128)
{
    struct Cas { const char* nom; int canaux; double fs, secondes; std::function<Generateur()> signal; };
    const Cas cas[] = {
        { "sinus 997 Hz -20 dBFS",          2, 48000,  8,  [] { return sinus (997.0, 0.1); } },
        { "sinus 100 Hz -6 dBFS",           2, 48000,  8,  [] { return sinus (100.0, 0.5); } },
        { "sinus 5 kHz -40 dBFS",           1, 48000,  8,  [] { return sinus (5000.0, 0.01); } },
        { "sinus 12 kHz -3 dBFS",           2, 96000,  8,  [] { return sinus (12000.0, 0.7071); } },
        { "sinus 30 Hz -10 dBFS",           2, 96000,  8,  [] { return sinus (30.0, 0.3162); } },
        { "sinus 997 Hz -20 dBFS",          2, 44100,  8,  [] { return sinus (997.0, 0.1); } },
        { "sinus 15 kHz -12 dBFS",          1, 44100,  8,  [] { return sinus (15000.0, 0.25); } },
        { "sinus 60 Hz -30 dBFS",           2, 44100,  8,  [] { return sinus (60.0, 0.0316); } },
        { "sinus 1 kHz à son propre débit", 2, 44101,  8,  [] { return sinus (1000.0, 0.2); } },
        { "sinus 8 kHz à son propre débit", 1, 44101,  8,  [] { return sinus (8000.0, 0.2); } },
        { "sinus 2 kHz",                    2, 32000,  8,  [] { return sinus (2000.0, 0.3); } },
        { "sinus 440 Hz",                   1, 22050,  8,  [] { return sinus (440.0, 0.3); } },
        { "sinus 3 kHz",                    2, 88200,  8,  [] { return sinus (3000.0, 0.3); } },
        { "bruit rose",                     2, 48000,  8,  [] { return bruitRose (-12.0, 1); } },
        { "bruit rose",                     2, 44100,  8,  [] { return bruitRose (-12.0, 2); } },
        { "bruit rose",                     1, 96000,  8,  [] { return bruitRose (-24.0, 3); } },
        { "bruit blanc",                    2, 48000,  8,  [] { return bruitBlanc (-20.0, 4); } },
        { "bruit blanc",                    2, 96000,  8,  [] { return bruitBlanc (-20.0, 5); } },
        { "bruit blanc",                    2, 44100,  8,  [] { return bruitBlanc (-20.0, 6); } },
        { "sinus 1 kHz",                    1, 8000,   8,  [] { return sinus (1000.0, 0.3); } },
        { "sinus 500 Hz",                   2, 16000,  8,  [] { return sinus (500.0, 0.3); } },
        { "bruit rose",                     2, 176400, 8,  [] { return bruitRose (-12.0, 7); } },
        { "sinus 997 Hz",                   1, 384000, 8,  [] { return sinus (997.0, 0.5); } },
        { "salves",                         2, 48000,  12, [] { return salves(); } },
        { "salves",                         2, 44100,  12, [] { return salves(); } },
        { "rampe 1 kHz",                    2, 48000,  20.05, [] { return rampe (1000.0, 20.05); } },
        { "rampe 300 Hz",                   1, 44100,  20.05, [] { return rampe (300.0, 20.05); } },
        { "rampe 4 kHz",                    2, 96000,  20.05, [] { return rampe (4000.0, 20.05); } },
        { "rampe 2 kHz",                    2, 32000,  20.05, [] { return rampe (2000.0, 20.05); } },
    };

    double pireEcart = 0.0, pirePlage = 0.0;
    for (const auto& c : cas)
    {
        const auto tampon = fabriquer (c.canaux, c.fs, c.secondes, c.signal());
        const auto m = analyserSon (tampon, c.fs);
        const auto ref = mesurerReference (tampon, c.fs);
        const auto nom = std::string (c.nom) + " à " + std::to_string ((int) c.fs) + " Hz, " + std::to_string (c.canaux) + " canal(aux)";

        ASSERT_TRUE (m.valide) << nom;
        const double ecart = m.sonieIntegree - ref.integree;
        pireEcart = std::max (pireEcart, std::abs (ecart));
        EXPECT_NEAR (m.sonieIntegree, ref.integree, 0.1) << nom;

        // Crête : au moins l'échantillon le plus fort. Au plus : Catmull-Rom pèse au milieu
        // (-1, 9, 9, -1)/16, donc au pire 1,25 fois le plus fort échantillon (+1,94 dB) ; après
        // conversion, les échantillons sont ceux du signal à bande limitée, sous sa vraie crête.
        // Sur un sinus, l'interpolation reste près de la vraie crête (0,18 dB de trop à 15 kHz).
        const bool converti = c.fs != 48000.0 && c.fs != 96000.0 && c.fs != 44101.0;
        EXPECT_GT (m.crete, ref.crete - 0.1) << nom;
        EXPECT_LT (m.crete, (converti ? ref.creteVraie : ref.crete) + 20.0 * std::log10 (1.25) + 0.01) << nom;
        if (std::string (c.nom).rfind ("sinus", 0) == 0)
        {
            EXPECT_LT (m.crete, ref.creteVraie + 0.25) << nom;
        }

        if (! std::isnan (m.plageSonie))
        {
            pirePlage = std::max (pirePlage, std::abs (m.plageSonie - ref.plage));
            EXPECT_NEAR (m.plageSonie, ref.plage, 0.5) << nom;
        }

        std::printf ("%-34s %6.0f Hz %d c. : I %8.3f / %8.3f (écart %+.4f LU), crête %7.3f / %7.3f (vraie %7.3f), LRA %6.2f / %6.2f\n",
                     c.nom, c.fs, c.canaux, m.sonieIntegree, ref.integree, ecart, m.crete, ref.crete, ref.creteVraie,
                     m.plageSonie, ref.plage);
    }
    std::printf ("Plus grand écart de sonie intégrée à libebur128 : %.4f LU ; de plage : %.3f LU\n", pireEcart, pirePlage);
}
