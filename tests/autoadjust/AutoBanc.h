#pragma once

#include "autoadjust/Auto.h"
#include "commun/Messages.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace essai::autoreglage
{
    using brevald::autoreglage::Auto;
    using brevald::autoreglage::Resultat;

    // Les textes attendus sont écrits ici à la main, en UTF-8, indépendamment du code.
    inline juce::String utf8 (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); }

    // Ce que la préparation de l'instance fait de la capture (sous le verrou, jamais pendant l'audio).
    inline void preparerCapture (Auto& a, double frequence, int canauxEntree)
    {
        std::lock_guard<std::mutex> garde (a.verrou);
        const auto k = juce::jlimit (1, 2, canauxEntree);
        const auto longueur = (int) std::ceil (6.0 * frequence);

        if (std::abs (frequence - a.frequence) > 0.5 || k != a.capture.getNumChannels()
            || longueur != a.capture.getNumSamples())
        {
            a.enCapture.store (false);
            if (k != a.capture.getNumChannels() || longueur != a.capture.getNumSamples())
                a.dimensionnerCapture (k, longueur);
            a.frequence = frequence;
            a.echantillonsCaptures.store (0);
        }
    }

    // Ce que le rappel audio fait d'un bloc pendant l'écoute : sans verrou.
    inline void ajouterBloc (Auto& a, const juce::AudioBuffer<float>& bloc)
    {
        if (! a.enCapture.load())
            return;

        const auto n = bloc.getNumSamples();
        const auto m = bloc.getNumChannels();
        const auto position = a.echantillonsCaptures.load();
        const auto place = a.capture.getNumSamples() - position;

        if (n < 1 || m < 1 || place < 1 || bloc.getMagnitude (0, n) < 0.001f)
            return;

        const auto q = juce::jmin (place, n);
        for (int j = 0; j < a.capture.getNumChannels(); ++j)
            juce::FloatVectorOperations::copy (a.canauxCapture[j] + position, bloc.getReadPointer (juce::jmin (j, m - 1)), q);

        if (a.echantillonsCaptures.fetch_add (q) + q >= a.capture.getNumSamples())
            a.enCapture.store (false);
    }

    // Phrases de 100 ms dans le médium, pleines puis 12 dB plus bas : une voix au son, six secondes.
    inline juce::AudioBuffer<float> voix (double frequence)
    {
        constexpr double pi = juce::MathConstants<double>::pi;
        const int n = (int) (6.0 * frequence);
        const int segment = (int) (0.1 * frequence);
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            double x = 0.0;
            for (const auto& [f, a] : { std::pair { 300.0, 0.2 }, { 800.0, 0.2 }, { 1500.0, 0.2 }, { 3000.0, 0.1 } })
                x += a * std::sin (2.0 * pi * f * i / frequence);
            x *= (i / segment) % 2 == 0 ? 1.0 : 0.25;
            b.setSample (0, i, (float) x);
            b.setSample (1, i, (float) x);
        }
        return b;
    }

    // L'hôte joue par blocs de 512, sur le fil courant, les échantillons [debut, fin) du signal
    // (jusqu'au bout quand fin vaut -1).
    inline void jouer (TolvaProcessor& p, const juce::AudioBuffer<float>& signal, int debut = 0, int fin = -1)
    {
        constexpr int bloc = 512;
        if (fin < 0)
            fin = signal.getNumSamples();

        juce::AudioBuffer<float> tampon (2, bloc);
        juce::MidiBuffer midi;
        for (; debut < fin; debut += bloc)
        {
            const int n = std::min (bloc, fin - debut);
            tampon.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                tampon.copyFrom (c, 0, signal, c, debut, n);
            p.processBlock (tampon, midi);
        }
    }

    // Signal d'essai : jamais sous la porte de 0,001, différent sur chaque canal et à chaque indice,
    // pour que l'analyse puisse vérifier ce qu'elle reçoit échantillon par échantillon.
    inline float signal (int canal, int indice)
    {
        const auto dent = 0.1f + 0.4f * (float) (indice % 997) / 997.0f;
        return canal == 0 ? dent : -dent;
    }

    // Un vrai fil audio : des blocs de 512 un peu plus vite que le temps réel, `total` échantillons
    // en tout (ou sans fin avec -1), le signal d'essai ou du silence.
    class FilAudio
    {
    public:
        FilAudio (Auto& a, int canaux, int total, bool silence = false)
            : fil ([this, &a, canaux, total, silence]
                   {
                       juce::AudioBuffer<float> bloc (canaux, 512);
                       int envoyes = 0;

                       while (! arret.load() && (total < 0 || envoyes < total))
                       {
                           const auto n = total < 0 ? 512 : juce::jmin (512, total - envoyes);
                           bloc.setSize (canaux, n, false, false, true);
                           for (int c = 0; c < canaux; ++c)
                               for (int i = 0; i < n; ++i)
                                   bloc.setSample (c, i, silence ? 0.0f : signal (c, envoyes + i));

                           ajouterBloc (a, bloc);
                           envoyes += n;
                           std::this_thread::sleep_for (std::chrono::microseconds (100));
                       }

                       fini.store (true);
                   })
        {
        }

        ~FilAudio()
        {
            arret.store (true);
            fil.join();
        }

        std::atomic<bool> arret { false }, fini { false };

    private:
        std::thread fil;
    };

    // Ce que l'hôte voit des paramètres : débuts et fins de geste, changements de valeur.
    struct Gestes : juce::AudioProcessorListener
    {
        struct Evenement
        {
            char quoi; // 'd' début, 'v' valeur, 'f' fin
            int indice;
            float normalisee = 0.0f; // ce que l'hôte reçoit avec 'v' ; hors de la comparaison
            bool operator== (const Evenement& o) const { return quoi == o.quoi && indice == o.indice; }
        };

        std::vector<Evenement> evenements;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int indice, float normalisee) override
        {
            evenements.push_back ({ 'v', indice, normalisee });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int indice) override
        {
            evenements.push_back ({ 'd', indice });
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int indice) override
        {
            evenements.push_back ({ 'f', indice });
        }
    };

    inline void PrintTo (const Gestes::Evenement& e, std::ostream* os) { *os << e.quoi << e.indice; }

    // Une instance réelle pour ses paramètres, et le contrôleur tel que le processeur le tiendra.
    class AutoEssai : public testing::Test
    {
    protected:
        AutoEssai() { processeur.addListener (&gestes); }
        ~AutoEssai() override
        {
            fil.reset();
            processeur.removeListener (&gestes);
        }

        juce::RangedAudioParameter& parametre (const char* id) { return *processeur.etat.getParameter (id); }
        int indice (const char* id) { return parametre (id).getParameterIndex(); }

        float valeur (const char* id)
        {
            auto& p = parametre (id);
            return p.convertFrom0to1 (p.getValue());
        }

        // Comme l'utilisateur au bouton : un geste complet.
        void regler (const char* id, float v)
        {
            auto& p = parametre (id);
            p.beginChangeGesture();
            p.setValueNotifyingHost (p.convertTo0to1 (v));
            p.endChangeGesture();
        }

        bool attendreEtat (int etat, double ms = 3000.0)
        {
            return essai::pomperJusqua ([&] { return reglage.etatAuto.load() == etat; }, ms);
        }

        // Fait l'écoute jusqu'au bout : clic, `total` échantillons du fil audio, puis la fin des 25 s
        // simulée en reculant l'heure de début quand la capture n'est pas pleine.
        void ecouter (int canaux, int total)
        {
            reglage.clic (processeur.etat);
            ASSERT_EQ (reglage.etatAuto.load(), Auto::etatEcoute);
            fil = std::make_unique<FilAudio> (reglage, canaux, total);
            ASSERT_TRUE (essai::pomperJusqua ([&] { return fil->fini.load(); }, 10000.0));
        }

        void finirEcoute() { reglage.debutEcouteMs = juce::Time::getMillisecondCounterHiRes() - 25000.0; }

        TolvaProcessor processeur;
        Auto reglage;
        Gestes gestes;
        std::unique_ptr<FilAudio> fil;
    };
}
