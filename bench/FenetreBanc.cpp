// Un tic du minuteur de la fenêtre et les peintures qu'il provoque : les seules zones qu'il salit,
// peintes dans une image de la taille de la fenêtre comme un pair les peindrait.
//
//   ./build/bench/bancs --benchmark_filter=Fenetre      (sous xvfb-run -a sans écran)
//
// part_coeur_pc : la part d'un cœur que coûtent 30 tics par seconde, en pour cent (but : sous 2,
// limite : 5). Le cadran montre une réduction qui bouge, pour que l'aiguille et la lampe travaillent.

#include "editor/PairEnregistreur.h"
#include "editor/TolvaEditor.h"
#include "processor/TolvaProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_FenetreUnTic (benchmark::State& etat)
{
    static juce::ScopedJuceInitialiser_GUI juce;

    TolvaProcessor processeur;
    processeur.setRateAndBufferSizeDetails (48000.0, 512);
    processeur.prepareToPlay (48000.0, 512);
    TolvaEditor editeur (processeur);
    // Les tics viennent du banc, un par tour.
    editeur.stopTimer();

    essai::CadreEnregistreur cadre (editeur);
    auto& pair = cadre.pair();
    editeur.repaint();
    pair.peindre();
    const auto* plaque = editeur.facade.getPixelData();

    auto& c = processeur.compresseur;
    int tour = 0;
    for (auto _ : etat)
    {
        c.reductionGain.store ((float) (tour % 24));
        c.mesureLampe.store ((float) (tour % 10) / 10.0f);
        ++tour;

        editeur.timerCallback();
        pair.peindre();
    }

    if (editeur.facade.getPixelData() != plaque)
        etat.SkipWithError ("un tic a rendu la plaque de nouveau");

    etat.counters["part_coeur_pc"] = benchmark::Counter ((double) etat.iterations() / 3000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

BENCHMARK (BM_FenetreUnTic)->Unit (benchmark::kMicrosecond);
