#include "autoadjust/AnalysePiste.h"
#include "commun/Allegement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brevald::autoreglage;

namespace
{
    // Les textes attendus sont écrits à la main, en UTF-8.
    juce::String utf8 (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); }

    constexpr double pi = 3.14159265358979323846;

    // Courbe statique recopiée des formules du moteur : genou de 10 dB, pente 1 - 1/ratio au-delà.
    double reductionStatique (double depassement, double ratio)
    {
        const double pente = 1.0 - 1.0 / ratio;
        if (depassement <= -5.0)
            return 0.0;
        if (depassement >= 5.0)
            return pente * depassement;
        return pente * (depassement + 5.0) * (depassement + 5.0) / 20.0;
    }

    // Sinus d'amplitude crête donnée en dB : le détecteur du moteur le lit à ce niveau, donc la
    // réduction établie est la courbe statique du dépassement.
    juce::AudioBuffer<float> sinus (double amplitudeDb, int canaux = 2, double secondes = 3.0,
                                    double debit = 48000.0, double frequence = 1000.0)
    {
        const int n = (int) std::lround (secondes * debit);
        const double a = std::pow (10.0, amplitudeDb / 20.0);
        juce::AudioBuffer<float> b (canaux, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < canaux; ++c)
                b.setSample (c, i, (float) (a * std::sin (2.0 * pi * frequence * i / debit)));
        return b;
    }

    juce::AudioBuffer<float> constante (int canaux, int n, float valeur)
    {
        juce::AudioBuffer<float> b (canaux, n);
        for (int c = 0; c < canaux; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), valeur, n);
        return b;
    }

    struct Partiel { double frequence; double amplitude; };

    // Somme de sinus en phrases de 100 ms : pleines, puis `creux` dB plus bas.
    juce::AudioBuffer<float> phrases (const std::vector<Partiel>& partiels, double creux, int canaux,
                                      double secondes = 3.0, double debit = 48000.0)
    {
        const int n = (int) (secondes * debit);
        const int segment = (int) (0.1 * debit);
        const double bas = std::pow (10.0, -creux / 20.0);
        juce::AudioBuffer<float> b (canaux, n);
        for (int i = 0; i < n; ++i)
        {
            double x = 0.0;
            for (const auto& p : partiels)
                x += p.amplitude * std::sin (2.0 * pi * p.frequence * i / debit);
            x *= (i / segment) % 2 == 0 ? 1.0 : bas;
            for (int c = 0; c < canaux; ++c)
                b.setSample (c, i, (float) x);
        }
        return b;
    }

    // Grosse caisse : un 55 Hz qui retombe en 60 ms, deux coups par seconde.
    juce::AudioBuffer<float> coups (int canaux, double secondes = 3.0, double debit = 48000.0)
    {
        const int n = (int) (secondes * debit);
        const int periode = (int) (0.5 * debit);
        juce::AudioBuffer<float> b (canaux, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = (i % periode) / debit;
            const double x = 0.8 * std::exp (-t / 0.06) * std::sin (2.0 * pi * 55.0 * t);
            for (int c = 0; c < canaux; ++c)
                b.setSample (c, i, (float) x);
        }
        return b;
    }

    const std::vector<Partiel> partielsVoix { { 300.0, 0.2 }, { 800.0, 0.2 }, { 1500.0, 0.2 }, { 3000.0, 0.1 } };
    const std::vector<Partiel> partielsMix { { 40.0, 0.1 }, { 100.0, 0.1 }, { 250.0, 0.1 }, { 1000.0, 0.1 },
                                             { 4000.0, 0.1 }, { 10000.0, 0.1 } };
    const std::vector<Partiel> partielsBasse { { 80.0, 0.4 }, { 160.0, 0.2 }, { 240.0, 0.1 } };

    float valeur (const Resultat& r, const char* id)
    {
        for (const auto& [cle, v] : r.valeurs)
            if (cle == id)
                return v;
        ADD_FAILURE() << "pas de valeur pour " << id;
        return std::nanf ("");
    }

    const char* const rienEntendu = "je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, "
                                    "puis clique sur Auto";
}

// --- Texte en décibels ------------------------------------------------------------------------

