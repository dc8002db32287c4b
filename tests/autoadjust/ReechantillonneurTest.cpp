#include "autoadjust/Reechantillonneur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    std::vector<float> sinus (double frequence, double fs, int nombre, double amplitude = 0.5)
    {
        std::vector<float> x ((size_t) nombre);
        for (int i = 0; i < nombre; ++i)
            x[(size_t) i] = float (amplitude * std::sin (2.0 * pi * frequence * i / fs));
        return x;
    }

    std::vector<float> convertir (int L, int M, const std::vector<float>& entree)
    {
        Reechantillonneur r;
        r.concevoir (L, M);
        std::vector<float> sortie;
        r.traiter (entree.data(), (int) entree.size(), sortie);
        return sortie;
    }

    // Rapport, en dB, entre l'énergie d'un sinus à f et tout le reste : on retranche le sinus
    // ajusté par moindres carrés (amplitude et phase), ce qui reste est repliement et bruit.
    struct Reponse { double amplitude; double rejet; };

    Reponse analyserSinus (const std::vector<float>& x, size_t debut, size_t fin, double f, double fs)
    {
        double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
        for (size_t i = debut; i < fin; ++i)
        {
            const double s = std::sin (2.0 * pi * f * double (i) / fs), c = std::cos (2.0 * pi * f * double (i) / fs);
            ss += s * s; cc += c * c; sc += s * c;
            xs += x[i] * s; xc += x[i] * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;

        double signal = 0, reste = 0;
        for (size_t i = debut; i < fin; ++i)
        {
            const double s = std::sin (2.0 * pi * f * double (i) / fs), c = std::cos (2.0 * pi * f * double (i) / fs);
            const double modele = a * s + b * c;
            signal += modele * modele;
            reste += (x[i] - modele) * (x[i] - modele);
        }
        return { std::sqrt (a * a + b * b), 10.0 * std::log10 (signal / std::max (1e-300, reste)) };
    }
}

TEST (Reechantillonneur, BesselI0SuitLaBibliothequeStandard)
{
    for (double x : { 0.0, 0.5, 1.0, 3.0, 7.85726, 15.0, 30.0 })
        EXPECT_NEAR (besselI0 (x), std::cyl_bessel_i (0.0, x), 1e-12 * std::cyl_bessel_i (0.0, x)) << x;
}

TEST (Reechantillonneur, ChaquePhaseAUnGainUniteEtUnContinuResteUn)
{
    for (auto [L, M] : { std::pair { 160, 147 }, { 1, 2 }, { 3, 4 }, { 80, 147 }, { 3, 2 } })
    {
        Reechantillonneur r;
        r.concevoir (L, M);
        ASSERT_EQ (r.coefficientsFiltre().size(), size_t (L * 64));

        for (int phase = 0; phase < L; ++phase)
        {
            const auto* h = r.coefficientsFiltre().data() + phase * 64;
            EXPECT_NEAR (std::accumulate (h, h + 64, 0.0), 1.0, 1e-5) << L << "/" << M << " phase " << phase;
        }

        const std::vector<float> un (4000, 1.0f);
        std::vector<float> sortie;
        r.traiter (un.data(), (int) un.size(), sortie);

        // Les sorties qui ne voient que des entrées (centre à 32 échantillons après le début) valent 1.
        for (size_t k = 0; k < sortie.size(); ++k)
        {
            if ((double) k * M / L >= 32.0)
            {
                ASSERT_NEAR (sortie[k], 1.0f, 1e-5f) << L << "/" << M << " sortie " << k;
            }
        }
    }
}

// La sortie k sort exactement à l'entrée d'indice floor(k·M/L) + 32, découpage des blocs indifférent.
TEST (Reechantillonneur, NombreEtInstantDesSorties)
{
    struct Cas { int L, M, entrees; };
    for (auto cas : { Cas { 160, 147, 3000 }, Cas { 1, 2, 999 }, Cas { 3, 2, 500 }, Cas { 3, 4, 501 },
                      Cas { 80, 147, 2000 }, Cas { 1, 1, 300 } })
    {
        Reechantillonneur r;
        r.concevoir (cas.L, cas.M);
        std::vector<float> sortie;
        std::int64_t attendu = 0;

        for (int n = 0; n < cas.entrees; ++n)
        {
            const float x = float (n % 7) - 3.0f;
            r.traiter (&x, 1, sortie);
            while ((attendu * cas.M) / cas.L + 32 <= n)
                ++attendu;
            ASSERT_EQ ((std::int64_t) sortie.size(), attendu) << cas.L << "/" << cas.M << " entrée " << n;
        }
        EXPECT_EQ (r.entreesPrises(), cas.entrees);
        EXPECT_EQ (r.sortiesProduites(), attendu);
    }

    // 44 100 entrées à 160/147 : (44100 - 32)·160/147 sorties, arrondi vers le haut.
    const auto sortie = convertir (160, 147, std::vector<float> (44100, 0.25f));
    EXPECT_EQ (sortie.size(), size_t (std::ceil ((44100.0 - 32.0) * 160.0 / 147.0)));
    EXPECT_EQ (sortie.size(), size_t (47966));

    // Rien ne sort avant la 33e entrée ; à 160/147 les sorties 0 et 1 tombent toutes deux sur l'entrée 0.
    EXPECT_TRUE (convertir (160, 147, std::vector<float> (32, 1.0f)).empty());
    EXPECT_EQ (convertir (160, 147, std::vector<float> (33, 1.0f)).size(), size_t (2));
    EXPECT_EQ (convertir (1, 2, std::vector<float> (33, 1.0f)).size(), size_t (1));
}

