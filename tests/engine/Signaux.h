/*
 * Test helpers: Tampon owns one float vector per channel plus a ready-made pointer array for
 * traiter, with generators for noise bursts, constants and sines. traiterParBlocs feeds a Tampon,
 * and optionally a key, to the engine in host-sized chunks. identiques and toutFini compare and
 * check results.
 */
#pragma once

#include "engine/Compresseur.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Tampon multicanal de test, avec ses tableaux de pointeurs prêts pour traiter.
struct Tampon
{
    std::vector<std::vector<float>> voies;
    std::vector<float*> pointeurs;

    Tampon (int canaux, int n, const std::function<float (int c, int i)>& valeur = {})
        : voies ((size_t) canaux, std::vector<float> ((size_t) n, 0.0f))
    {
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < n; ++i)
                voies[(size_t) c][(size_t) i] = valeur ? valeur (c, i) : 0.0f;
        // pointeurs must be rebuilt whenever voies is reassigned, or they would point into freed
        // or foreign storage.
        majPointeurs();
    }

    // Copies rebuild their own pointers; having a declared copy constructor also means moves go
    // through these copies.
    Tampon (const Tampon& autre) : voies (autre.voies) { majPointeurs(); }
    Tampon& operator= (const Tampon& autre)
    {
        voies = autre.voies;
        majPointeurs();
        return *this;
    }

    void majPointeurs()
    {
        pointeurs.clear();
        for (auto& v : voies)
            pointeurs.push_back (v.data());
    }

    int canaux() const { return (int) voies.size(); }
    // Reads channel 0, so the buffer must have at least one channel.
    int taille() const { return (int) voies[0].size(); }
    float& at (int c, int i) { return voies[(size_t) c][(size_t) i]; }

    // Pointeurs décalés de debut échantillons, pour traiter un morceau.
    std::vector<float*> depuis (int debut)
    {
        // The pointers stay valid only while voies is not resized; debut must lie within the
        // buffer.
        std::vector<float*> p;
        for (auto& v : voies)
            p.push_back (v.data() + debut);
        return p;
    }

    std::vector<const float*> lectureDepuis (int debut) const
    {
        std::vector<const float*> p;
        for (auto& v : voies)
            p.push_back (v.data() + debut);
        return p;
    }
};

// Deux tampons égaux au bit près.
inline bool identiques (const Tampon& a, const Tampon& b)
{
    // Uses a's channel count and length, so b must be at least as large.
    for (int c = 0; c < a.canaux(); ++c)
        if (std::memcmp (a.voies[(size_t) c].data(), b.voies[(size_t) c].data(), sizeof (float) * (size_t) a.taille()) != 0)
            return false;
    return true;
}

inline bool toutFini (const Tampon& t)
{
    for (const auto& voie : t.voies)
        for (float x : voie)
            if (! std::isfinite (x))
                return false;
    return true;
}

// Bruit à rafales : des passages calmes et forts pour faire travailler le détecteur et les enveloppes.
inline Tampon bruitARafales (int canaux, int n, int graine, float calme = 0.03f, float fort = 0.7f, int periode = 3000)
{
    // A fixed seed gives the same buffer on every run; the fill walks channel 0 first, then
    // channel 1, consuming the random draws in that order.
    juce::Random alea (graine);
    return Tampon (canaux, n, [&] (int c, int i)
    {
        // With periode 3000, samples 0–2999 are quiet, 3000–5999 are loud, and so on.
        const float niveau = ((i / periode) % 2 == 0) ? calme : fort;
        const float sinus = std::sin (2.0f * 3.14159265f * (float) (110 + 37 * c) * (float) i / 48000.0f);
        return niveau * (0.6f * (alea.nextFloat() * 2.0f - 1.0f) + 0.4f * sinus);
    });
}

inline Tampon constante (int canaux, int n, float v)
{
    return Tampon (canaux, n, [v] (int, int) { return v; });
}

inline Tampon sinus (int canaux, int n, float amplitude, double frequence, double fs)
{
    return Tampon (canaux, n, [=] (int, int i)
    {
        return amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * frequence * i / fs);
    });
}

// Traite tout le tampon en blocs hôtes de taille bloc.
inline void traiterParBlocs (Compresseur& moteur, Tampon& audio, int bloc, const ReglagesCompresseur& r,
                             const Tampon* cle = nullptr, int nombreCanaux = -1)
{
    const int nc = nombreCanaux < 0 ? audio.canaux() : nombreCanaux;
    for (int debut = 0; debut < audio.taille(); debut += bloc)
    {
        // The last chunk may be shorter: 48000 samples in blocks of 512 give 93 full blocks and
        // one of 384.
        const int n = std::min (bloc, audio.taille() - debut);
        auto p = audio.depuis (debut);
        if (cle != nullptr)
        {
            auto k = cle->lectureDepuis (debut);
            moteur.traiter (p.data(), nc, n, r, k.data(), cle->canaux());
        }
        else
        {
            moteur.traiter (p.data(), nc, n, r, nullptr, 0);
        }
    }
}

// Amplitude d'une constante dont le détecteur lit niveau dB : 10 log10 (2 a²) = niveau.
inline float constantePourNiveau (float niveauDb)
{
    // Example: −20 dB gives √(0.01 / 2) ≈ 0.0707, and 10·log10(2·0.005) = −20.
    return (float) std::sqrt (std::pow (10.0, niveauDb / 10.0) / 2.0);
}