TEST (AnalysePiste, TexteDecibels)
{
    struct Cas { double x; bool plus; const char* attendu; };
    const Cas cas[] = {
        { -18.5, false, "\xe2\x88\x92" "18,5 dB" },
        { -40.0, false, "\xe2\x88\x92" "40 dB" },
        { -0.2,  false, "0 dB" },
        { 1.26,  true,  "+1,5 dB" },
        { 0.0,   true,  "0 dB" },
        { 30.0,  true,  "+30 dB" },
        { 4.0,   false, "4 dB" },         // positif sans plus demandé : pas de signe
        { -0.2,  true,  "0 dB" },
        // Demis : loin de zéro, dans les deux sens.
        { -18.25, false, "\xe2\x88\x92" "18,5 dB" },
        { -18.24, false, "\xe2\x88\x92" "18 dB" },
        { 0.25,  true,  "+0,5 dB" },
        { -0.25, false, "\xe2\x88\x92" "0,5 dB" },
        { 0.75,  true,  "+1 dB" },
        { -0.75, false, "\xe2\x88\x92" "1 dB" },
        { 29.74, true,  "+29,5 dB" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (texteDecibels (c.x, c.plus), utf8 (c.attendu)) << c.x << (c.plus ? " avec plus" : "");
}

// --- Fenêtres de la simulation ----------------------------------------------------------------

TEST (AnalysePiste, FenetresDeLaSimulation)
{
    struct Cas
    {
        const char* quoi;
        double debit; int canaux; int n;
        int W; size_t fenetres; int blocsPremiere; std::int64_t echantillonsPremiere; int actives;
    };
    const Cas cas[] = {
        // 0,2 s : une seule fenêtre aux deux tiers, assez pour compter.
        { "0,2 s stéréo",        48000.0, 2, 9600,   14400, 1,  150, 19200, 1 },
        // 6 s : 20 fenêtres pleines et une 21e vide.
        { "6 s stéréo",          48000.0, 2, 288000, 14400, 21, 225, 28800, 20 },
        // W = 13230 n'est pas un multiple de 64 : le bloc 206 déborde mais compte en entier dans la première.
        { "6 s mono à 44,1 kHz", 44100.0, 1, 264600, 13230, 21, 207, 13248, 20 },
        // Un tiers de fenêtre tout juste compte ; un échantillon de moins, non.
        { "un tiers tout juste", 48000.0, 1, 4800,   14400, 1,  75,  4800,  1 },
        { "moins d'un tiers",    48000.0, 1, 4799,   14400, 1,  75,  4799,  0 },
    };
    const auto reglages = reglagesSimulation (3.0f);

    for (const auto& c : cas)
    {
        const auto capture = constante (c.canaux, c.n, 0.5f);
        EXPECT_EQ (tailleFenetre (c.debit), c.W) << c.quoi;

        const auto fenetres = simulerFenetres (capture, c.debit, reglages);
        ASSERT_EQ (fenetres.size(), c.fenetres) << c.quoi;
        EXPECT_EQ (fenetres.front().blocs, c.blocsPremiere) << c.quoi;
        EXPECT_EQ (fenetres.front().echantillons, c.echantillonsPremiere) << c.quoi;

        int blocs = 0;
        std::int64_t echantillons = 0;
        for (const auto& f : fenetres)
        {
            blocs += f.blocs;
            echantillons += f.echantillons;
            // 0,5² par échantillon et par canal : l'énergie est celle de l'entrée, pas de la sortie.
            EXPECT_DOUBLE_EQ (f.energie, 0.25 * (double) f.echantillons) << c.quoi;
        }
        EXPECT_EQ (blocs, (c.n + 63) / 64) << c.quoi;
        EXPECT_EQ (echantillons, (std::int64_t) c.n * c.canaux) << c.quoi;

        if (c.fenetres == 21)
        {
            EXPECT_EQ (fenetres.back().blocs, 0) << c.quoi;
            EXPECT_EQ (fenetres.back().echantillons, 0) << c.quoi;
        }

        EXPECT_EQ (simulerCompresseur (capture, c.debit, reglages).fenetresActives, c.actives) << c.quoi;
    }
}

TEST (AnalysePiste, RienASimuler)
{
    const auto reglages = reglagesSimulation (3.0f);
    const juce::AudioBuffer<float> vide (2, 0);
    const auto son = sinus (-12.0, 1, 1.0);

    EXPECT_TRUE (simulerFenetres (vide, 48000.0, reglages).empty());
    EXPECT_TRUE (simulerFenetres (son, 0.0, reglages).empty());
    EXPECT_TRUE (simulerFenetres (son, -48000.0, reglages).empty());

    // Sans canal, rien n'est lu : une fenêtre muette, jamais active.
    const juce::AudioBuffer<float> sansCanal (0, 9600);
    const auto fenetres = simulerFenetres (sansCanal, 48000.0, reglages);
    ASSERT_EQ (fenetres.size(), 1u);
    EXPECT_EQ (fenetres[0].energie, 0.0);
    EXPECT_EQ (simulerCompresseur (sansCanal, 48000.0, reglages).fenetresActives, 0);
}

TEST (AnalysePiste, BilanDesFenetresActives)
{
    // W = 300, un canal : une fenêtre pleine a 300 échantillons.
    auto fenetre = [] (double niveauDb, double crete, double somme, int blocs, std::int64_t echantillons = 300)
    {
        StatsFenetre f;
        f.reductionMax = crete;
        f.reductionSomme = somme;
        f.blocs = blocs;
        f.echantillons = echantillons;
        f.energie = std::pow (10.0, niveauDb / 10.0) * (double) echantillons;
        return f;
    };

    struct Cas { const char* quoi; std::vector<StatsFenetre> fenetres; double crete; double moyenne; int actives; };
    const Cas cas[] = {
        { "à 30 dB de la plus forte, pas au-delà",
          { fenetre (-10.0, 6.0, 10.0, 4), fenetre (-39.9, 2.0, 20.0, 6), fenetre (-40.1, 100.0, 500.0, 5) },
          4.0, 3.0, 2 },
        { "-60 dB au moins",
          { fenetre (-59.9, 3.0, 6.0, 3), fenetre (-60.1, 100.0, 500.0, 5) }, 3.0, 2.0, 1 },
        { "un tiers de fenêtre compte, moins non",
          { fenetre (-20.0, 5.0, 8.0, 2, 100), fenetre (-3.0, 100.0, 500.0, 2, 99) }, 5.0, 4.0, 1 },
        { "un seul bloc : la somme divisée par 1",
          { fenetre (-20.0, 5.0, 5.0, 1), fenetre (-20.0, 5.0, 0.0, 0, 0) }, 5.0, 5.0, 1 },
        { "aucune fenêtre active",
          { fenetre (-70.0, 9.0, 9.0, 3), fenetre (-20.0, 9.0, 9.0, 3, 0) }, 0.0, 0.0, 0 },
        { "aucune fenêtre", {}, 0.0, 0.0, 0 },
    };
    for (const auto& c : cas)
    {
        const auto bilan = bilanFenetres (c.fenetres, 1, 300);
        EXPECT_EQ (bilan.fenetresActives, c.actives) << c.quoi;
        EXPECT_DOUBLE_EQ (bilan.reductionCreteMoyenne, c.crete) << c.quoi;
        EXPECT_DOUBLE_EQ (bilan.reductionMoyenne, c.moyenne) << c.quoi;
    }

    // En stéréo, le tiers se compte en échantillons × canaux.
    const std::vector<StatsFenetre> stereo { fenetre (-20.0, 5.0, 8.0, 2, 199) };
    EXPECT_EQ (bilanFenetres (stereo, 2, 300).fenetresActives, 0);
}

TEST (AnalysePiste, SimulationSurUnSinusSuitLaCourbeStatique)
{
    // La réduction établie sur un sinus régulier est la courbe statique de son dépassement : c'est
    // ce qui permet de calculer à la main le seuil que la recherche doit trouver.
    struct Cas { double amplitudeDb; float seuil; float ratio; };
    const Cas cas[] = { { -12.0, -18.0f, 3.0f }, { -12.0, -40.0f, 3.0f }, { -9.0, -13.0f, 2.0f },
                        { -20.0, -24.5f, 3.0f }, { -38.0, -40.0f, 3.0f }, { -12.0, 0.0f, 3.0f } };
    const auto son = sinus (0.0, 2);

    for (const auto& c : cas)
    {
        auto capture = son;
        capture.applyGain ((float) std::pow (10.0, c.amplitudeDb / 20.0));
        auto reglages = reglagesSimulation (c.ratio);
        reglages.seuil = c.seuil;

        const auto bilan = simulerCompresseur (capture, 48000.0, reglages);
        const double attendu = reductionStatique (c.amplitudeDb - c.seuil, c.ratio);
        EXPECT_EQ (bilan.fenetresActives, 10);
        EXPECT_NEAR (bilan.reductionCreteMoyenne, attendu, 0.1) << c.amplitudeDb << " / " << c.seuil;
        EXPECT_NEAR (bilan.reductionMoyenne, attendu, 0.1) << c.amplitudeDb << " / " << c.seuil;
    }
}

// --- Recherche du seuil -----------------------------------------------------------------------

TEST (AnalysePiste, BissectionEnDouzePasArrondieAuDemi)
{
    struct Cas { const char* quoi; double cible; std::function<double (double)> reduction; double attendu; };
    auto marche = [] (double bord) { return [bord] (double s) { return s < bord ? 10.0 : 0.0; }; };
    auto courbe = [] (double niveau, double ratio)
    { return [niveau, ratio] (double s) { return reductionStatique (niveau - s, ratio); }; };

    const Cas cas[] = {
        { "voix à -12 dB : 6 dB de dépassement",   4.0, courbe (-12.0, 3.0), -18.0 },
        { "bus à -9 dB : dans le genou, -12,94",   2.0, courbe (-9.0, 2.0),  -13.0 },
        { "bord à -20,3 : vers le demi du dessous", 4.0, marche (-20.3),      -20.5 },
        { "bord à -20,2 : vers l'entier",           4.0, marche (-20.2),      -20.0 },
        { "bord à -0,2 : arrondi à 0",              4.0, marche (-0.2),       0.0 },
        { "bord à -39,8 : arrondi à -40",           4.0, marche (-39.8),      -40.0 },
    };
    for (const auto& c : cas)
    {
        std::vector<double> essais;
        const double s = chercherSeuil (c.cible, c.reduction (-40.0), c.reduction (0.0), [&] (double seuil)
        {
            essais.push_back (seuil);
            return c.reduction (seuil);
        });
        EXPECT_EQ (s, c.attendu) << c.quoi;
        ASSERT_EQ (essais.size(), 12u) << c.quoi;
        EXPECT_EQ (essais[0], -20.0) << c.quoi;
        for (const auto e : essais)
        {
            EXPECT_GT (e, -40.0) << c.quoi;
            EXPECT_LT (e, 0.0) << c.quoi;
        }
    }
}

TEST (AnalysePiste, LesBoutsDecidentSansBissection)
{
    struct Cas { const char* quoi; double cible, bas, haut, attendu; };
    const Cas cas[] = {
        { "cible au-dessus de -40",       4.0, 1.6, 0.0, -40.0 },
        { "cible égale à -40 : trop bas", 4.0, 4.0, 0.0, -40.0 },
        { "atteinte dès 0 dB",            4.0, 20.0, 5.3, 0.0 },
        { "atteinte tout juste à 0 dB",   4.0, 20.0, 4.0, 0.0 },
    };
    for (const auto& c : cas)
    {
        int appels = 0;
        const double s = chercherSeuil (c.cible, c.bas, c.haut, [&] (double) { ++appels; return 0.0; });
        EXPECT_EQ (s, c.attendu) << c.quoi;
        EXPECT_EQ (appels, 0) << c.quoi;
    }
}

TEST (AnalysePiste, ReductionPourSeuilGardeSesBouts)
{
    // -12 dB crête, voix : 28 dB au-dessus de -40 (18,7 dB de réduction), rien à 0 dB.
    const auto capture = sinus (-12.0, 2, 1.0);
    RechercheSeuil recherche (capture, 48000.0, reglagesSimulation (3.0f));

    EXPECT_NEAR (recherche.reductionBas(), reductionStatique (28.0, 3.0), 0.1);
    EXPECT_EQ (recherche.reductionHaut(), 0.0);
    EXPECT_EQ (recherche.reductionPourSeuil (-40.0), recherche.reductionBas());
    EXPECT_EQ (recherche.reductionPourSeuil (-55.0), recherche.reductionBas());
    EXPECT_EQ (recherche.reductionPourSeuil (0.0), recherche.reductionHaut());
    EXPECT_EQ (recherche.reductionPourSeuil (3.0), recherche.reductionHaut());
    EXPECT_NEAR (recherche.reductionPourSeuil (-18.0), 4.0, 0.1);
}

// --- analyserPiste de bout en bout ------------------------------------------------------------

namespace
{
    // Toute recherche aboutie laisse la passe finale à l'effet de l'arrondi au demi-dB près : la
    // réduction bouge au plus de (1 - 1/ratio) dB par dB de seuil.
    void verifierCible (const Resultat& r, const juce::AudioBuffer<float>& capture, double debit,
                        double cible, float ratio, const char* quoi)
    {
        const float s = valeur (r, "seuil");
        if (s <= -40.0f || s >= 0.0f)
            return;

        auto reglages = reglagesSimulation (ratio);
        reglages.seuil = s;
        const auto P = simulerCompresseur (capture, debit, reglages).reductionCreteMoyenne;
        EXPECT_NEAR (P, cible, 0.26 * (1.0 - 1.0 / ratio) + 0.01) << quoi;
        // Le rapport donne la crête de cette passe finale.
        EXPECT_TRUE (r.message.contains (juce::String::fromUTF8 ("\xe2\x86\x92 ~") + juce::String (std::llround (P)) + " dB"))
            << quoi << " : " << r.message;
    }
}

TEST (AnalysePiste, SeuilEtRapportSurDesSinusAuNomConnu)
{
    // Seuils et réductions calculés à la main avec la courbe statique (ci-dessus vérifiée sur le moteur).
    struct Cas
    {
        const char* nom; double amplitudeDb;
        float seuil; float ratio; float gain; const char* rapport;
    };
    const Cas cas[] = {
        // 6 dB au-dessus de -18 à 3:1 : 4 dB.
        { "Lead Vox", -12.0, -18.0f, 3.0f, 4.0f,
          "Voix : Threshold \xe2\x88\x92" "18 dB, 3:1 \xe2\x86\x92 ~4 dB sur les phrases, Gain +4 dB" },
        // Genou à 2:1 : (d + 5)² / 40 = 2 pour d = 3,94, donc -12,94 arrondi à -13 (2,03 dB).
        { "Master", -9.0, -13.0f, 2.0f, 2.0f,
          "Bus / mix : Threshold \xe2\x88\x92" "13 dB, 2:1 \xe2\x86\x92 ~2 dB de colle, Gain +2 dB" },
        // Genou à 3:1 : (d + 5)² / 30 = 3 pour d = 4,49, donc -24,49 arrondi à -24,5.
        { "Kick", -20.0, -24.5f, 3.0f, 3.0f,
          "Instrument : Threshold \xe2\x88\x92" "24,5 dB, 3:1 \xe2\x86\x92 ~3 dB sur les coups, Gain +3 dB" },
        { "Bass", -20.0, -24.5f, 3.0f, 3.0f,
          "Instrument : Threshold \xe2\x88\x92" "24,5 dB, 3:1 \xe2\x86\x92 ~3 dB sur les notes, Gain +3 dB" },
        // Trop douce : 1,63 dB au mieux, plus d'1 dB sous la cible.
        { "Lead Vox", -38.0, -40.0f, 3.0f, 1.5f,
          "Voix : Threshold \xe2\x88\x92" "40 dB, 3:1 \xe2\x86\x92 ~2 dB sur les phrases, Gain +1,5 dB"
          " (piste tr\xc3\xa8s douce : Threshold au plus bas)" },
        // Douce mais à moins d'1 dB de la cible (3,67 dB) : pas de mention.
        { "Lead Vox", -34.5, -40.0f, 3.0f, 3.5f,
          "Voix : Threshold \xe2\x88\x92" "40 dB, 3:1 \xe2\x86\x92 ~4 dB sur les phrases, Gain +3,5 dB" },
        // Déjà 5,33 dB à 0 dB : le seuil s'écrit sans signe.
        { "Lead Vox", 8.0, 0.0f, 3.0f, 5.5f,
          "Voix : Threshold 0 dB, 3:1 \xe2\x86\x92 ~5 dB sur les phrases, Gain +5,5 dB" },
        // 33 dB de réduction : le gain s'arrête à 30.
        { "Lead Vox", 50.0, 0.0f, 3.0f, 30.0f,
          "Voix : Threshold 0 dB, 3:1 \xe2\x86\x92 ~33 dB sur les phrases, Gain +30 dB" },
    };
    for (const auto& c : cas)
    {
        const auto capture = sinus (c.amplitudeDb);
        const auto r = analyserPiste (capture, 48000.0, c.nom);
        const auto quoi = juce::String (c.nom) + " " + juce::String (c.amplitudeDb);

        EXPECT_TRUE (r.erreur.isEmpty()) << quoi;
        EXPECT_EQ (r.message, utf8 (c.rapport)) << quoi;
        EXPECT_EQ (valeur (r, "seuil"), c.seuil) << quoi;
        EXPECT_EQ (valeur (r, "ratio"), c.ratio) << quoi;
        EXPECT_EQ (valeur (r, "gain"), c.gain) << quoi;
    }
}

TEST (AnalysePiste, LeSeuilNeDependPasDuDebit)
{
    // Fenêtres, moteur et classement suivent le débit : le même sinus donne le même réglage partout.
    const auto rapport = utf8 ("Voix : Threshold \xe2\x88\x92" "18 dB, 3:1 \xe2\x86\x92 ~4 dB sur les phrases, Gain +4 dB");
    for (const double debit : { 44100.0, 88200.0, 96000.0 })
    {
        const auto r = analyserPiste (sinus (-12.0, 1, 3.0, debit), debit, "Lead Vox");
        EXPECT_EQ (r.message, rapport) << debit;
        EXPECT_EQ (valeur (r, "seuil"), -18.0f) << debit;
    }
}

TEST (AnalysePiste, DixValeursDansLeurOrdre)
{
    const auto r = analyserPiste (sinus (-12.0), 48000.0, "Lead Vox");
    const std::vector<std::pair<juce::String, float>> attendu {
        { "compression", 1.0f }, { "mode", 1.0f }, { "ratio", 3.0f }, { "attaque", 10.0f }, { "relache", 0.4f },
        { "seuil", -18.0f }, { "gain", 4.0f }, { "filtre", 80.0f }, { "externe", 0.0f }, { "mix", 100.0f },
    };
    EXPECT_EQ (r.valeurs, attendu);
}

TEST (AnalysePiste, RienEntenduQuandAucuneFenetreNEstActive)
{
    struct Cas { const char* quoi; juce::AudioBuffer<float> capture; };
    const Cas cas[] = {
        { "capture vide",               juce::AudioBuffer<float> (2, 0) },
        { "silence",                    constante (2, 144000, 0.0f) },
        { "sous -60 dB partout",        sinus (-70.0) },
        { "moins d'un tiers de fenêtre", sinus (0.0, 2, 4799.0 / 48000.0) },
        { "sans canal",                 juce::AudioBuffer<float> (0, 48000) },
    };
    for (const auto& c : cas)
        for (const char* nom : { "Lead Vox", "" })
        {
            const auto r = analyserPiste (c.capture, 48000.0, nom);
            EXPECT_EQ (r.erreur, utf8 (rienEntendu)) << c.quoi << " / '" << nom << "'";
            EXPECT_TRUE (r.valeurs.empty()) << c.quoi;
            EXPECT_TRUE (r.message.isEmpty()) << c.quoi;
        }
}

TEST (AnalysePiste, CategorieParLeNom)
{
    // Le même son sous différents noms : le nom seul fixe cible, ratio et phrase.
    // Sous sanitiseur, 1,2 s : quatre fenêtres au lieu de dix, pleines et creuses à parts égales
    // comme sur 3 s ; le nom décide pareil et la recherche parcourt le même chemin, en plus court.
    const auto capture = phrases (partielsVoix, 12.0, 2, essai::ordinaireOuAllege (3.0, 1.2));

    struct Cas { const char* nom; const char* debut; double cible; float ratio; const char* phrase; };
    const Cas cas[] = {
        { "Lead Vox",   "Voix : ",       4.0, 3.0f, " sur les phrases" },
        { "Choeurs",    "Voix : ",       4.0, 3.0f, " sur les phrases" },
        { "Master",     "Bus / mix : ",  2.0, 2.0f, " de colle" },
        { "Drum Mix",   "Bus / mix : ",  2.0, 2.0f, " de colle" },
        { "Kick",       "Instrument : ", 3.0, 3.0f, " sur les coups" },
        { "  Kick  ",   "Instrument : ", 3.0, 3.0f, " sur les coups" },
        { "Snare Top",  "Instrument : ", 3.0, 3.0f, " sur les coups" },
        { "Hi-Hat",     "Instrument : ", 3.0, 3.0f, " sur les coups" },
        { "Drums",      "Instrument : ", 3.0, 3.0f, " sur les coups" },
        { "Bass",       "Instrument : ", 3.0, 3.0f, " sur les notes" },
        { "Pad",        "Instrument : ", 3.0, 3.0f, " sur les notes" },
    };
    for (const auto& c : cas)
    {
        const auto r = analyserPiste (capture, 48000.0, c.nom);
        ASSERT_TRUE (r.erreur.isEmpty()) << c.nom;
        EXPECT_TRUE (r.message.startsWith (c.debut)) << c.nom << " : " << r.message;
        EXPECT_TRUE (r.message.contains (juce::String (" dB") + c.phrase + ", Gain ")) << c.nom << " : " << r.message;
        EXPECT_FALSE (r.message.contains ("au son")) << c.nom;
        EXPECT_EQ (valeur (r, "ratio"), c.ratio) << c.nom;
        EXPECT_TRUE (r.message.contains (juce::String (", ") + juce::String ((int) c.ratio) + ":1 ")) << c.nom;
        verifierCible (r, capture, 48000.0, c.cible, c.ratio, c.nom);
    }
}

TEST (AnalysePiste, CategorieAuSon)
{
    struct Cas
    {
        const char* quoi; juce::AudioBuffer<float> capture; const char* nom;
        const char* debut; double cible; float ratio; const char* phrase;
    };
    const Cas cas[] = {
        { "voix mono", phrases (partielsVoix, 12.0, 1), "",
          "Voix (reconnue au son) : ", 4.0, 3.0f, " sur les phrases" },
        { "voix, nom qui ne dit rien", phrases (partielsVoix, 12.0, 2), "Audio 1",
          "Voix (reconnue au son) : ", 4.0, 3.0f, " sur les phrases" },
        { "mix stéréo", phrases (partielsMix, 0.0, 2), "   ",
          "Bus / mix (reconnu au son) : ", 2.0, 2.0f, " de colle" },
        { "basse", phrases (partielsBasse, 12.0, 1), "Audio 1",
          "Instrument (reconnu au son) : ", 3.0, 3.0f, " sur les notes" },
        // Des coups reconnus au son restent « sur les notes » : seul un nom de fût dit « coups ».
        { "grosse caisse sans nom", coups (2), "Audio 1",
          "Instrument (reconnu au son) : ", 3.0, 3.0f, " sur les notes" },
        { "grosse caisse nommée", coups (2), "Kick",
          "Instrument : ", 3.0, 3.0f, " sur les coups" },
    };
    for (const auto& c : cas)
    {
        const auto r = analyserPiste (c.capture, 48000.0, c.nom);
        ASSERT_TRUE (r.erreur.isEmpty()) << c.quoi;
        EXPECT_TRUE (r.message.startsWith (utf8 (c.debut))) << c.quoi << " : " << r.message;
        EXPECT_TRUE (r.message.contains (juce::String (" dB") + c.phrase + ", Gain ")) << c.quoi << " : " << r.message;
        EXPECT_EQ (valeur (r, "ratio"), c.ratio) << c.quoi;
        verifierCible (r, c.capture, 48000.0, c.cible, c.ratio, c.quoi);
    }
}
