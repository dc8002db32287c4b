/*
 * Builds the parameter layout of TolvaProcessor, with helpers for the text shown by the host and
 * typed into it. Every continuous parameter reads typed text through valeurDuTexte, and "ratio"
 * and "filtre" also supply their own value-to-text functions. The parameter ids are the keys the
 * processor reads with getRawParameterValue and matches against saved state, so renaming one
 * breaks older saved sessions.
 */
#include "processor/Parametres.h"
#include "processor/TolvaProcessor.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

juce::NormalisableRange<float> plageCentree (float debut, float fin, float pas, float centre)
{
    // ln 0,5 / ln ((centre - début) / (fin - début)), en simple précision.
    juce::NormalisableRange<float> plage (debut, fin, pas);
    // For attack (0.5 to 300, centre 12) the centre sits at (12 - 0.5) / 299.5 ≈ 0.038 of the
    // span, which gives a skew of about 0.21.
    plage.setSkewForCentre (centre);
    return plage;
}

juce::String texteRatio (float valeur, int)
{
    // One decimal and no length limit, so 4 shows as "4.0:1".
    return juce::String (valeur, 1) + ":1";
}

juce::String texteFiltre (float valeur, int)
{
    // En dessous de 20,5 Hz le passe-haut du détecteur est coupé.
    if (valeur <= 20.5f)
        return "Off";

    // La partie entière s'écrit sans passer par un int, qui n'en a aucune pour un NaN, un infini ou un
    // nombre démesuré : ceux-là s'écrivent tels quels, comme texteRatio les écrit.
    std::ostringstream flux;
    // The classic locale keeps the digits free of any thousands separator that the global locale
    // might add.
    flux.imbue (std::locale::classic());
    // trunc runs before the zero-decimal output, which would otherwise round: 80.9 shows as "80
    // Hz", not "81 Hz".
    flux << std::fixed << std::setprecision (0) << std::trunc (valeur);
    return juce::String (flux.str()) + " Hz";
}

float valeurDuTexte (const juce::String& texte)
{
    // La plage borne les infinis, mais un NaN la traverse et rendrait toute la sortie NaN.
    const auto v = texte.getFloatValue();
    // Text with no leading number already yields 0, so a NaN falls back to the same value.
    return std::isnan (v) ? 0.0f : v;
}

juce::AudioProcessorValueTreeState::ParameterLayout TolvaProcessor::creerParametres()
{
    using Flottant = juce::AudioParameterFloat;
    using Attributs = juce::AudioParameterFloatAttributes;

    // Shared base attributes; each parameter adds its own label or text function on top.
    const auto texte = Attributs().withValueFromStringFunction (valeurDuTexte);
    const auto decibels = texte.withLabel ("dB");

    juce::AudioProcessorValueTreeState::ParameterLayout disposition;

    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "seuil", 1 }, "Threshold",
                                                 juce::NormalisableRange<float> (-40.0f, 0.0f, 0.1f), -20.0f, decibels));
    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "ratio", 1 }, "Ratio",
                                                 plageCentree (2.0f, 10.0f, 0.1f, 4.0f), 4.0f,
                                                 texte.withStringFromValueFunction (texteRatio)));
    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "attaque", 1 }, "Attack",
                                                 plageCentree (0.5f, 300.0f, 0.1f, 12.0f), 10.0f,
                                                 texte.withLabel ("ms")));
    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "relache", 1 }, "Release",
                                                 plageCentree (0.05f, 10.0f, 0.01f, 0.7f), 0.5f,
                                                 texte.withLabel ("s")));
    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "gain", 1 }, "Gain",
                                                 juce::NormalisableRange<float> (0.0f, 30.0f, 0.1f), 0.0f, decibels));
    // The default index 1 is "Manual"; lireReglages rounds the raw value and clamps it to 0..2.
    disposition.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                   juce::StringArray { "Fixed", "Manual", "Fixed-Manual" }, 1));
    disposition.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "compression", 1 }, "Comp", true));
    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "mix", 1 }, "Mix",
                                                 juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 100.0f,
                                                 texte.withLabel ("%")));
    // The default of 20 Hz is the lower bound, so the filter starts out shown as "Off".
    disposition.add (std::make_unique<Flottant> (juce::ParameterID { "filtre", 1 }, "SC Filter",
                                                 plageCentree (20.0f, 300.0f, 1.0f, 80.0f), 20.0f,
                                                 texte.withStringFromValueFunction (texteFiltre)));
    disposition.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "externe", 1 }, "SC Ext", false));
    disposition.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "vu", 1 }, "VU",
                                                                   juce::StringArray { "GR", "Output" }, 0));
    return disposition;
}
