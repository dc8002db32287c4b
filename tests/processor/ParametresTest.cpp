/*
 * Checks the parameters TolvaProcessor exposes through etat: their host order, names, units, step
 * counts and default texts, the shape of each skewed range, the free functions texteRatio and
 * texteFiltre, and the path from typed text back to a raw value. Each test builds its own
 * processor, so no state carries over between tests. The helpers reach a parameter by ID and
 * convert raw values to 0..1 before asking for text, the same route a host takes.
 */
#include "processor/Parametres.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Looks a parameter up by ID and records a failure naming that ID when it is absent.
    juce::RangedAudioParameter& parametre (TolvaProcessor& p, const char* id)
    {
        auto* param = p.etat.getParameter (id);
        EXPECT_NE (param, nullptr) << id;
        return *param;
    }

    // Raw goes to 0..1 first and then through getText, so the parameter's step snapping applies
    // before the text is built.
    juce::String texte (TolvaProcessor& p, const char* id, float valeurBrute)
    {
        auto& param = parametre (p, id);
        return param.getText (param.convertTo0to1 (valeurBrute), 0);
    }
}

TEST (Parametres, OrdreNomsTextesEtUnitesParDefaut)
{
    struct Attendu { const char* id; const char* nom; const char* texte; const char* unite; int pas; };
    // Continuous parameters report the framework's default step count; only mode (3) and the
    // on/off toggles (2) give their own.
    const int continu = juce::AudioProcessor::getDefaultNumParameterSteps();
    const Attendu attendus[] = {
        { "seuil",       "Threshold", "-20.0",  "dB", continu },
        { "ratio",       "Ratio",     "4.0:1",  "",   continu },
        { "attaque",     "Attack",    "10.0",   "ms", continu },
        { "relache",     "Release",   "0.50",   "s",  continu },
        { "gain",        "Gain",      "0.0",    "dB", continu },
        { "mode",        "Mode",      "Manual", "",   3 },
        { "compression", "Comp",      "On",     "",   2 },
        { "mix",         "Mix",       "100",    "%",  continu },
        { "filtre",      "SC Filter", "Off",    "",   continu },
        { "externe",     "SC Ext",    "Off",    "",   2 },
        { "vu",          "VU",        "GR",     "",   2 },
    };

    TolvaProcessor p;
    const auto& liste = p.getParameters();
    // The table holds every expected parameter in host order, so adding, removing or moving one
    // fails here before the per-row checks.
    ASSERT_EQ (liste.size(), (int) std::size (attendus));

    for (int i = 0; i < liste.size(); ++i)
    {
        const auto& a = attendus[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (liste[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), a.id);
        EXPECT_EQ (param->getName (100), a.nom);
        EXPECT_EQ (param->getCurrentValueAsText(), a.texte) << a.id;
        EXPECT_EQ (param->getLabel(), a.unite) << a.id;
        EXPECT_EQ (param->getNumSteps(), a.pas) << a.id;
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_FALSE (param->isOrientationInverted());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parametres, MilieuDeCourseDesPlagesCentrees)
{
    struct Cas { const char* id; float milieu; float biais; };
    const Cas cas[] = {
        { "ratio",   4.0f,   0.5f },
        { "attaque", 12.0f,  0.21263699f },
        { "relache", 0.7f,   0.25405312f },
        { "filtre",  80.0f,  0.44996554f },
        { "seuil",   -20.0f, 1.0f },
        { "gain",    15.0f,  1.0f },
    };

    TolvaProcessor p;
    for (const auto& c : cas)
    {
        const auto& plage = parametre (p, c.id).getNormalisableRange();
        // A skew of 1 is linear: seuil spans -40..0 (see the clamping cases in TexteVersValeur),
        // so its middle is -40 + 40 * 0.5 = -20. Ratio starts at 2 with skew 0.5, and 0.5^(1/0.5)
        // = 0.25, so a range ending at 10 gives 2 + 8 * 0.25 = 4.
        EXPECT_NEAR (plage.skew, c.biais, 1e-6f) << c.id;
        EXPECT_FALSE (plage.symmetricSkew);
        // Sans accrochage au pas : la plage brute, comme le donne la formule.
        const auto brut = plage.start + (plage.end - plage.start) * std::pow (0.5f, 1.0f / plage.skew);
        EXPECT_NEAR (brut, c.milieu, 1e-4f * std::abs (c.milieu)) << c.id;
        EXPECT_NEAR (plage.convertFrom0to1 (0.5f), c.milieu, 1e-4f * std::abs (c.milieu)) << c.id;
    }
}

TEST (Parametres, TextesDeRatioEtDeFiltre)
{
    struct Cas { float valeur; const char* attendu; };
    // Ratio texts keep one decimal and round it: 4.54 gives "4.5:1", 4.56 gives "4.6:1".
    const Cas ratios[] = { { 2.0f, "2.0:1" }, { 4.0f, "4.0:1" }, { 4.54f, "4.5:1" }, { 4.56f, "4.6:1" }, { 10.0f, "10.0:1" } };
    for (const auto& c : ratios)
        EXPECT_EQ (texteRatio (c.valeur, 3), c.attendu) << c.valeur;

    // Filter texts truncate instead of rounding, so 80.9 gives "80 Hz". Anything up to 20.5 reads
    // "Off", which makes 20.6 the first value shown as a frequency.
    const Cas filtres[] = { { 20.0f, "Off" }, { 20.5f, "Off" }, { 20.6f, "20 Hz" }, { 21.0f, "21 Hz" },
                            { 80.9f, "80 Hz" }, { 300.0f, "300 Hz" } };
    for (const auto& c : filtres)
        EXPECT_EQ (texteFiltre (c.valeur, 2), c.attendu) << c.valeur;

    TolvaProcessor p;
    EXPECT_EQ (texte (p, "filtre", 20.0f), "Off");
    EXPECT_EQ (texte (p, "filtre", 21.0f), "21 Hz");
    EXPECT_EQ (texte (p, "filtre", 300.0f), "300 Hz");
    EXPECT_EQ (texte (p, "ratio", 2.0f), "2.0:1");
    // Le cadre accroche la valeur au pas avant de la passer au texte.
    EXPECT_EQ (texte (p, "relache", 0.5f), "0.50");
    EXPECT_EQ (texte (p, "mix", 100.0f), "100");
    // Mode and vu are choices, so the raw value indexes their texts: mode 2 is "Fixed-Manual", and
    // vu 1 is "Output" while its default 0 is "GR".
    EXPECT_EQ (texte (p, "mode", 2.0f), "Fixed-Manual");
    EXPECT_EQ (texte (p, "vu", 1.0f), "Output");
}

TEST (Parametres, LeTexteDuFiltreNeConvertitJamaisUnNombreSansPartieEntiereEnInt)
{
    // NaN, infinis et nombres démesurés s'écrivent tels quels devant l'unité, comme dans le texte du
    // ratio ; sous 20,5 Hz, moins l'infini compris, le filtre est coupé.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infini = std::numeric_limits<float>::infinity();
    struct Cas { float valeur; const char* filtre; const char* ratio; };
    const Cas cas[] = {
        { nan,      "nan Hz",         "nan:1" },
        { infini,   "inf Hz",         "inf:1" },
        { -infini,  "Off",            "-inf:1" },
        { 3.0e9f,   "3000000000 Hz",  "3000000000.0:1" },
        { 1.0e10f,  "10000000000 Hz", "10000000000.0:1" },
        { -3.0e9f,  "Off",            "-3000000000.0:1" },
        { 299.99f,  "299 Hz",         "300.0:1" },
    };
    // 299.99 shows that the two formatters round differently: the filter truncates to "299 Hz"
    // while the ratio rounds to "300.0:1".
    for (const auto& c : cas)
    {
        EXPECT_EQ (texteFiltre (c.valeur, 0).toStdString(), c.filtre) << c.valeur;
        EXPECT_EQ (texteRatio (c.valeur, 0).toStdString(), c.ratio) << c.valeur;
    }
}

TEST (Parametres, TexteVersValeur)
{
    struct Cas { const char* id; const char* texte; float valeur; };
    const Cas cas[] = {
        { "filtre",  "Off",    20.0f },
        { "filtre",  "150 Hz", 150.0f },
        { "relache", "0.3",    0.3f },
        { "seuil",   "-50",    -40.0f },
        { "ratio",   "4.5:1",  4.5f },
        { "filtre",  "80 Hz",  80.0f },
        { "seuil",   "  -12.34", -12.3f },
        { "gain",    "abc",    0.0f },
        // Un texte qui se lit NaN vaut un texte sans nombre : 0, puis le pas et la plage.
        { "seuil",   "nan",      0.0f },
        { "ratio",   "NaN",      2.0f },
        { "attaque", "  nan ms", 0.5f },
        { "relache", "-nan",     0.05f },
        { "gain",    "NAN dB",   0.0f },
        { "mix",     "nan %",    0.0f },
        { "filtre",  "nan Hz",   20.0f },
        // Les infinis se bornent à la plage.
        { "seuil",   "inf",      0.0f },
        { "seuil",   "-inf",     -40.0f },
        { "attaque", "1e999",    300.0f },
        { "mix",     "-Infinity", 0.0f },
    };

    TolvaProcessor p;
    for (const auto& c : cas)
    {
        auto& param = parametre (p, c.id);
        // Returning to raw exposes clamping: "-50" for seuil lands at -40, "inf" at 0, and "1e999"
        // for attaque at 300. "  -12.34" also snaps to the 0.1 step.
        const auto brut = param.convertFrom0to1 (param.getValueForText (c.texte));
        EXPECT_NEAR (brut, c.valeur, 1e-4f) << c.id << " <- " << c.texte;
    }

    // "Off" must map to a value, 20 (the filter's lower end), that formats back to "Off".
    EXPECT_EQ (texte (p, "filtre", parametre (p, "filtre").convertFrom0to1 (parametre (p, "filtre").getValueForText ("Off"))), "Off");

    // Tapé dans l'hôte, « nan » laisse un paramètre et un moteur définis.
    for (const char* id : { "seuil", "attaque", "relache", "gain", "mix" })
    {
        auto& param = parametre (p, id);
        // This mirrors a user typing "nan" in the host. The stored 0..1 value must stay finite,
        // and its text must not read "nan".
        param.setValueNotifyingHost (param.getValueForText ("nan"));
        EXPECT_TRUE (std::isfinite (param.getValue())) << id;
        EXPECT_NE (param.getCurrentValueAsText(), "nan") << id;
    }
    // The snapshot read by lireReglages must be finite too, so a typed NaN never reaches the
    // engine settings.
    const auto r = p.lireReglages();
    for (const float v : { r.seuil, r.attaque, r.relache, r.gain, r.mix })
        EXPECT_TRUE (std::isfinite (v));
}
