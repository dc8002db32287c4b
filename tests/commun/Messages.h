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
   #if defined (__SANITIZE_THREAD__)
    constexpr double facteurInstrumentation = 10.0;
   #elif defined (__SANITIZE_ADDRESS__)
    constexpr double facteurInstrumentation = 4.0;
   #else
    constexpr double facteurInstrumentation = 1.0;
   #endif

    constexpr bool sousSanitiseur = facteurInstrumentation > 1.0;

    // L'attente d'un résultat qui demande un vrai calcul (une analyse de piste) : sous sanitiseur,
    // ce calcul est plusieurs fois plus lent. Jamais pour une durée que l'essai mesure.
    constexpr double attenteCalcul (double delaiMs) { return delaiMs * facteurInstrumentation; }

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
