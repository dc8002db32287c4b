// Le calcul complet d'Auto sur une capture pleine : six secondes stéréo à 48 kHz. Le résultat doit
// être appliqué moins de 1,5 s après la fin de la capture ; la recherche fait jusqu'à 15 passes du moteur.

#include "autoadjust/AnalysePiste.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double frequence = 48000.0;

    // Des phrases de 100 ms, pleines puis 12 dB plus bas, dans le médium : une voix au son.
    juce::AudioBuffer<float> capture()
    {
        const int n = (int) (6.0 * frequence);
        const int segment = (int) (0.1 * frequence);
        juce::AudioBuffer<float> b (2, n);
        juce::Random alea (7);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / frequence;
            double x = 0.0;
            for (const double f : { 300.0, 800.0, 1500.0, 3000.0 })
                x += 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * f * t);
            x *= (i / segment) % 2 == 0 ? 1.0 : 0.25;
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, (float) (x + 0.002 * (alea.nextDouble() * 2.0 - 1.0)));
        }
        return b;
    }

    // Argument 0 : piste sans nom, reconnue au son (le cas le plus long) ; 1 : nommée.
    void banc_analyserPiste (benchmark::State& etat)
    {
        const auto tampon = capture();
        const juce::String nom = etat.range (0) == 0 ? "" : "Lead Vox";
        for (auto _ : etat)
        {
            auto r = brevald::autoreglage::analyserPiste (tampon, frequence, nom);
            benchmark::DoNotOptimize (r);
        }
        etat.SetItemsProcessed (etat.iterations() * tampon.getNumSamples());
    }
}

BENCHMARK (banc_analyserPiste)->ArgName ("nomme")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
