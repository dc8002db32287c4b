/*
 * Provides helpers shared by the processor tests. regler sets a parameter from a raw value through
 * the host-notifying path, and remplir writes a test sine. Processeur holds a TolvaProcessor whose
 * bus layout is set before prepareToPlay, the order a host follows.
 */
#pragma once

#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

// Un processeur tel qu'un hôte le tient : disposition posée, préparé, prêt à recevoir des blocs.
namespace essai
{
    inline void regler (TolvaProcessor& p, const char* id, float brut)
    {
        auto* param = p.etat.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (brut));
    }

    inline void remplir (juce::AudioBuffer<float>& b, float niveau, int debut = 0)
    {
        // The phase follows debut + i, so advancing debut by the block length continues one sine
        // across calls without a jump. Adding the channel index to the phase makes each channel
        // differ.
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, niveau * std::sin (0.07f * (float) (debut + i) + (float) c));
    }

    // Processeur préparé avec la sidechain allumée ou non, prêt à recevoir des blocs.
    struct Processeur
    {
        TolvaProcessor p;
        juce::MidiBuffer midi;

        explicit Processeur (int canaux = 2, int canauxCle = 0, double frequence = 48000.0, int bloc = 512)
        {
            juce::AudioProcessor::BusesLayout d;
            // Channel counts map to bus sets: 0 disables the bus, 1 is mono, and any other count
            // is stereo.
            const auto ensemble = [] (int c) {
                return c == 0 ? juce::AudioChannelSet::disabled()
                              : c == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            };
            d.inputBuses.add (ensemble (canaux));
            // The second input bus is the sidechain key.
            d.inputBuses.add (ensemble (canauxCle));
            d.outputBuses.add (ensemble (canaux));
            EXPECT_TRUE (p.setBusesLayout (d));
            p.prepareToPlay (frequence, bloc);
        }

        void jouer (juce::AudioBuffer<float>& b) { p.processBlock (b, midi); }
    };
}
