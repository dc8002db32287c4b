/*
 * Checks what a host sees of the loaded module through the fixture's Hote, which SetUp has already
 * loaded and prepared at 48 kHz: its identity fields, its bus layout, its parameter list with
 * default texts and units, text-to-value parsing, and state carried from one instance into
 * another. Every test reads the module only through Hote methods and the wrapped plugin's
 * parameters, so each one relies on SetUp having succeeded first.
 */
#include "Module.h"

using essai::ModuleCharge;

TEST_F (ModuleCharge, IdentiteVueParLHote)
{
    const auto id = h.identite();
    EXPECT_EQ (id["nom"].toString(), "R2V");
    EXPECT_EQ (id["fabricant"].toString(), "Brevald");
    EXPECT_EQ (id["version"].toString(), "1.0.1");
    EXPECT_EQ (id["categorie"].toString(), "Fx|Dynamics");
    EXPECT_EQ (id["format"].toString(), "VST3");
    EXPECT_FALSE ((bool) id["instrument"]);
    EXPECT_FALSE ((bool) id["accepteMidi"]);
    EXPECT_FALSE ((bool) id["produitMidi"]);
    EXPECT_TRUE ((bool) id["editeur"]);
    EXPECT_EQ (essai::moduleR2V().getFileName(), "R2V.vst3");
}

TEST_F (ModuleCharge, TroisBusAvecLeursNomsEtEtats)
{
    struct Attendu { const char* sens; int indice; const char* nom; bool actif; };
    const Attendu attendus[] = {
        { "entree", 0, "Entree", true },
        { "entree", 1, "Sidechain", false },
        { "sortie", 0, "Sortie", true },
    };

    const auto tous = h.bus();
    const auto* liste = tous.getArray();
    ASSERT_NE (liste, nullptr);
    // The order is fixed: both inputs come before the output, and the sidechain is listed but
    // inactive by default.
    ASSERT_EQ (liste->size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& b = liste->getReference (i);
        EXPECT_EQ (b["sens"].toString(), attendus[i].sens);
        EXPECT_EQ ((int) b["indice"], attendus[i].indice);
        EXPECT_EQ (b["nom"].toString(), attendus[i].nom);
        EXPECT_EQ ((bool) b["actif"], attendus[i].actif) << attendus[i].nom;
        EXPECT_EQ ((int) b["canauxParDefaut"], 2) << attendus[i].nom;
    }
}

TEST_F (ModuleCharge, OnzeParametresPuisLeContournementDuClient)
{
    struct Attendu { const char* nom; const char* texte; const char* unite; };
    const Attendu attendus[] = {
        { "Threshold", "-20.0", "dB" }, { "Ratio", "4.0:1", "" }, { "Attack", "10.0", "ms" },
        { "Release", "0.50", "s" }, { "Gain", "0.0", "dB" }, { "Mode", "Manual", "" },
        { "Comp", "On", "" }, { "Mix", "100", "%" }, { "SC Filter", "Off", "" },
        { "SC Ext", "Off", "" }, { "VU", "GR", "" },
    };

    const auto& params = h.plugin().getParameters();
    // The plugin reports one parameter more than the eleven listed; the check below shows it is
    // the bypass and that it sits last.
    ASSERT_EQ (params.size(), (int) std::size (attendus) + 1);
    for (size_t i = 0; i < std::size (attendus); ++i)
    {
        auto* p = params[(int) i];
        EXPECT_EQ (p->getName (100), attendus[i].nom);
        EXPECT_EQ (p->getCurrentValueAsText(), attendus[i].texte) << attendus[i].nom;
        EXPECT_EQ (p->getLabel(), attendus[i].unite) << attendus[i].nom;
    }

    auto* contournement = params.getLast();
    EXPECT_EQ (contournement->getName (100), "Bypass");
    EXPECT_EQ (h.plugin().getBypassParameter(), contournement);

    // Indices follow the order of attendus: Mode (5) has three steps, which are Manual,
    // Fixed-Manual and Fixed, and Comp (6) has two.
    EXPECT_EQ (params[5]->getNumSteps(), 3);
    EXPECT_EQ (params[6]->getNumSteps(), 2);
}

TEST_F (ModuleCharge, TexteVersValeurParLHote)
{
    struct Cas { const char* nom; const char* texte; const char* relu; };
    // Each text is parsed and then read back, so the third column shows normalisation: "0.3"
    // rereads as "0.30", and "-50" comes back as "-40.0".
    const Cas cas[] = {
        { "SC Filter", "Off", "Off" },
        { "SC Filter", "150 Hz", "150 Hz" },
        { "Ratio", "4.5:1", "4.5:1" },
        { "Release", "0.3", "0.30" },
        { "Threshold", "-50", "-40.0" },
        { "Mode", "Fixed-Manual", "Fixed-Manual" },
        { "Comp", "Off", "Off" },
    };

    for (const auto& c : cas)
    {
        ASSERT_TRUE (h.reglerTexte (c.nom, c.texte));
        EXPECT_EQ (h.parametre (c.nom)->getCurrentValueAsText(), c.relu) << c.nom << " <- " << c.texte;
    }
}

TEST_F (ModuleCharge, EtatSauveParUneInstanceRestaureDansUneAutre)
{
    h.reglerTexte ("Threshold", "-31.5");
    h.reglerTexte ("Ratio", "6.5:1");
    h.reglerTexte ("Mode", "Fixed");
    h.reglerTexte ("Mix", "42");
    h.reglerTexte ("SC Ext", "On");
    h.reglerTexte ("VU", "Output");
    const auto bloc = h.sauverEtat();

    hote::Hote autre;
    juce::String erreur;
    // The second instance is loaded but never prepared, so this also shows restoring works before
    // preparation.
    ASSERT_TRUE (autre.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
    autre.restaurerEtat (bloc);

    // Every parameter is matched by name, Bypass included, on both its text and its normalised
    // value.
    for (auto* p : h.plugin().getParameters())
    {
        auto* q = autre.parametre (p->getName (100));
        ASSERT_NE (q, nullptr);
        EXPECT_EQ (q->getCurrentValueAsText(), p->getCurrentValueAsText()) << p->getName (100);
        EXPECT_FLOAT_EQ (q->getValue(), p->getValue()) << p->getName (100);
    }
    // Threshold defaults to -20.0, so this shows the state really carried over rather than two
    // instances sharing defaults.
    EXPECT_EQ (autre.parametre ("Threshold")->getCurrentValueAsText(), "-31.5");
}
