#include "autoadjust/AnalyseurSonie.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
}

BENCHMARK (banc_analyserSon)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
