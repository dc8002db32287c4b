#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
    // Défini par juce_events sous Linux ; la boucle modale n'est pas compilée dans le plug-in.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace essai
{
    // Fait tourner la boucle de messages du fil courant (le fil des messages des tests)
    // jusqu'à ce que `fini` réponde vrai ou que `delaiMs` soit écoulé. Rend la dernière réponse.
    inline bool pomperJusqua (const std::function<bool()>& fini, double delaiMs)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
        while (! fini())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= fin)
                return fini();
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    inline void pomperPendant (double delaiMs)
    {
        pomperJusqua ([] { return false; }, delaiMs);
    }
}
