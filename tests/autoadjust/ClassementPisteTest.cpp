#include "autoadjust/ClassementPiste.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brevald::autoreglage;

namespace
{
    // Capture dont les blocs successifs de `bloc` échantillons prennent tour à tour les
    // amplitudes données (valeurs constantes : le niveau d'une trame alignée est exact).
    juce::AudioBuffer<float> blocsAlternes (int canaux, int longueur, int bloc, std::vector<float> amplitudes)
    {
        juce::AudioBuffer<float> b (canaux, longueur);
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < longueur; ++i)
                b.setSample (c, i, amplitudes[static_cast<size_t> ((i / bloc) % static_cast<int> (amplitudes.size()))]);
        return b;
    }

    float amplitudeDb (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }

    MesuresSonie mesuresAvecBandes (std::array<double, 6> bandes)
    {
        MesuresSonie m;
        m.valide = true;
        m.sonieIntegree = -18.0;
        m.spectreValide = true;
        m.bandes = bandes;
        return m;
    }

    // Bandes d'une voix typique : pas de grave, médium en tête, présence à -12.
    const std::array<double, 6> bandesVoix { -40.0, -25.0, -6.0, -2.0, -12.0, -24.0 };
    // Bandes d'un mix : tout le spectre est là.
    const std::array<double, 6> bandesBus { -10.0, -8.0, -9.0, -6.0, -12.0, -20.0 };
}

// --- Par le nom -------------------------------------------------------------------------------

TEST (ClassementPiste, LeNomDecideAvantLeSon)
{
    // Une capture silencieuse ne mesure rien : au son, tout serait un instrument. Les noms qui
    // mènent ailleurs prouvent donc que c'est le nom qui a décidé.
    const juce::AudioBuffer<float> silence = blocsAlternes (2, 3 * 48000, 1, { 0.0f });

    struct Cas { const char* nom; CategoriePiste attendu; bool parNom; };
    const Cas cas[] = {
        { "Lead Vox",      CategoriePiste::Voix,       true },
        { "Backing Vox",   CategoriePiste::Voix,       true },
        { "Vocal Mix",     CategoriePiste::Voix,       true },   // mots de mix pas consultés
        { "Master",        CategoriePiste::BusMix,     true },
        { "Drum Mix",      CategoriePiste::BusMix,     true },   // classe 10, puis « mix »
        { "MIX",           CategoriePiste::BusMix,     true },   // mots de mix sans casse
        { "Mastr",         CategoriePiste::BusMix,     true },   // classe 8 (« str »), puis « mastr »
        { "Piano 2Bus",    CategoriePiste::BusMix,     true },   // « bus » pour le classeur
        { "Keys 2-bus",    CategoriePiste::BusMix,     true },
        { "ST OUT",        CategoriePiste::BusMix,     true },
        { "Remix Synth",   CategoriePiste::BusMix,     true },   // sous-chaîne, sans frontière
        { "Kick",          CategoriePiste::Instrument, true },
        { "Bass",          CategoriePiste::Instrument, true },
        { "Strings",       CategoriePiste::Instrument, true },
        // le nom est rogné avant le classeur : sinon ni « sn » ni « out » ne seraient en tête
        { "  SN2 \t",      CategoriePiste::Instrument, true },
        { " Out 1 ",       CategoriePiste::BusMix,     true },
        { " \nLead Vox\n", CategoriePiste::Voix,       true },
        // rien dans le nom : le son décide
        { "",              CategoriePiste::Instrument, false },
        { "   ",           CategoriePiste::Instrument, false },
        { "Audio 1",       CategoriePiste::Instrument, false },
        { "Tom 1",         CategoriePiste::Instrument, false },
    };

    for (const auto& c : cas)
    {
        bool parNom = ! c.parNom;
        EXPECT_EQ (classerPiste (juce::String::fromUTF8 (c.nom), silence, 48000.0, parNom), c.attendu) << "'" << c.nom << "'";
        EXPECT_EQ (parNom, c.parNom) << "'" << c.nom << "'";
    }
}

TEST (ClassementPiste, CaptureSansCanalEstUnInstrumentAuSon)
{
    const juce::AudioBuffer<float> vide;
    bool parNom = true;
    EXPECT_EQ (classerPiste ("Audio 1", vide, 48000.0, parNom), CategoriePiste::Instrument);
    EXPECT_FALSE (parNom);

    parNom = false;
    EXPECT_EQ (classerPiste ("Lead Vox", vide, 48000.0, parNom), CategoriePiste::Voix);
    EXPECT_TRUE (parNom);
}

// --- Au son : tests sur les mesures -----------------------------------------------------------

