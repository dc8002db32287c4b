/*
 * Loads the built module into a fresh host once per case, asks it to prepare at 48 kHz and 512
 * samples with a given bus layout, and checks whether that layout is accepted. For accepted
 * layouts, it also checks the main input and sidechain channel counts the plugin ended up with.
 */
#include "Module.h"

// Ce que l'hôte obtient en négociant les bus avec le module construit.
TEST (DispositionsHote, NegocieesAvecLeModule)
{
    struct Cas { const char* nom; hote::Disposition d; bool acceptee; };
    const Cas cas[] = {
        { "stereo", { 2, 0, -1 }, true },
        { "mono", { 1, 0, -1 }, true },
        { "mono vers stereo", { 1, 0, 2 }, false },
        { "5.1", { 6, 0, -1 }, false },
        { "stereo, sidechain mono", { 2, 1, -1 }, true },
        { "stereo, sidechain stereo", { 2, 2, -1 }, true },
        { "stereo, sidechain a trois canaux", { 2, 3, -1 }, false },
    };

    for (const auto& c : cas)
    {
        // Each case gets its own host and a freshly loaded module, so no case depends on the
        // layout a previous one negotiated.
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
        EXPECT_EQ (h.preparer (48000.0, 512, c.d), c.acceptee) << c.nom;
        if (c.acceptee)
        {
            EXPECT_EQ (h.plugin().getMainBusNumInputChannels(), c.d.canaux) << c.nom;
            EXPECT_EQ (h.plugin().getChannelCountOfBus (true, 1), c.d.canauxSidechain) << c.nom;
        }
    }
}
