#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Compte les demandes de repeinte d'un composant telles que le framework les lui transmet :
// Component::repaint passe d'abord par l'image en cache du composant, à l'écran ou non. Ce qu'un pair
// en fait ensuite (les regrouper, les peindre plus tard) ne dépend plus du composant ; sous Wine, le
// pair Windows de JUCE 7.0.5 attend pour peindre un VBlank que DXGI n'y donne jamais.
namespace essai
{
    struct EspionRepeinte : juce::CachedComponentImage
    {
        // `compte` dit quelles zones comptent ; sans lui, toutes.
        explicit EspionRepeinte (juce::Component& c, std::function<bool (juce::Rectangle<int>)> compte = {})
            : composant (c), compter (std::move (compte)) {}

        void paint (juce::Graphics& g) override { composant.paintEntireComponent (g, false); }
        bool invalidateAll() override { return invalidate (composant.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& zone) override
        {
            demandes += (! compter || compter (zone)) ? 1 : 0;
            return true;
        }
        void releaseResources() override {}

        juce::Component& composant;
        std::function<bool (juce::Rectangle<int>)> compter;
        int demandes = 0;
    };

    // Pose l'espion sur le composant, qui le possède ; rend l'espion.
    inline EspionRepeinte& espionner (juce::Component& c, std::function<bool (juce::Rectangle<int>)> compte = {})
    {
        auto* espion = new EspionRepeinte (c, std::move (compte));
        c.setCachedComponentImage (espion);
        return *espion;
    }
}