TEST (ClassementPiste, TestDuBusStrictSurChaqueBande)
{
    EXPECT_TRUE (busAuSpectre (mesuresAvecBandes (bandesBus)));

    // Chaque bande consultée, posée exactement sur son seuil, fait échouer le test.
    const double seuils[] = { -16.0, -14.0, 0.0, -20.0, -26.0, -32.0 };
    for (int i : { 0, 1, 3, 4, 5 })
    {
        auto b = bandesBus;
        b[static_cast<size_t> (i)] = seuils[i];
        EXPECT_FALSE (busAuSpectre (mesuresAvecBandes (b))) << "bande " << i << " au seuil";
        b[static_cast<size_t> (i)] = seuils[i] + 0.01;
        EXPECT_TRUE (busAuSpectre (mesuresAvecBandes (b))) << "bande " << i << " au-dessus";
    }

    // b2 n'est pas consultée.
    auto b = bandesBus;
    b[2] = -40.0;
    EXPECT_TRUE (busAuSpectre (mesuresAvecBandes (b)));
}

TEST (ClassementPiste, SpectreDeVoix)
{
    struct Cas { const char* quoi; std::array<double, 6> bandes; bool attendu; };
    const Cas cas[] = {
        { "voix typique",                 bandesVoix,                                  true },
        { "b0 au seuil -20 (strict)",     { -20.0,  -25.0,  -6.0, -2.0, -12.0, -24.0 }, false },
        { "b0 juste sous -20",            { -20.01, -25.0,  -6.0, -2.0, -12.0, -24.0 }, true },
        { "b1 au seuil -10 (strict)",     { -40.0,  -10.0,  -6.0, -2.0, -12.0, -24.0 }, false },
        { "b1 juste sous -10",            { -40.0,  -10.01, -6.0, -2.0, -12.0, -24.0 }, true },
        // médium exactement 1 dB sous la plus forte des autres : passe (≥)
        { "médium à 1 dB sous b4",        { -40.0,  -25.0,  -6.0, -4.0, -3.0,  -24.0 }, true },
        { "médium à 1,01 dB sous b4",     { -40.0,  -25.0,  -6.0, -4.01, -3.0, -24.0 }, false },
        { "b2 porte le médium",           { -40.0,  -25.0,  -2.0, -9.0, -12.0, -24.0 }, true },
        { "b5 domine",                    { -40.0,  -25.0,  -9.0, -9.0, -12.0, -3.0 },  false },
        // présence ou air : b5 > -26 ou b4 > -14, strictement
        { "ni air ni présence aux seuils", { -40.0, -25.0,  -1.0, -1.0, -14.0, -26.0 }, false },
        { "air seul",                     { -40.0,  -25.0,  -1.0, -1.0, -30.0, -25.99 }, true },
        { "présence seule",               { -40.0,  -25.0,  -1.0, -1.0, -13.99, -40.0 }, true },
    };
    for (const auto& c : cas)
        EXPECT_EQ (voixAuSpectre (mesuresAvecBandes (c.bandes)), c.attendu) << c.quoi;
}

TEST (ClassementPiste, ImageStereoDeVoix)
{
    struct Cas { bool stereo; double cote; bool attendu; };
    const Cas cas[] = {
        { false, -std::numeric_limits<double>::infinity(), true },
        { false, 0.0,    true },    // mono, ou canaux identiques : le côté n'est pas lu
        { true,  -12.0,  false },   // strict
        { true,  -12.01, true },
        { true,  -3.0,   false },
        { true,  std::numeric_limits<double>::quiet_NaN(), false },
    };
    for (const auto& c : cas)
    {
        MesuresSonie m = mesuresAvecBandes (bandesVoix);
        m.stereo = c.stereo;
        m.coteSurMilieu = c.cote;
        EXPECT_EQ (voixAuCentre (m), c.attendu) << c.stereo << " " << c.cote;
    }
}

// --- Au son : mouvement des trames ------------------------------------------------------------

TEST (ClassementPiste, MouvementEstLEcartTypeDesTrames)
{
    // Trames alternées à 0 et -d dB : écart type d/2 exactement (écart type de population).
    constexpr int F = 960; // 20 ms à 48 kHz
    for (double d : { 7.8, 8.0, 8.2, 20.0 })
    {
        const auto capture = blocsAlternes (1, 150 * F, F, { 1.0f, amplitudeDb (-d) });
        EXPECT_NEAR (mouvementTrames (capture, 48000.0), d / 2.0, 1e-5) << d;
    }

    // Niveau constant : aucun mouvement.
    EXPECT_NEAR (mouvementTrames (blocsAlternes (2, 100 * F, F, { 0.3f }), 48000.0), 0.0, 1e-6);
}

