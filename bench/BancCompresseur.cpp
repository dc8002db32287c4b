// Débit de Compresseur::traiter en stéréo à 48 kHz, comparé au plancher du dessin : le même
// suréchantillonneur et la même courbe de lampe, seuls, sur les mêmes tampons.
//
//   cmake --build build --target bancs && ./build/bench/bancs --benchmark_min_time=1
//
// items_per_second : échantillons par canal et par seconde ; x_temps_reel : multiples du temps réel
// (affiché « /s » par Google Benchmark) ; rapport : temps du moteur sur temps du plancher, mesurés
// en alternance, à tenir sous 1,5.

#include "engine/Compresseur.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr double frequence = 48000.0;
constexpr int canaux = 2;
constexpr int longueurSource = 48000;   // une seconde de bruit, parcourue en boucle

// Bruit stéréo reproductible, avec des passages forts pour que la compression travaille.
struct Sources
{
    std::vector<float> audio[canaux], cle[canaux];

    Sources()
    {
        juce::Random alea (1234);
        for (int c = 0; c < canaux; ++c)
        {
            audio[c].resize (longueurSource);
            cle[c].resize (longueurSource);
            for (int i = 0; i < longueurSource; ++i)
            {
                const float niveau = (i / 6000) % 2 == 0 ? 0.1f : 0.6f;
                audio[c][(size_t) i] = niveau * (alea.nextFloat() * 2.0f - 1.0f);
                cle[c][(size_t) i] = 0.5f * (alea.nextFloat() * 2.0f - 1.0f);
            }
        }
    }
};

const Sources& sources()
{
    static const Sources s;
    return s;
}

// Le bloc hôte du tour : copie de la source à la position courante (la copie coûte pareil des deux côtés).
struct Blocs
{
    int bloc;
    int position = 0;
    std::vector<float> travail[canaux];
    float* pointeurs[canaux];
    const float* cle[canaux];

    explicit Blocs (int taille) : bloc (taille)
    {
        for (int c = 0; c < canaux; ++c)
        {
            travail[c].resize ((size_t) taille);
            pointeurs[c] = travail[c].data();
        }
    }

    void suivant()
    {
        if (position + bloc > longueurSource)
            position = 0;
        for (int c = 0; c < canaux; ++c)
        {
            std::memcpy (travail[c].data(), sources().audio[c].data() + position, sizeof (float) * (size_t) bloc);
            cle[c] = sources().cle[c].data() + position;
        }
        position += bloc;
    }
};

ReglagesCompresseur tousLesEtages (int mode)
{
    ReglagesCompresseur r;
    r.mode = mode;
    r.filtre = 120.0f;
    r.mix = 50.0f;
    r.externe = true;
    r.seuil = -24.0f;
    return r;
}

struct Moteur
{
    Compresseur compresseur;
    Blocs blocs;
    ReglagesCompresseur reglages;
    bool avecCle;

    Moteur (int bloc, int mode, bool cle) : blocs (bloc), reglages (tousLesEtages (mode)), avecCle (cle)
    {
        compresseur.preparer (frequence, bloc, canaux);
    }

    void tour()
    {
        blocs.suivant();
        compresseur.traiter (blocs.pointeurs, canaux, blocs.bloc, reglages,
                             avecCle ? blocs.cle : nullptr, avecCle ? canaux : 0);
        benchmark::DoNotOptimize (blocs.travail[0].data());
    }
};

// Le plancher : suréchantillonneur imposé (2x, demi-bande FIR équiondulation, qualité maximale,
// latence entière) et saturer, rien d'autre.
struct Plancher
{
    juce::dsp::Oversampling<float> surechantillonneur { (size_t) canaux, 1,
        juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true };
    Blocs blocs;

    explicit Plancher (int bloc) : blocs (bloc)
    {
        surechantillonneur.initProcessing ((size_t) bloc);
        surechantillonneur.reset();
    }

    void tour()
    {
        blocs.suivant();
        juce::dsp::AudioBlock<float> bloc (blocs.pointeurs, (size_t) canaux, (size_t) blocs.bloc);
        auto haut = surechantillonneur.processSamplesUp (bloc);
        for (size_t c = 0; c < haut.getNumChannels(); ++c)
        {
            float* y = haut.getChannelPointer (c);
            for (size_t i = 0; i < haut.getNumSamples(); ++i)
                y[i] = saturer (y[i]);
        }
        surechantillonneur.processSamplesDown (bloc);
        benchmark::DoNotOptimize (blocs.travail[0].data());
    }
};

void compteurs (benchmark::State& state, int bloc)
{
    const auto echantillons = (double) state.iterations() * bloc;
    state.SetItemsProcessed ((int64_t) echantillons);
    state.counters["x_temps_reel"] = benchmark::Counter (echantillons / frequence, benchmark::Counter::kIsRate);
}

// Tous les étages actifs : Fixed-Manual, filtre, mix 50 %, clé externe.
void BM_Moteur (benchmark::State& state)
{
    const int bloc = (int) state.range (0);
    Moteur m (bloc, 2, true);
    for (auto _ : state)
        m.tour();
    compteurs (state, bloc);
}
BENCHMARK (BM_Moteur)->Arg (64)->Arg (512)->Arg (4096);

void BM_Plancher (benchmark::State& state)
{
    const int bloc = (int) state.range (0);
    Plancher p (bloc);
    for (auto _ : state)
        p.tour();
    compteurs (state, bloc);
}
BENCHMARK (BM_Plancher)->Arg (64)->Arg (512)->Arg (4096);

// Blocs de 512 : chaque mode, avec et sans sidechain (filtre et mix 50 % toujours actifs).
void BM_MoteurParMode (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const bool cle = state.range (1) != 0;
    Moteur m (512, mode, cle);
    for (auto _ : state)
        m.tour();
    compteurs (state, 512);
    state.SetLabel (std::string (mode == 0 ? "Fixed" : mode == 1 ? "Manual" : "Fixed-Manual")
                    + (cle ? ", sidechain" : ", sans sidechain"));
}
BENCHMARK (BM_MoteurParMode)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });

// Rapport moteur / plancher, mesurés en alternance sur les mêmes blocs pour partager les conditions
// de la machine ; le temps rapporté est celui du moteur, « rapport » est le chiffre à tenir sous 1,5.
void BM_RapportAuPlancher (benchmark::State& state)
{
    using Horloge = std::chrono::steady_clock;
    const int bloc = (int) state.range (0);
    constexpr int toursParMesure = 16;
    Moteur m (bloc, 2, true);
    Plancher p (bloc);
    double tempsMoteur = 0.0, tempsPlancher = 0.0;

    for (auto _ : state)
    {
        const auto t0 = Horloge::now();
        for (int i = 0; i < toursParMesure; ++i)
            p.tour();
        const auto t1 = Horloge::now();
        for (int i = 0; i < toursParMesure; ++i)
            m.tour();
        const auto t2 = Horloge::now();

        const double dp = std::chrono::duration<double> (t1 - t0).count();
        const double dm = std::chrono::duration<double> (t2 - t1).count();
        tempsPlancher += dp;
        tempsMoteur += dm;
        state.SetIterationTime (dm / toursParMesure);
    }

    compteurs (state, bloc);
    state.counters["rapport"] = tempsPlancher > 0.0 ? tempsMoteur / tempsPlancher : 0.0;
}
BENCHMARK (BM_RapportAuPlancher)->Arg (64)->Arg (512)->Arg (4096)->UseManualTime();
} // namespace
