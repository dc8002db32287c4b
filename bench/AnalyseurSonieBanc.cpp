#include "autoadjust/AnalyseurSonie.h"

#include <benchmark/benchmark.h>

#include <cmath>

#if R2V_BANC_AVEC_EBUR128
 #include <ebur128.h>
#endif

namespace
{
    // Six secondes stéréo, comme une capture d'Auto : deux sinus et un peu de bruit.
    juce::AudioBuffer<float> capture (double fs)
    {
        juce::AudioBuffer<float> b (2, (int) std::lround (6.0 * fs));
        juce::Random aleatoire (42);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, float (0.3 * std::sin (2.0 * 3.14159265358979 * (c == 0 ? 220.0 : 330.0) * i / fs)
                                          + 0.05 * (aleatoire.nextDouble() * 2.0 - 1.0)));
        return b;
    }

    void banc_analyserSon (benchmark::State& etat)
    {
        const double fs = (double) etat.range (0);
        const auto tampon = capture (fs);
        for (auto _ : etat)
            benchmark::DoNotOptimize (analyserSon (tampon, fs));
        etat.SetItemsProcessed (etat.iterations() * tampon.getNumSamples());
    }

   #if R2V_BANC_AVEC_EBUR128
    // La même mesure par libebur128 (sonie intégrée, plage, crête d'échantillon) pour le rapport de vitesse.
    void banc_libebur128 (benchmark::State& etat)
    {
        const double fs = (double) etat.range (0);
        const auto tampon = capture (fs);
        std::vector<float> entrelace ((size_t) tampon.getNumSamples() * 2);
        for (int i = 0; i < tampon.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                entrelace[(size_t) (2 * i + c)] = tampon.getSample (c, i);

        for (auto _ : etat)
        {
            auto* e = ebur128_init (2, (unsigned long) fs, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK);
            ebur128_add_frames_float (e, entrelace.data(), (size_t) tampon.getNumSamples());
            double integree = 0, plage = 0, crete = 0;
            ebur128_loudness_global (e, &integree);
            ebur128_loudness_range (e, &plage);
            ebur128_sample_peak (e, 0, &crete);
            benchmark::DoNotOptimize (integree + plage + crete);
            ebur128_destroy (&e);
        }
        etat.SetItemsProcessed (etat.iterations() * tampon.getNumSamples());
    }
    BENCHMARK (banc_libebur128)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
   #endif
}

BENCHMARK (banc_analyserSon)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