TEST (Reechantillonneur, UnFluxEnPlusieursBlocsEtLaRemiseAZero)
{
    const auto entree = sinus (1234.0, 44100.0, 5000);
    const auto dUnCoup = convertir (160, 147, entree);

    Reechantillonneur r;
    r.concevoir (160, 147);
    std::vector<float> parBlocs;
    for (size_t debut = 0, taille = 1; debut < entree.size(); debut += taille, taille = taille * 3 % 517 + 1)
        r.traiter (entree.data() + debut, (int) std::min (taille, entree.size() - debut), parBlocs);
    EXPECT_EQ (parBlocs, dUnCoup);

    // Après la remise à zéro, le même flux redonne la même sortie : plus rien de l'ancien historique.
    r.reinitialiser();
    EXPECT_EQ (r.entreesPrises(), 0);
    std::vector<float> nouveau;
    r.traiter (entree.data(), (int) entree.size(), nouveau);
    EXPECT_EQ (nouveau, dUnCoup);

    r.traiter (entree.data(), 0, nouveau);
    r.traiter (entree.data(), -5, nouveau);
    EXPECT_EQ (nouveau.size(), dUnCoup.size());
}

// La sortie k représente l'instant k·M/L de l'entrée, sans retard.
TEST (Reechantillonneur, SansRetardDansLaBandePassante)
{
    struct Cas { int L, M; double fsEntree, frequence; };
    for (auto cas : { Cas { 160, 147, 44100.0, 1000.0 }, Cas { 160, 147, 44100.0, 15000.0 },
                      Cas { 1, 2, 384000.0, 20000.0 }, Cas { 3, 4, 16000.0, 3000.0 },
                      Cas { 3, 2, 8000.0, 2500.0 }, Cas { 1, 1, 48000.0, 5000.0 } })
    {
        const auto sortie = convertir (cas.L, cas.M, sinus (cas.frequence, cas.fsEntree, 20000));
        const double fsSortie = cas.fsEntree * cas.L / cas.M;

        double ecart = 0.0;
        for (size_t k = 0; k < sortie.size(); ++k)
            if ((double) k * cas.M / cas.L > 64.0)
                ecart = std::max (ecart, std::abs (sortie[k] - 0.5 * std::sin (2.0 * pi * cas.frequence * double (k) / fsSortie)));
        EXPECT_LT (ecart, 1e-3) << cas.L << "/" << cas.M << " à " << cas.frequence << " Hz";
    }
}

TEST (Reechantillonneur, UnSurDeuxCoupeAuQuartDuDebitDEntree)
{
    // 384 kHz vers 192 kHz : la sortie k est l'entrée 2k, et ce qui dépasse 96 kHz est coupé.
    const auto entree = sinus (10000.0, 384000.0, 8000);
    const auto sortie = convertir (1, 2, entree);
    for (size_t k = 40; k < sortie.size(); ++k)
        ASSERT_NEAR (sortie[k], entree[2 * k], 2e-4) << k;

    const auto rejete = convertir (1, 2, sinus (0.3 * 384000.0, 384000.0, 40000));
    double energie = 0.0;
    for (size_t k = 1000; k < rejete.size(); ++k)
        energie += double (rejete[k]) * rejete[k];
    EXPECT_LT (10.0 * std::log10 (energie / double (rejete.size() - 1000) / 0.125), -75.0);
}

TEST (Reechantillonneur, NonConcuIlNeSortRien)
{
    Reechantillonneur r;
    const std::vector<float> entree (500, 1.0f);
    std::vector<float> sortie;
    r.traiter (entree.data(), (int) entree.size(), sortie);
    EXPECT_TRUE (sortie.empty());
}

// Réjection du repliement près du bord de bande : l'image de 44,1 kHz vers 48 kHz (à 44100 - f)
// et, de 384 kHz vers 192 kHz, ce qui revient sous 96 kHz d'un sinus au-dessus.
TEST (Reechantillonneur, RejetDuRepliementPresDuBordDeBande)
{
    struct Cas { int L, M; double fsEntree, frequence, frequenceVue, rejetMinimal; };
    const Cas cas[] = {
        { 160, 147, 44100.0, 18000.0, 18000.0, 85.0 },
        { 160, 147, 44100.0, 20000.0, 20000.0, 85.0 },
        { 160, 147, 44100.0, 21000.0, 21000.0, 25.0 },   // image à 23,1 kHz, dans la bande de transition
    };

    for (const auto& c : cas)
    {
        const auto sortie = convertir (c.L, c.M, sinus (c.frequence, c.fsEntree, 96000));
        const double fsSortie = c.fsEntree * c.L / c.M;
        const auto r = analyserSinus (sortie, 200, sortie.size(), c.frequenceVue, fsSortie);
        std::printf ("%d/%d, sinus à %.0f Hz : gain %.3f dB, repliement à %.1f dB sous le sinus\n",
                     c.L, c.M, c.frequence, 20.0 * std::log10 (r.amplitude / 0.5), r.rejet);
        EXPECT_GT (r.rejet, c.rejetMinimal) << c.L << "/" << c.M << " à " << c.frequence << " Hz";
    }

    // Au-dessus du nouveau Nyquist, un sinus ne doit presque rien laisser revenir dans la bande.
    for (double f : { 100000.0, 112000.0, 120000.0 })
    {
        const auto sortie = convertir (1, 2, sinus (f, 384000.0, 96000));
        const auto r = analyserSinus (sortie, 200, sortie.size(), 192000.0 - f, 192000.0);
        const double niveau = 20.0 * std::log10 (std::max (1e-12, r.amplitude) / 0.5);
        std::printf ("1/2, sinus à %.0f Hz : revient à %.0f Hz à %.1f dB\n", f, 192000.0 - f, niveau);
        EXPECT_LT (niveau, f >= 120000.0 ? -80.0 : f >= 112000.0 ? -75.0 : -10.0) << f;
    }
}
