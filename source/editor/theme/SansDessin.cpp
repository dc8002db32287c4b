/*
 * Declares a rotary painter that draws nothing, and one instance of it that is built on first use.
 */
#include "editor/theme/SansDessin.h"

void SansDessin::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}

SansDessin& sansDessin()
{
    static SansDessin instance;
    return instance;
}