TEST (ClassementPiste, LongueurDesTramesSuitLeDebit)
{
    // Blocs de la longueur attendue : écart type plein. Une autre longueur mêlerait les blocs.
    struct Cas { double debit; int F; };
    const Cas cas[] = {
        { 48000.0, 960 }, { 44100.0, 882 }, { 96000.0, 1920 }, { 22050.0, 441 },
        { 1000.0, 20 }, { 1030.0, 21 }, { 1020.0, 20 }, { 800.0, 16 }, { 100.0, 16 },   // jamais moins de 16
        { 0.0, 960 }, { -5.0, 960 }, { std::numeric_limits<double>::quiet_NaN(), 960 },  // repli sur 48 kHz
    };
    for (const auto& c : cas)
    {
        const auto capture = blocsAlternes (1, 40 * c.F, c.F, { 1.0f, amplitudeDb (-10.0) });
        EXPECT_NEAR (mouvementTrames (capture, c.debit), 5.0, 1e-5) << c.debit;
    }
}

TEST (ClassementPiste, TramesGardeesEtTramesEntieres)
{
    constexpr int F = 960;

    // Trames à -39,99 dB de la plus forte : gardées ; à -40,01 dB : écartées, il ne reste
    // que des trames égales.
    EXPECT_NEAR (mouvementTrames (blocsAlternes (1, 100 * F, F, { 1.0f, amplitudeDb (-39.99) }), 48000.0), 39.99 / 2.0, 1e-4);
    EXPECT_NEAR (mouvementTrames (blocsAlternes (1, 100 * F, F, { 1.0f, amplitudeDb (-40.01) }), 48000.0), 0.0, 1e-9);

    // Une seule trame sonore au milieu du silence : moins de deux trames gardées, σ = 0.
    auto uneTrame = blocsAlternes (1, 50 * F, F, { 0.0f });
    for (int i = 0; i < F; ++i)
        uneTrame.setSample (0, 10 * F + i, 0.5f);
    EXPECT_EQ (mouvementTrames (uneTrame, 48000.0), 0.0);

    // La fin incomplète ne compte pas : deux trames égales puis F - 1 échantillons très faibles.
    auto finPartielle = blocsAlternes (1, 3 * F - 1, 2 * F, { 0.5f, amplitudeDb (-30.0) });
    EXPECT_EQ (mouvementTrames (finPartielle, 48000.0), 0.0);

    // Moins d'une trame : rien.
    EXPECT_EQ (mouvementTrames (blocsAlternes (1, F - 1, 10, { 1.0f, 0.01f }), 48000.0), 0.0);
    EXPECT_EQ (mouvementTrames (juce::AudioBuffer<float>(), 48000.0), 0.0);
}

TEST (ClassementPiste, MouvementSurTousLesCanaux)
{
    // Le canal 0 est constant, le canal 2 bouge : l'énergie de chaque trame somme tous les canaux.
    constexpr int F = 960;
    juce::AudioBuffer<float> capture (3, 60 * F);
    capture.clear();
    for (int i = 0; i < capture.getNumSamples(); ++i)
    {
        capture.setSample (0, i, 0.01f);
        capture.setSample (2, i, (i / F) % 2 == 0 ? 1.0f : 0.1f);
    }
    EXPECT_GT (mouvementTrames (capture, 48000.0), 4.0);
}

// --- Au son : décision ------------------------------------------------------------------------

TEST (ClassementPiste, DecisionAuSon)
{
    constexpr int F = 960;
    const auto bouge = blocsAlternes (1, 150 * F, F, { 1.0f, amplitudeDb (-8.2) });   // σ = 4,1
    const auto bougePeu = blocsAlternes (1, 150 * F, F, { 1.0f, amplitudeDb (-7.8) }); // σ = 3,9
    const auto court = blocsAlternes (1, 2 * F - 1, F / 2, { 1.0f, amplitudeDb (-30.0) });

    auto voix = mesuresAvecBandes (bandesVoix);
    auto stereoLarge = voix;
    stereoLarge.stereo = true;
    stereoLarge.coteSurMilieu = -6.0;
    auto invalide = voix;
    invalide.valide = false;
    auto sansSpectre = voix;
    sansSpectre.spectreValide = false;
    auto spectreAutre = mesuresAvecBandes ({ -40.0, -3.0, -9.0, -9.0, -12.0, -24.0 });

    struct Cas { const char* quoi; MesuresSonie m; const juce::AudioBuffer<float>* capture; CategoriePiste attendu; };
    const Cas cas[] = {
        { "les trois conditions",          voix,        &bouge,    CategoriePiste::Voix },
        { "mouvement insuffisant",         voix,        &bougePeu, CategoriePiste::Instrument },
        { "moins de deux trames",          voix,        &court,    CategoriePiste::Instrument },
        { "image trop large",              stereoLarge, &bouge,    CategoriePiste::Instrument },
        { "spectre d'instrument",          spectreAutre, &bouge,   CategoriePiste::Instrument },
        { "mesure invalide",               invalide,    &bouge,    CategoriePiste::Instrument },
        { "spectre vide",                  sansSpectre, &bouge,    CategoriePiste::Instrument },
        { "spectre de bus",                mesuresAvecBandes (bandesBus), &bouge,    CategoriePiste::BusMix },
        { "spectre de bus, sans mouvement", mesuresAvecBandes (bandesBus), &bougePeu, CategoriePiste::BusMix },
    };
    for (const auto& c : cas)
        EXPECT_EQ (classerAuSon (c.m, *c.capture, 48000.0), c.attendu) << c.quoi;
}

