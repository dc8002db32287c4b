#pragma once

#include <juce_core/juce_core.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

// Ce que nos deux programmes lisent et écrivent en texte.
namespace outils
{
    // Nos littéraux sont de l'UTF-8 ; juce::String (const char*) les lirait octet par octet.
    inline juce::String utf8 (const char* octets) { return juce::String::fromUTF8 (octets); }

    // Un nombre fini écrit seul, sans rien devant ni derrière.
    inline bool lireNombre (const juce::String& texte, double& valeur)
    {
        const auto octets = texte.toStdString();
        char* fin = nullptr;
        valeur = std::strtod (octets.c_str(), &fin);
        return ! octets.empty() && ! std::isspace ((unsigned char) octets[0]) && fin == octets.c_str() + octets.size()
            && std::isfinite (valeur);
    }
}
