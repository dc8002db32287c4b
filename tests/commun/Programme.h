#pragma once

#include <juce_core/juce_core.h>

// Un de nos programmes lancé comme d'un terminal : ce qu'il écrit et son code de sortie.
namespace essai
{
    struct Execution
    {
        int code = -1;          // -1 : pas lancé ou pas fini à temps
        juce::String sortie;
    };

    // `flux` : juce::ChildProcess::wantStdOut, wantStdErr ou les deux, mêlés dans `sortie`.
    inline Execution executer (const juce::StringArray& ligne, int flux, int delaiMs = 30000)
    {
        Execution e;
        juce::ChildProcess processus;
        if (! processus.start (ligne, flux))
            return e;
        // Nos programmes écrivent de l'UTF-8 ; readAllProcessOutput le lirait octet par octet.
        juce::MemoryOutputStream lu;
        const auto vider = [&] {
            char octets[4096];
            for (int n; (n = processus.readProcessOutput (octets, (int) sizeof (octets))) > 0;)
                lu.write (octets, (size_t) n);
        };
        vider();
        if (processus.waitForProcessToFinish (delaiMs))
        {
            e.code = (int) processus.getExitCode();
            // Sous Windows, la lecture de JUCE 7.0.5 s'arrête si le programme finit entre le moment
            // où elle trouve le tube vide et celui où elle lui demande s'il tourne : ce qu'il a écrit
            // juste avant de finir reste dans le tube. Le programme fini, le reste se lit.
            vider();
        }
        // Lignes finies par LF : un programme Windows écrit CR LF.
        e.sortie = lu.toUTF8().removeCharacters ("\r");
        return e;
    }
}