// --- Au son, de bout en bout : captures synthétiques mesurées par l'analyseur ---------------

namespace
{
    struct Partiel { double frequence; double amplitude; };

    // Somme de sinus, modulée par une enveloppe en créneaux de 100 ms (plein, puis `creux` dB) :
    // des phrases qui bougent de creux/2 dB d'écart type. Canal 1 = facteurDroite × canal 0.
    juce::AudioBuffer<float> capture (double debit, std::vector<Partiel> partiels, double creux,
                                      int canaux = 1, float facteurDroite = 1.0f)
    {
        const int longueur = static_cast<int> (3.0 * debit);
        const int segment = static_cast<int> (0.1 * debit);
        const float bas = amplitudeDb (-creux);
        juce::AudioBuffer<float> b (canaux, longueur);
        for (int i = 0; i < longueur; ++i)
        {
            double x = 0.0;
            for (const auto& p : partiels)
                x += p.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * p.frequence * i / debit);
            const float v = static_cast<float> (x) * ((i / segment) % 2 == 0 ? 1.0f : bas);
            b.setSample (0, i, v);
            if (canaux > 1)
                b.setSample (1, i, v * facteurDroite);
        }
        return b;
    }

    // Médium en tête, un peu de présence à 3 kHz, rien sous 150 Hz.
    const std::vector<Partiel> partielsVoix { { 300.0, 0.2 }, { 800.0, 0.2 }, { 1500.0, 0.2 }, { 3000.0, 0.1 } };
    // Tout le spectre, de 40 Hz à 10 kHz.
    const std::vector<Partiel> partielsMix { { 40.0, 0.1 }, { 100.0, 0.1 }, { 250.0, 0.1 }, { 1000.0, 0.1 },
                                             { 4000.0, 0.1 }, { 10000.0, 0.1 } };
    // Basse : fondamentale à 80 Hz et harmoniques.
    const std::vector<Partiel> partielsBasse { { 80.0, 0.4 }, { 160.0, 0.2 }, { 240.0, 0.1 } };
}

TEST (ClassementPiste, ReconnaissanceAuSonSurCapturesSynthetiques)
{
    struct Cas { const char* quoi; juce::AudioBuffer<float> son; double debit; CategoriePiste attendu; };
    const Cas cas[] = {
        { "voix mono 48 kHz",         capture (48000.0, partielsVoix, 12.0),          48000.0, CategoriePiste::Voix },
        { "voix mono 44,1 kHz",       capture (44100.0, partielsVoix, 12.0),          44100.0, CategoriePiste::Voix },
        { "voix mono 96 kHz",         capture (96000.0, partielsVoix, 12.0),          96000.0, CategoriePiste::Voix },
        { "voix, canaux identiques",  capture (48000.0, partielsVoix, 12.0, 2, 1.0f), 48000.0, CategoriePiste::Voix },
        { "voix immobile",            capture (48000.0, partielsVoix, 0.0),           48000.0, CategoriePiste::Instrument },
        // droite = -0,2 × gauche : le côté dépasse le milieu
        { "voix trop large",          capture (48000.0, partielsVoix, 12.0, 2, -0.2f), 48000.0, CategoriePiste::Instrument },
        { "basse qui bouge",          capture (48000.0, partielsBasse, 12.0),         48000.0, CategoriePiste::Instrument },
        { "mix",                      capture (48000.0, partielsMix, 0.0, 2, 1.0f),   48000.0, CategoriePiste::BusMix },
        { "mix qui bouge comme une voix", capture (48000.0, partielsMix, 12.0),       48000.0, CategoriePiste::BusMix },
        { "silence",                  capture (48000.0, {}, 0.0),                     48000.0, CategoriePiste::Instrument },
    };
    for (const auto& c : cas)
    {
        bool parNom = true;
        EXPECT_EQ (classerPiste ("Audio 1", c.son, c.debit, parNom), c.attendu) << c.quoi;
        EXPECT_FALSE (parNom) << c.quoi;
    }
}
