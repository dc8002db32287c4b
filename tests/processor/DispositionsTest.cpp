/*
 * Checks which bus layouts the processor accepts, by building layouts with the main input first,
 * the key second and one output. The table accepts only mono to mono or stereo to stereo, with the
 * key disabled, mono or stereo. A layout with no second input bus is also accepted.
 */
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Ensemble = juce::AudioChannelSet;

    // One row of the table: main input, main output and key sets, and whether
    // checkBusesLayoutSupported must accept them; nom only labels a failure.
    struct Cas
    {
        const char* nom;
        Ensemble entree, sortie, cle;
        bool acceptee;
    };

    const Cas dispositions[] = {
        { "stereo, sidechain coupee", Ensemble::stereo(), Ensemble::stereo(), Ensemble::disabled(), true },
        { "mono", Ensemble::mono(), Ensemble::mono(), Ensemble::disabled(), true },
        { "mono vers stereo", Ensemble::mono(), Ensemble::stereo(), Ensemble::disabled(), false },
        { "stereo vers mono", Ensemble::stereo(), Ensemble::mono(), Ensemble::disabled(), false },
        { "5.1", Ensemble::create5point1(), Ensemble::create5point1(), Ensemble::disabled(), false },
        { "bus principal coupe", Ensemble::disabled(), Ensemble::disabled(), Ensemble::disabled(), false },
        { "un canal discret n'est pas du mono", Ensemble::discreteChannels (1), Ensemble::discreteChannels (1), Ensemble::disabled(), false },
        { "stereo, sidechain mono", Ensemble::stereo(), Ensemble::stereo(), Ensemble::mono(), true },
        { "stereo, sidechain stereo", Ensemble::stereo(), Ensemble::stereo(), Ensemble::stereo(), true },
        { "mono, sidechain stereo", Ensemble::mono(), Ensemble::mono(), Ensemble::stereo(), true },
        { "stereo, sidechain a trois canaux", Ensemble::stereo(), Ensemble::stereo(), Ensemble::createLCR(), false },
    };
}

TEST (Dispositions, TableDesBusAcceptes)
{
    TolvaProcessor p;
    for (const auto& c : dispositions)
    {
        juce::AudioProcessor::BusesLayout d;
        d.inputBuses.add (c.entree);
        // The key always goes second in the input list, after the main input.
        d.inputBuses.add (c.cle);
        d.outputBuses.add (c.sortie);
        EXPECT_EQ (p.checkBusesLayoutSupported (d), c.acceptee) << c.nom;
    }
}

TEST (Dispositions, SansSecondBusDEntree)
{
    TolvaProcessor p;
    juce::AudioProcessor::BusesLayout d;
    d.inputBuses.add (Ensemble::stereo());
    d.outputBuses.add (Ensemble::stereo());
    // This goes through JUCE's public isBusesLayoutSupported rather than
    // checkBusesLayoutSupported, with only one input bus in the layout.
    EXPECT_TRUE (p.isBusesLayoutSupported (d));
}
