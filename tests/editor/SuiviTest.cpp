#include "editor/theme/Palette.h"

#include <gtest/gtest.h>

#include "editor/theme/Suivi.h"

// Le bureau ne diffuse aucun changement de thème sans écran : on joue son avis directement.
TEST (Suivi, UnAvisNAppliqueQueCeQuiAChange)
{
    std::vector<bool> rappels;
    brevald::theme::Suivi suivi ([&] (bool s) { rappels.push_back (s); });
    EXPECT_EQ (suivi.sombre, estSombre());
    EXPECT_TRUE (rappels.empty());   // le propriétaire applique lui-même l'état initial

    // Un avis sans changement n'applique rien.
    suivi.darkModeSettingChanged();
    EXPECT_TRUE (rappels.empty());

    // Un état vu différent de celui du système : un seul rappel, avec l'état du système.
    suivi.sombre = ! estSombre();
    suivi.darkModeSettingChanged();
    ASSERT_EQ (rappels.size(), 1u);
    EXPECT_EQ (rappels[0], estSombre());
    EXPECT_EQ (suivi.sombre, estSombre());

    suivi.darkModeSettingChanged();
    EXPECT_EQ (rappels.size(), 1u);
}

TEST (Suivi, SansRappelLeChangementEstNoteQuandMeme)
{
    brevald::theme::Suivi suivi ({});
    suivi.sombre = ! estSombre();
    suivi.darkModeSettingChanged();
    EXPECT_EQ (suivi.sombre, estSombre());
}
