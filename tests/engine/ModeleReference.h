/*
 * Reference model of the compressor, computed one sample at a time: per sample it forms a detector
 * level from the loudest squared channel of the input or key, turns it into a soft-knee gain
 * reduction, runs it through a manual attack/release envelope and a fast/slow pair with memory,
 * and picks one by mode. The smoothed reduction and makeup gain are applied into traite, which is
 * then upsampled by JUCE, shaped by lampe and downsampled. Last, wet and latency-delayed dry are
 * each DC-blocked and blended by a smoothed mix. All envelopes, filters and smoothers persist
 * between calls to traiter.
 */
#pragma once

// Modèle de référence du moteur, écrit échantillon par échantillon à partir des formules, sans rien
// reprendre du code du moteur : seul le suréchantillonneur de JUCE est partagé, construit de la même façon.

#include "engine/Compresseur.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

namespace modele
{
constexpr double pi = 3.14159265358979323846;

// Soft knee 10 dB wide around the threshold, in dB above it. With ratio 10 the slope is 0.9: d = 0
// gives 0.9·25/20 = 1.125 dB, and d = 5 gives 4.5 dB from both branches, so the curve is
// continuous.
inline float reductionStatique (float d, float ratio)
{
    // Ratios below 1 count as 1, which makes the slope 0 and the reduction 0 everywhere.
    const float r = ratio < 1.0f ? 1.0f : ratio;
    const float pente = 1.0f - 1.0f / r;

    if (d <= -5.0f)
        return 0.0f;
    if (d >= 5.0f)
        return pente * d;
    return pente * (d + 5.0f) * (d + 5.0f) / 20.0f;
}

inline float lampe (float x)
{
    return 2.0f * tanhf (0.5f * (x + 0.08f * x * x));
}

struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    // High-pass biquad with Q = 1/√2, coefficients normalized by a0; the cutoff is capped at
    // 0.45·fs so that w stays below π.
    void concevoir (double fc, double fs)
    {
        const double f = fc < 0.45 * fs ? fc : 0.45 * fs;
        const double w = 2.0 * pi * f / fs;
        const double q = 1.0 / std::sqrt (2.0);
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + std::cos (w)) / 2.0 / a0;
        b1 = -(1.0 + std::cos (w)) / a0;
        b2 = b0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    // Transposed direct form II: z1 and z2 carry the state from one sample to the next.
    double filtrer (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Un bloc à la fois, sans découpage : le suréchantillonneur du modèle est dimensionné pour tout le bloc.
struct Modele
{
    double fs = 48000;
    int nc = 2;
    // Oversampling factor argument 1 means 2× in JUCE; both filters are built before processing.
    std::unique_ptr<juce::dsp::Oversampling<float>> os;
    juce::AudioBuffer<float> traite;
    int lat = 0;
    // Dry delay lines, one per channel, lat samples long so the dry path lines up with the wet
    // path's oversampling latency.
    std::vector<float> ligne[2];
    int pos = 0;
    Biquad hp[2];
    // -1 means no filter has been designed yet, so the first active cutoff always designs one.
    float filtreCourant = -1;
    // r is the DC blocker pole; bx/by hold the previous input and output, indices 0–1 for wet and
    // 2–3 for dry.
    double r = 0, bx[4] {}, by[4] {};
    double det = 0;
    double manuelle = 0, rapide = 0, lente = 0, memoire = 0;   // les enveloppes sont en double
    float marche = 1, gain = -1, mix = -1;
    float derniereReduction = 0;
    float crete = 0;
    std::vector<float> reductions;    // réduction de chaque échantillon du dernier bloc

    Modele (double frequence, int canaux, int tailleMax) : fs (frequence), nc (canaux)
    {
        os = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) nc, 1,
                 juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os->initProcessing ((size_t) tailleMax);
        os->reset();
        lat = (int) std::lround (os->getLatencyInSamples());
        traite.setSize (nc, tailleMax);
        for (auto& l : ligne)
            l.assign ((size_t) std::max (lat, 1), 0.0f);
        // Pole for a DC blocker whose corner is around 8 Hz.
        r = std::exp (-2.0 * pi * 8.0 / fs);
    }

    // One-pole smoothing step for time constant tau in seconds: at 48 kHz, tau = 0.02 gives 1 −
    // e^(−1/960) ≈ 0.00104.
    static double coef (double tau, double fs) { return 1.0 - std::exp (-1.0 / (tau * fs)); }

    void traiter (float* const* audio, int n, const ReglagesCompresseur& reg, const float* const* cle, int ncCle)
    {
        const bool externe = reg.externe && cle != nullptr && ncCle > 0;
        // 20 Hz or less turns the key filter off; the filters are redesigned only when the cutoff
        // moves by more than 0.01 Hz.
        const bool filtre = reg.filtre > 20.5f;
        if (filtre && std::abs (reg.filtre - filtreCourant) > 0.01f)
        {
            hp[0].concevoir (reg.filtre, fs);
            hp[1].concevoir (reg.filtre, fs);
            filtreCourant = reg.filtre;
        }

        const float ratio = reg.ratio < 1 ? 1.0f : (reg.ratio > 20 ? 20.0f : reg.ratio);
        // Attack is read in milliseconds with a 0.5 ms floor, while release is read in seconds
        // with a 0.05 s floor.
        const double att = coef ((reg.attaque < 0.5f ? 0.5 : (double) reg.attaque) / 1000.0, fs);
        const double rel = coef (reg.relache < 0.05f ? 0.05 : (double) reg.relache, fs);
        const double relRapide = coef (0.060, fs);
        const float lissage = (float) coef (0.020, fs);
        const double detCoefD = 1.0 - std::exp (-1.0 / (0.005 * fs));   // le détecteur reste en double
        const float cibleMarche = reg.compression ? 1.0f : 0.0f;
        const float g = reg.gain < 0 ? 0.0f : (reg.gain > 30 ? 30.0f : reg.gain);
        const float cibleGain = (float) std::pow (10.0, g / 20.0);
        // gain and mix start at -1, so the first call jumps straight to the target instead of
        // gliding to it.
        if (gain < 0)
            gain = cibleGain;
        float cibleMix = reg.mix / 100.0f;
        cibleMix = cibleMix < 0 ? 0.0f : (cibleMix > 1 ? 1.0f : cibleMix);
        if (mix < 0)
            mix = cibleMix;

        reductions.assign ((size_t) n, 0.0f);
        derniereReduction = 0;

        for (int i = 0; i < n; ++i)
        {
            double K = 0;
            for (int c = 0; c < nc; ++c)
            {
                // A key with fewer channels than the input feeds its last channel to the remaining
                // ones.
                double k = externe ? cle[c < ncCle ? c : ncCle - 1][i] : audio[c][i];
                if (filtre)
                    k = hp[c].filtrer (k);
                K = std::max (K, k * k);
            }
            det += (K - det) * detCoefD;
            // Twice the mean square gives the peak level of a sine, since a² / 2 · 2 = a². The
            // 1e-20 floor keeps silence at −200 dB instead of −∞.
            const float L = 10.0f * std::log10 ((float) (2.0 * det + 1e-20));
            const double cs = reductionStatique (L - reg.seuil, ratio);
            manuelle += (cs - manuelle) * (cs > manuelle ? att : rel);

            const double F = rapide, S = lente, M = memoire;
            // The fast and slow attack rate grows with how far cs exceeds their average: 0 dB
            // gives 1/(0.01·fs), 12 dB gives three times that, capped at 1.
            double ga = (std::max (0.0, cs - (S + F) / 2) / 6 + 1) / (0.01 * fs);
            ga = std::min (ga, 1.0);
            rapide = F + (cs - F) * (cs > F ? ga : relRapide);
            // The slow release time constant runs from 0.5 s when memoire is 0 to 5 s when it is
            // 1.
            lente = S + (cs - S) * (cs > S ? ga : 1.0 / ((4.5 * M + 0.5) * fs));
            // memoire rises toward 1 with a 3 s constant while the reduction exceeds 1 dB, and
            // otherwise falls toward 0 with a 5 s constant.
            memoire = cs > 1.0 ? M + (1 - M) / (3 * fs) : M - M / (5 * fs);
            const double O = (lente + rapide) / 2;
            // Mode 0 uses the fast/slow average, mode 1 the manual envelope, and any other value
            // the larger of the two.
            const double sel = reg.mode == 0 ? O : (reg.mode == 1 ? manuelle : std::max (manuelle, O));
            marche += (cibleMarche - marche) * lissage;
            gain += (cibleGain - gain) * lissage;
            const float R = (float) (sel * marche);
            reductions[(size_t) i] = R;
            derniereReduction = R;
            const float G = (float) std::pow (10.0f, -R / 20.0f) * gain;
            for (int c = 0; c < nc; ++c)
                traite.setSample (c, i, G * audio[c][i]);
        }

        juce::dsp::AudioBlock<float> bloc (traite.getArrayOfWritePointers(), (size_t) nc, 0, (size_t) n);
        auto haut = os->processSamplesUp (bloc);
        // The peak is taken from the upsampled signal before lampe shapes it.
        crete = 0;
        for (size_t c = 0; c < haut.getNumChannels(); ++c)
            for (size_t j = 0; j < haut.getNumSamples(); ++j)
            {
                crete = std::max (crete, std::abs (haut.getSample ((int) c, (int) j)));
                haut.setSample ((int) c, (int) j, lampe (haut.getSample ((int) c, (int) j)));
            }
        // Downsampling writes back through bloc into traite, so the loop below reads the shaped
        // signal.
        os->processSamplesDown (bloc);

        for (int i = 0; i < n; ++i)
        {
            mix += (cibleMix - mix) * lissage;
            for (int c = 0; c < nc; ++c)
            {
                const float x = audio[c][i];
                // Each dry sample is read out lat samples after it was written, then replaced by
                // the current input.
                const float d = ligne[c][(size_t) pos];
                ligne[c][(size_t) pos] = x;
                const double s = traite.getSample (c, i);
                // DC blocker y = x − x₁ + r·y₁, applied separately to the wet and the dry signal
                // before they are blended.
                const double yw = s - bx[c] + r * by[c];
                bx[c] = s;
                by[c] = yw;
                const double yd = d - bx[2 + c] + r * by[2 + c];
                bx[2 + c] = d;
                by[2 + c] = yd;
                audio[c][i] = (float) (mix * yw + (1.0 - mix) * yd);
            }
            pos = (pos + 1) % lat;
        }
    }
};
} // namespace modele
