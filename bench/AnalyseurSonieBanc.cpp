// Analyseur de sonie contre libebur128 (sonie intégrée, plage, crête d'échantillon) sur les mêmes
// six secondes stéréo. banc_rapportAEbur128 chronomètre les deux tour à tour et donne, en
// « vitesse_relative », la vitesse de la nôtre rapportée à libebur128 (1 : aussi rapide).
//   ./build/bench/bancs --benchmark_filter='analyserSon|libebur128|rapportAEbur128'

#include "autoadjust/AnalyseurSonie.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cmath>

namespace
{
    // Six secondes stéréo, comme une capture d'Auto : deux sinus et un peu de bruit.
    juce::AudioBuffer<float> capture (double fs)
    {
        // Six seconds rounded to the nearest sample: 288 000 frames per channel at 48 kHz, 264 600
        // at 44.1 kHz.
        juce::AudioBuffer<float> b (2, (int) std::lround (6.0 * fs));
        // A fixed seed gives every run and both rate arguments the same noise, so timings compare
        // like with like.
        juce::Random aleatoire (42);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, float (0.3 * std::sin (2.0 * 3.14159265358979 * (c == 0 ? 220.0 : 330.0) * i / fs)
                                          + 0.05 * (aleatoire.nextDouble() * 2.0 - 1.0)));
        return b;
    }

    // Packs the planar channels into the L, R, L, R order that ebur128_add_frames_float reads:
    // frame i lands at indices 2i and 2i + 1.
    std::vector<float> entrelacer (const juce::AudioBuffer<float>& tampon)
    {
        std::vector<float> v ((size_t) tampon.getNumSamples() * 2);
        for (int i = 0; i < tampon.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                v[(size_t) (2 * i + c)] = tampon.getSample (c, i);
        return v;
    }

    // A new libebur128 state is built and destroyed on each call, so every timed pass includes
    // setup and teardown, just as analyserSon builds its own analyser.
    double mesurerEbur128 (const std::vector<float>& entrelace, double fs)
    {
        auto* e = ebur128_init (2, (unsigned long) fs, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK);
        ebur128_add_frames_float (e, entrelace.data(), entrelace.size() / 2);
        double integree = 0, plage = 0, crete = 0;
        ebur128_loudness_global (e, &integree);
        ebur128_loudness_range (e, &plage);
        ebur128_sample_peak (e, 0, &crete);
        ebur128_destroy (&e);
        // Summing the three results gives DoNotOptimize one value that depends on all three
        // queries.
        return integree + plage + crete;
    }

    void banc_analyserSon (benchmark::State& etat)
    {
        // At 44 100 Hz our analyser also runs its 160/147 rate converter up to 48 kHz, so that
        // cost is part of the timing.
        const double fs = (double) etat.range (0);
        const auto tampon = capture (fs);
        for (auto _ : etat)
            benchmark::DoNotOptimize (analyserSon (tampon, fs));
        etat.SetItemsProcessed (etat.iterations() * tampon.getNumSamples());
    }

    void banc_libebur128 (benchmark::State& etat)
    {
        const double fs = (double) etat.range (0);
        // Interleaving happens before the loop, so only the measurement is timed.
        const auto entrelace = entrelacer (capture (fs));
        for (auto _ : etat)
            benchmark::DoNotOptimize (mesurerEbur128 (entrelace, fs));
        // Counts frames (half the interleaved length), so items per second compares directly with
        // banc_analyserSon.
        etat.SetItemsProcessed (etat.iterations() * (int64_t) entrelace.size() / 2);
    }

    void banc_rapportAEbur128 (benchmark::State& etat)
    {
        using Horloge = std::chrono::steady_clock;
        const double fs = (double) etat.range (0);
        const auto tampon = capture (fs);
        const auto entrelace = entrelacer (tampon);
        double nous = 0.0, eux = 0.0;

        // Both analysers run back to back in each iteration, so both see the same machine
        // conditions.
        for (auto _ : etat)
        {
            const auto t0 = Horloge::now();
            benchmark::DoNotOptimize (analyserSon (tampon, fs));
            const auto t1 = Horloge::now();
            benchmark::DoNotOptimize (mesurerEbur128 (entrelace, fs));
            const auto t2 = Horloge::now();
            nous += std::chrono::duration<double> (t1 - t0).count();
            eux += std::chrono::duration<double> (t2 - t1).count();
            // Under UseManualTime the reported iteration time is the sum of both measurements.
            etat.SetIterationTime (std::chrono::duration<double> (t2 - t0).count());
        }
        // The ratio of their total to ours: 2 means ours took half the time, and 0.5 means twice
        // as long.
        etat.counters["vitesse_relative"] = eux / nous;
    }
}

BENCHMARK (banc_analyserSon)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
BENCHMARK (banc_libebur128)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
// Manual time and at least two seconds of measured time, so the accumulated totals cover many
// iterations.
BENCHMARK (banc_rapportAEbur128)->Arg (48000)->Arg (44100)->UseManualTime()->MinTime (2.0)->Unit (benchmark::kMillisecond);
