/*
 * Three tests, each on fixed-seed random input or exact values. The first checks that fftSurPlace
 * matches a direct transform for sizes from 1 to 1024. The second checks which bins energieBande
 * adds up at 48 kHz with N = 4096. The third checks that cumulerPuissanceReelle, working on n/2
 * points, adds the same power per bin as the full complex FFT. Each call to fftSurPlace or
 * cumulerPuissanceReelle needs cosine and sine tables that remplirTablesFft has first built for
 * the same n.
 */
#include "autoadjust/Spectre.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

TEST (Spectre, LaFftSuitLaTransformeeDirecte)
{
    constexpr double pi = 3.14159265358979323846;
    // A fixed seed keeps the random input, and so any failure, the same from run to run.
    juce::Random aleatoire (1770);

    for (int n : { 1, 2, 4, 8, 64, 1024 })
    {
        std::vector<double> reel ((size_t) n), imaginaire ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            reel[(size_t) i] = aleatoire.nextDouble() * 2.0 - 1.0;
            imaginaire[(size_t) i] = aleatoire.nextDouble() * 2.0 - 1.0;
        }

        // Direct O(n²) transform with exponent -2πkj/n, so this test holds fftSurPlace to a
        // forward transform with no scaling.
        std::vector<std::complex<double>> attendu ((size_t) n);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                attendu[(size_t) k] += std::complex<double> (reel[(size_t) j], imaginaire[(size_t) j])
                                     * std::polar (1.0, -2.0 * pi * double (k) * double (j) / n);

        std::vector<double> cosinus, sinus;
        remplirTablesFft (cosinus, sinus, n);
        fftSurPlace (reel.data(), imaginaire.data(), cosinus.data(), sinus.data(), n);

        for (int k = 0; k < n; ++k)
        {
            // The tolerance grows with n because rounding error builds up over the larger sums.
            ASSERT_NEAR (reel[(size_t) k], attendu[(size_t) k].real(), 1e-10 * n) << "N = " << n << ", raie " << k;
            ASSERT_NEAR (imaginaire[(size_t) k], attendu[(size_t) k].imag(), 1e-10 * n) << "N = " << n << ", raie " << k;
        }
    }
}

// À 48 kHz et N = 4096, chaque bande tient ses raies : la première et la dernière comptent,
// leurs voisines extérieures non ; deux bandes voisines partagent la raie du bord.
TEST (Spectre, RaiesDesBandesA48kHz)
{
    struct Cas { double bas, haut; int premiere, derniere; };
    const Cas cas[] = {
        { 20, 60, 2, 5 }, { 60, 150, 5, 13 }, { 150, 400, 13, 34 }, { 400, 2000, 34, 171 },
        { 2000, 6000, 171, 512 }, { 6000, 14000, 512, 1195 },
        { 20, 150, 2, 13 }, { 200, 500, 17, 43 }, { 2000, 5000, 171, 427 },
        { 0, 30, 1, 3 },              // la raie du continu ne compte jamais
        { 20000, 30000, 1707, 2047 }, // ni au-delà de la dernière raie sous Nyquist
    };

    // Bins are 48000 / 4096 = 11.71875 Hz apart. For example, 20 Hz falls at about 1.71 and 60 Hz
    // at about 5.12, matching the expected bins 2 and 5.
    constexpr int n = 4096;
    for (const auto& c : cas)
    {
        std::vector<double> spectre (n / 2, 0.0);
        auto seule = [&] (int raie)
        {
            std::fill (spectre.begin(), spectre.end(), 0.0);
            // Out-of-range indices such as -1 or 2048 leave the spectrum all zero, so those calls
            // must return 0.
            if (raie >= 0 && raie < n / 2)
                spectre[(size_t) raie] = 1.0;
            return energieBande (spectre.data(), n, 48000.0, c.bas, c.haut);
        };
        EXPECT_EQ (seule (c.premiere), 1.0) << c.bas << "-" << c.haut;
        EXPECT_EQ (seule (c.derniere), 1.0) << c.bas << "-" << c.haut;
        EXPECT_EQ (seule (c.premiere - 1), 0.0) << c.bas << "-" << c.haut;
        EXPECT_EQ (seule (c.derniere + 1), 0.0) << c.bas << "-" << c.haut;

        std::fill (spectre.begin(), spectre.end(), 1.0);
        // With every bin at 1, the sum equals the bin count, so no bin is skipped or counted
        // twice.
        EXPECT_EQ (energieBande (spectre.data(), n, 48000.0, c.bas, c.haut), double (c.derniere - c.premiere + 1));
    }

    // Une bande vide (première raie après la dernière) ne vaut rien.
    std::vector<double> plein (n / 2, 1.0);
    // Both edges lie above the 24 kHz Nyquist, so the band holds no bins.
    EXPECT_EQ (energieBande (plein.data(), n, 48000.0, 30000.0, 40000.0), 0.0);
}

// La puissance par la transformée réelle de n/2 points est celle de la transformée complexe.
TEST (Spectre, PuissanceDUnSignalReelParLaDemiTransformee)
{
    juce::Random aleatoire (3342);
    for (int n : { 2, 4, 16, 4096 })
    {
        std::vector<double> cosinus, sinus;
        remplirTablesFft (cosinus, sinus, n);

        std::vector<double> x ((size_t) n);
        for (auto& v : x)
            v = aleatoire.nextDouble() * 2.0 - 1.0;

        // A real input gets a zero imaginary part, so this full transform gives the reference
        // power.
        std::vector<double> reel = x, imaginaire ((size_t) n, 0.0);
        fftSurPlace (reel.data(), imaginaire.data(), cosinus.data(), sinus.data(), n);

        // The accumulator starts at 1, not 0, so the test shows that power is added to it rather
        // than written over it. The 1 is subtracted before comparing.
        std::vector<double> cumul ((size_t) n / 2, 1.0), travailReel ((size_t) n / 2), travailImaginaire ((size_t) n / 2);
        cumulerPuissanceReelle (x.data(), n, cosinus.data(), sinus.data(), travailReel.data(), travailImaginaire.data(), cumul.data());

        for (int k = 0; k < n / 2; ++k)
            ASSERT_NEAR (cumul[(size_t) k] - 1.0, reel[(size_t) k] * reel[(size_t) k] + imaginaire[(size_t) k] * imaginaire[(size_t) k],
                         1e-9 * n) << "N = " << n << ", raie " << k;
    }

    // Un signal nul reste exactement nul : les bandes vides doivent le rester.
    std::vector<double> cosinus, sinus;
    remplirTablesFft (cosinus, sinus, 64);
    std::vector<double> zero (64, 0.0), travailReel (32), travailImaginaire (32), cumul (32, 0.0);
    cumulerPuissanceReelle (zero.data(), 64, cosinus.data(), sinus.data(), travailReel.data(), travailImaginaire.data(), cumul.data());
    // Exact equality: a zero input must add no rounding residue.
    for (auto v : cumul)
        EXPECT_EQ (v, 0.0);
}
