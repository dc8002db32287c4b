// Le bureau ne montre ni sa liste d'auditeurs du mode sombre ni sa diffusion ; sous Linux sans
// gestionnaire XSETTINGS, rien ne la déclenche. On ouvre donc Desktop pour cette seule unité,
// après avoir inclus tout le reste normalement.
#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#define private public
#include <juce_gui_basics/juce_gui_basics.h>
#undef private

#include "editor/theme/Suivi.h"

namespace
{
    int auditeurs() { return juce::Desktop::getInstance().darkModeSettingListeners.size(); }
    void diffuser()  { juce::Desktop::getInstance().darkModeChanged(); }
}

TEST (Suivi, SInscritAuBureauEtSenRetire)
{
    const auto avant = auditeurs();
    std::vector<bool> rappels;
    {
        brevald::theme::Suivi suivi ([&] (bool s) { rappels.push_back (s); });
        EXPECT_EQ (auditeurs(), avant + 1);
        EXPECT_EQ (suivi.sombre, estSombre());
        EXPECT_TRUE (rappels.empty());   // le propriétaire applique lui-même l'état initial

        // Un avis sans changement n'applique rien.
        diffuser();
        EXPECT_TRUE (rappels.empty());

        // Un état vu différent de celui du système : un seul rappel, avec l'état du système.
        suivi.sombre = ! estSombre();
        diffuser();
        ASSERT_EQ (rappels.size(), 1u);
        EXPECT_EQ (rappels[0], estSombre());
        EXPECT_EQ (suivi.sombre, estSombre());

        diffuser();
        EXPECT_EQ (rappels.size(), 1u);
    }
    EXPECT_EQ (auditeurs(), avant);
    diffuser();
    EXPECT_EQ (rappels.size(), 1u);
}

TEST (Suivi, SansRappelLeChangementEstNoteQuandMeme)
{
    brevald::theme::Suivi suivi ({});
    suivi.sombre = ! estSombre();
    diffuser();
    EXPECT_EQ (suivi.sombre, estSombre());
}
