#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE veut son gestionnaire de messages vivant pendant les tests : fil des messages, minuteurs, polices.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
