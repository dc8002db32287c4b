/*
 * Checks three processing functions against values computed by hand: the gain-reduction curve with
 * its quadratic knee, the asymmetric tanh saturator, and the second-order high-pass coefficients.
 * Each test either walks a table of inputs and expected outputs or sweeps a range of inputs, and
 * compares with a tolerance.
 */
#include "engine/Compresseur.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
struct CasCourbe
{
    float depassement, ratio, attendu;
};

// Valeurs calculées à la main : pente (1 - 1/r), parabole (d + 5)² pente / 20 dans le genou.
TEST (CourbeReduction, PointsDuGenouEtDeLaDroite)
{
    const CasCourbe cas[] = {
        { -5.0f, 4.0f, 0.0f },      // pied du genou
        { -5.0f, 20.0f, 0.0f },
        { -12.0f, 4.0f, 0.0f },
        { 0.0f, 4.0f, 0.9375f },    // 0,75 × 25 / 20
        { 5.0f, 4.0f, 3.75f },      // la droite, raccordée
        { 10.0f, 4.0f, 7.5f },
        { 2.0f, 2.0f, 1.225f },     // 0,5 × 49 / 20
        { 20.0f, 1.0f, 0.0f },      // ratio 1 : rien
        { 20.0f, 0.5f, 0.0f },      // ratio sous 1 : comme 1
        { 10.0f, 20.0f, 9.5f },
    };

    for (const auto& c : cas)
        EXPECT_NEAR (courbeReduction (c.depassement, c.ratio), c.attendu, 1e-5f)
            << "d = " << c.depassement << ", ratio = " << c.ratio;
}

TEST (CourbeReduction, ContinueEtCroissanteSurLeGenou)
{
    float avant = courbeReduction (-6.0f, 4.0f);

    // The steepest slope is 0.75, so a 0.01 step moves the curve by at most about 0.0075; a jump
    // of 0.02 or more would mean a discontinuity.
    for (float d = -5.0f; d <= 6.0f; d += 0.01f)
    {
        const float v = courbeReduction (d, 4.0f);
        EXPECT_GE (v, avant);
        EXPECT_LT (v - avant, 0.02f) << "saut en " << d;
        avant = v;
    }
}

// 2 tanh (0,5 (x + 0,08 x²)) calculé à part.
TEST (Saturer, PointsConnus)
{
    const std::pair<float, float> cas[] = {
        { 0.001f, 0.001f }, { 1.0f, 0.985976f }, { -1.0f, -0.860168f },
        { 4.0f, 1.979733f }, { -4.0f, -1.752786f }, { 0.0f, 0.0f },
    };

    for (const auto& [x, y] : cas)
        EXPECT_NEAR (saturer (x), y, 2e-6f) << "x = " << x;

    // The slope at the origin is 2 × 0.5 × 1 = 1, so small signals pass unchanged.
    EXPECT_NEAR ((saturer (1e-3f) - saturer (-1e-3f)) / 2e-3f, 1.0f, 1e-3f);
}

TEST (Saturer, QueueNegativeNonMonotone)
{
    // x + 0.08x² reaches its minimum at x = -6.25 and returns to zero at x = -12.5, which bends
    // the negative tail back upward.
    EXPECT_NEAR (saturer (-6.25f), -1.831649f, 2e-6f);
    EXPECT_NEAR (saturer (-12.5f), 0.0f, 1e-5f);
    EXPECT_NEAR (saturer (-20.0f), 1.99998f, 1e-4f);

    // Décroissante jusqu'à -6,25, croissante en dessous.
    for (float x = 0.0f; x > -6.2f; x -= 0.05f)
        EXPECT_GT (saturer (x), saturer (x - 0.05f)) << x;

    for (float x = -6.3f; x > -20.0f; x -= 0.05f)
        EXPECT_LT (saturer (x), saturer (x - 0.05f)) << x;
}

double module (const PasseHaut& f, double frequence, double fs)
{
    // z stands for e^(-jω), so the numerator and denominator below are polynomials in z⁻¹.
    const auto z = std::polar (1.0, -2.0 * 3.14159265358979323846 * frequence / fs);
    return std::abs ((f.b0 + f.b1 * z + f.b2 * z * z) / (1.0 + f.a1 * z + f.a2 * z * z));
}

// Butterworth du second ordre : -3,01 dB à la coupure, 0 au continu, 1 à Nyquist.
TEST (CoefficientsPasseHaut, ReponseEtBorneA045)
{
    struct Cas { double fc, fs, fcEffective; };
    const Cas cas[] = { { 100.0, 48000.0, 100.0 }, { 1000.0, 44100.0, 1000.0 },
                        { 30000.0, 48000.0, 21600.0 }, { 50000.0, 96000.0, 43200.0 } };

    for (const auto& c : cas)
    {
        PasseHaut f;
        // The filter state is preset so the test can check that computing the coefficients leaves
        // it untouched.
        f.z1 = 0.25;
        f.z2 = -0.5;
        coefficientsPasseHaut (f, c.fc, c.fs);

        EXPECT_NEAR (module (f, c.fcEffective, c.fs), 1.0 / std::sqrt (2.0), 1e-6) << c.fc;
        EXPECT_NEAR (module (f, 0.0, c.fs), 0.0, 1e-9);
        EXPECT_NEAR (module (f, c.fs / 2.0, c.fs), 1.0, 1e-6);
        EXPECT_EQ (f.z1, 0.25);
        EXPECT_EQ (f.z2, -0.5);
    }
}
} // namespace
