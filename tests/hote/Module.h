#pragma once

#include "hote/Hote.h"

#include <gtest/gtest.h>

namespace essai
{
    inline juce::File moduleR2V() { return juce::File (R2V_CHEMIN_VST3); }

    // Un module chargé et préparé en stéréo à 48 kHz, blocs de 512.
    struct ModuleCharge : public testing::Test
    {
        hote::Hote h;

        void SetUp() override
        {
            juce::String erreur;
            ASSERT_TRUE (h.charger (moduleR2V(), 48000.0, 512, erreur)) << erreur;
            ASSERT_TRUE (h.preparer (48000.0, 512, {}));
        }
    };
}
