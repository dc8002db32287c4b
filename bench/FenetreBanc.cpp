// Un tic du minuteur de la fenêtre et les peintures qu'il provoque : les seules zones qu'il salit,
// peintes dans une image de la taille de la fenêtre comme un pair les peindrait.
//
//   ./build/bench/bancs --benchmark_filter=Fenetre
//
// part_coeur_pc : la part d'un cœur que coûtent 30 tics par seconde, en pour cent (but : sous 2,
// limite : 5). Le cadran montre une réduction qui bouge, pour que l'aiguille et la lampe travaillent.

#include "editor/PairEnregistreur.h"
#include "editor/TolvaEditor.h"
#include "processor/TolvaProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// À part, pour qu'un profileur isole ce que coûte un tour.
[[gnu::noinline]] void unTic (TolvaEditor& editeur, essai::PairEnregistreur& pair)
{
    editeur.timerCallback();
    pair.peindre();
}

void BM_FenetreUnTic (benchmark::State& etat)
{
    // Pas de statique : JUCE s'arrêterait après la liste de ses objets à détruire, déjà détruite.
    juce::ScopedJuceInitialiser_GUI juce;

    TolvaProcessor processeur;
    processeur.setRateAndBufferSizeDetails (48000.0, 512);
    processeur.prepareToPlay (48000.0, 512);
    TolvaEditor editeur (processeur);
    // Les tics viennent du banc, un par tour.
    editeur.stopTimer();

    essai::CadreEnregistreur cadre (editeur);
    auto& pair = cadre.pair();
    // Un premier tic hors mesure remplit les caches de glyphes et de chemins.
    editeur.timerCallback();
    pair.peindre();
    const auto* plaque = editeur.facade.getPixelData();

    auto& c = processeur.compresseur;
    int tour = 0;
    const auto debut = std::chrono::steady_clock::now();
    for (auto _ : etat)
    {
        c.reductionGain.store ((float) (tour % 24));
        c.mesureLampe.store ((float) (tour % 10) / 10.0f);
        ++tour;

        unTic (editeur, pair);
    }

    if (editeur.facade.getPixelData() != plaque)
        etat.SkipWithError ("un tic a rendu la plaque de nouveau");

    // Le temps d'un tic, trente fois par seconde, en pour cent d'une seconde.
    const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
    etat.counters["part_coeur_pc"] = duree.count() / (double) etat.iterations() * 30.0 * 100.0;
}
}

BENCHMARK (BM_FenetreUnTic)->Unit (benchmark::kMicrosecond);
