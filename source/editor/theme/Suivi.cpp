/*
 * Reads the desktop's dark-mode flag and passes each real change to a callback. The listener is
 * registered for the object's whole lifetime.
 */
#include "editor/theme/Suivi.h"

bool estSombre()
{
    return juce::Desktop::getInstance().isDarkModeActive();
}

namespace brevald::theme
{
    Suivi::Suivi (std::function<void (bool)> r)
        : rappel (std::move (r)), sombre (estSombre())
    {
        juce::Desktop::getInstance().addDarkModeSettingListener (this);
    }

    Suivi::~Suivi()
    {
        juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    }

    void Suivi::darkModeSettingChanged()
    {
        const auto s = estSombre();
        // Notifications that leave the state unchanged are dropped, so the callback runs only on
        // an actual switch.
        if (s == sombre)
            return;

        sombre = s;
        if (rappel)
            rappel (s);
    }
}
