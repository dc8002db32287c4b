/*
 * Describes the seven front-panel knobs as one static table of models and builds a Bouton from any
 * of them. Tests fetch a model by identifier with modele, then pass it and the processor's
 * parameter state to fabriquer.
 */
#pragma once

#include "editor/Bouton.h"
#include "editor/Formats.h"

#include <memory>
#include <vector>

// Les sept boutons de la face avant, tels que la fenêtre les construit.
namespace essai
{
    struct ModeleBouton
    {
        const char* identifiant;
        const char* titre;
        // Held by reference, so each model points at one of the shared style objects rather than
        // holding its own.
        const StyleBouton& style;
        bool inverse;
        std::vector<Graduation> graduations;
        juce::String (*format) (double);
    };

    inline const std::vector<ModeleBouton>& septBoutons()
    {
        // A function-local static is built on the first call only, so the reference handed out
        // stays valid for the whole run.
        static const std::vector<ModeleBouton> modeles {
            { "seuil", "THRESHOLD", styleGrand, true,
              { { 0, "0" }, { -10, "-10" }, { -20, "-20" }, { -30, "-30" }, { -40, "-40" } }, formatSeuil },
            { "ratio", "RATIO", styleGrand, false, { { 2, "2:1" }, { 10, "10:1" } }, formatRatio },
            { "attaque", "ATTACK", styleGrand, false, { { 0.5, "fast" }, { 300, "slow" } }, formatAttaque },
            { "relache", "RELEASE", styleGrand, false, { { 0.05, "fast" }, { 10, "slow" } }, formatRelache },
            { "gain", "GAIN", styleGrand, false, { { 0, "0" }, { 10, "+10" }, { 20, "+20" }, { 30, "+30" } }, formatGain },
            { "mix", "mix", stylePetit, false, { { 0, "0" }, { 100, "100" } }, formatMix },
            { "filtre", "sc filter", styleFleche, false, { { 20, "off" }, { 80, "80" }, { 300, "300" } }, formatFiltre },
        };
        return modeles;
    }

    inline const ModeleBouton& modele (const juce::String& identifiant)
    {
        for (const auto& m : septBoutons())
            if (identifiant == m.identifiant)
                return m;
        // An unknown identifier asserts in debug builds, then falls back to the first entry
        // ("seuil") so the caller still gets a usable model.
        jassertfalse;
        return septBoutons().front();
    }

    // Le bouton posé avec son coin en (0, 0).
    inline std::unique_ptr<TolvaEditor::Bouton> fabriquer (juce::AudioProcessorValueTreeState& etat, const ModeleBouton& m)
    {
        auto bouton = std::make_unique<TolvaEditor::Bouton> (etat, m.identifiant, m.titre, m.graduations, m.style,
                                                             m.inverse, m.format);
        // Places the knob by its style's centre, which the comment above says leaves the knob's
        // corner at (0, 0).
        bouton->placer ({ m.style.centreX, m.style.centreY });
        return bouton;
    }
}
