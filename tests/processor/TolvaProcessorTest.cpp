/*
 * Checks a freshly built TolvaProcessor against what it reports to a host: its name, a single
 * unnamed program that ignores renaming, no MIDI, zero tail and latency, no bypass parameter, its
 * default buses, fresh editors and raw parameter cells. Each test builds its own instance, so no
 * state is shared between tests.
 */
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

TEST (TolvaProcessor, IdentiteDUneInstanceNeuve)
{
    TolvaProcessor p;
    EXPECT_EQ (p.getName(), "R2V");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // Program calls have no effect here: program 0 stays current and its name stays empty even
    // after a rename.
    p.setCurrentProgram (0);
    p.changeProgramName (0, "autre");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
}

TEST (TolvaProcessor, BusParDefaut)
{
    struct Attendu { bool entree; int indice; const char* nom; bool actif; };
    // The sidechain is the second input bus; it exists with a stereo layout but starts disabled.
    const Attendu attendus[] = {
        { true, 0, "Entree", true },
        { false, 0, "Sortie", true },
        { true, 1, "Sidechain", false },
    };

    TolvaProcessor p;
    EXPECT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBusCount (false), 1);

    for (const auto& a : attendus)
    {
        auto* bus = p.getBus (a.entree, a.indice);
        ASSERT_NE (bus, nullptr) << a.nom;
        EXPECT_EQ (bus->getName(), a.nom);
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo()) << a.nom;
        EXPECT_EQ (bus->isEnabled(), a.actif) << a.nom;
    }
}

TEST (TolvaProcessor, ChaqueEditeurEstNeuf)
{
    TolvaProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> premier (p.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
    ASSERT_NE (premier, nullptr);
    // Every createEditor call yields a distinct object; each is passed to editorBeingDeleted
    // before its unique_ptr deletes it at scope end.
    EXPECT_NE (premier.get(), second.get());
    p.editorBeingDeleted (premier.get());
    p.editorBeingDeleted (second.get());
}

TEST (TolvaProcessor, CellulesBrutesSuiventLesParametres)
{
    TolvaProcessor p;
    // Ten raw cells, one per parameter except "vu"; each must hold the parameter's value in its
    // own units, not the normalised one.
    const std::pair<std::atomic<float>*, const char*> cellules[] = {
        { p.seuilBrut, "seuil" }, { p.ratioBrut, "ratio" }, { p.attaqueBrut, "attaque" },
        { p.relacheBrut, "relache" }, { p.gainBrut, "gain" }, { p.modeBrut, "mode" },
        { p.compressionBrut, "compression" }, { p.mixBrut, "mix" }, { p.filtreBrut, "filtre" },
        { p.externeBrut, "externe" },
    };

    for (const auto& [cellule, id] : cellules)
    {
        ASSERT_NE (cellule, nullptr) << id;
        auto* param = p.etat.getParameter (id);
        // The normalised value 1.0 must read back in the cell as the top of that parameter's
        // range.
        param->setValueNotifyingHost (1.0f);
        EXPECT_FLOAT_EQ (cellule->load(), param->getNormalisableRange().end) << id;
    }
}
