/*
 * Loads the built module into the host and checks it as a listener would. It reports 49 samples of
 * latency at 44.1, 48 and 96 kHz. With Mix at 0, an impulse comes out 49 samples late at almost
 * full level. A sine 10 dB above the threshold at ratio 4 is reduced by about 7.5 dB once it has
 * settled, in each of the three modes.
 */
#include "Module.h"
#include "hote/Signaux.h"

// Le module construit compresse dans l'hôte, avec la latence qu'il annonce.
namespace
{
    // Peak level in dB from `debut` to the end of the buffer; the -200 dB floor turns silence into
    // a finite number instead of minus infinity.
    double creteDb (const juce::AudioBuffer<float>& son, int debut)
    {
        return juce::Decibels::gainToDecibels ((double) son.getMagnitude (debut, son.getNumSamples() - debut), -200.0);
    }
}

TEST (CompressionHote, LatenceAnnonceeAChaqueFrequence)
{
    for (const double f : { 44100.0, 48000.0, 96000.0 })
    {
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), f, 512, erreur)) << erreur;
        ASSERT_TRUE (h.preparer (f, 512, {}));
        // The latency must stay at 49 samples at every rate, so it is counted in samples, not in
        // time.
        EXPECT_EQ (h.latence(), 49) << f;
    }
}

TEST (CompressionHote, ImpulsionSecheEnRetardDe49)
{
    hote::Hote h;
    juce::String erreur;
    ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
    // With Mix at 0 only the dry path should reach the output, so the loudest sample marks the
    // delay alone.
    ASSERT_TRUE (h.reglerTexte ("Mix", "0"));
    ASSERT_TRUE (h.preparer (48000.0, 512, {}));

    juce::AudioBuffer<float> impulsion;
    ASSERT_TRUE (hote::genererSignal ("impulsion", 48000.0, 0.05, 2, impulsion, erreur));
    const auto sortie = h.jouer (impulsion);

    for (int c = 0; c < 2; ++c)
    {
        int pic = -1;
        float plusFort = 0.0f;
        for (int i = 0; i < sortie.getNumSamples(); ++i)
            if (std::abs (sortie.getSample (c, i)) > plusFort)
            {
                plusFort = std::abs (sortie.getSample (c, i));
                pic = i;
            }
        // The strict comparison keeps the first of equal peaks, so the expected index is exactly
        // the announced latency.
        EXPECT_EQ (pic, 49) << c;
        EXPECT_GT (plusFort, 0.9f) << c;
    }
}

TEST (CompressionHote, DixDecibelsAuDessusDuSeuilARatio4)
{
    for (const auto* mode : { "Fixed", "Manual", "Fixed-Manual" })
    {
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
        ASSERT_TRUE (h.reglerTexte ("Threshold", "-20"));
        ASSERT_TRUE (h.reglerTexte ("Ratio", "4"));
        ASSERT_TRUE (h.reglerTexte ("Mode", mode));
        ASSERT_TRUE (h.preparer (48000.0, 512, {}));

        juce::AudioBuffer<float> sinus;
        ASSERT_TRUE (hote::genererSignal ("sinus:997:-10", 48000.0, 4.0, 2, sinus, erreur));
        const auto sortie = h.jouer (sinus);

        // Measuring starts at sample 144000 (3 s into the 4 s sine), after the attack has settled.
        // At -10 dBFS the sine is 10 dB over the -20 threshold; at ratio 4, 2.5 dB of that is
        // left, so the peak drops by 7.5 dB.
        const int regime = 3 * 48000;
        EXPECT_NEAR (creteDb (sortie, regime) - creteDb (sinus, regime), -7.5, 0.5) << mode;
        // The threshold text "-20" is expected to land exactly on the normalised midpoint 0.5.
        EXPECT_NEAR (h.parametre ("Threshold")->getValue(), 0.5f, 1e-6f);
    }
}
