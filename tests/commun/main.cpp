#include "commun/PortEssai.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE veut son gestionnaire de messages vivant pendant les tests : fil des messages, minuteurs, polices.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Toute instance créée par un test cherche son chef sur des ports à elle : jamais sur ceux
    // d'un chef lancé à côté sur cette machine.
    if (std::getenv ("BREVALD_PORT_ESSAI") == nullptr)
        essai::choisirPortEssai();

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
