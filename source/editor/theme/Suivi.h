#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Vrai quand l'apparence sombre est en vigueur : la réponse du bureau, et rien d'autre.
bool estSombre();

namespace brevald::theme
{
    // Écoute le réglage sombre/clair du système pendant toute sa vie et rappelle à chaque
    // changement. Le constructeur ne rappelle pas : le propriétaire applique l'état initial.
    class Suivi : public juce::DarkModeSettingListener
    {
    public:
        explicit Suivi (std::function<void (bool)> rappel);
        ~Suivi() override;

        void darkModeSettingChanged() override;

        std::function<void (bool)> rappel;
        bool sombre = false;

    private:
        JUCE_DECLARE_NON_COPYABLE (Suivi)
    };
}
