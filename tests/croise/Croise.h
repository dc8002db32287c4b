#pragma once

#include "hote/Hote.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Les deux constructions du même module : celle-ci (Linux) et celle de MinGW, dont les programmes
// tournent sous Wine. R2V_CONSTRUCTION_WINDOWS désigne l'arbre Windows (ctest de cet arbre la pose).
namespace essai
{
    struct Plateforme
    {
        const char* nom;
        std::vector<std::string> lanceur;   // ce qui précède le programme : rien, ou wine
        juce::File module, hote, chef;
        bool sousWine;

        // Un chemin tel que les programmes de la plate-forme le lisent : sous Wine, la racine Unix
        // est le lecteur Z:.
        juce::String chemin (const juce::File& f) const
        {
            return sousWine ? "Z:" + f.getFullPathName() : f.getFullPathName();
        }

        // Le lanceur et le programme, de quoi lancer un chef (ProcessusChef::commandeChef).
        std::vector<std::string> commande (const juce::File& programme) const
        {
            auto c = lanceur;
            c.push_back (programme.getFullPathName().toStdString());
            return c;
        }

        // Une ligne de commande : le lanceur, le programme, puis les arguments.
        juce::StringArray ligne (const juce::File& programme, const juce::StringArray& arguments) const
        {
            juce::StringArray l;
            for (auto& m : lanceur)
                l.add (m);
            l.add (programme.getFullPathName());
            l.addArray (arguments);
            return l;
        }
    };

    inline const Plateforme& plateformeLinux()
    {
        static const Plateforme p { "Linux", {}, juce::File (R2V_CHEMIN_VST3), juce::File (R2V_CHEMIN_HOTE),
                                    juce::File (R2V_CHEMIN_CHEF), false };
        return p;
    }

    inline const Plateforme& plateformeWindows()
    {
        static const Plateforme p = []
        {
            const auto* variable = std::getenv ("R2V_CONSTRUCTION_WINDOWS");
            const auto arbre = juce::File::getCurrentWorkingDirectory().getChildFile (variable != nullptr ? variable : "");
            return Plateforme { "Windows", { "wine" }, arbre.getChildFile ("source/R2V_artefacts/Release/VST3/R2V.vst3"),
                                arbre.getChildFile ("tools/r2v-hote.exe"), arbre.getChildFile ("tools/r2v-chef.exe"), true };
        }();
        return p;
    }

    // r2v-hote d'une plate-forme, lancé sur son module ; finir() attend son rapport JSON.
    struct HoteLance
    {
        juce::ChildProcess processus;
        bool lance = false;

        HoteLance (const Plateforme& p, const juce::StringArray& arguments)
        {
            juce::StringArray a { p.chemin (p.module) };
            a.addArray (arguments);
            lance = processus.start (p.ligne (p.hote, a), juce::ChildProcess::wantStdOut);
        }

        // Le rapport, vide si le programme n'a pas fini à temps ; `code` reçoit son code de sortie.
        juce::var finir (int& code, int delaiMs = 120000)
        {
            if (! lance)
                return {};
            const auto sortie = processus.readAllProcessOutput();
            if (! processus.waitForProcessToFinish (delaiMs))
                return {};
            code = (int) processus.getExitCode();
            return juce::JSON::parse (sortie);
        }
    };

    // Le paramètre `nom` d'un rapport : son texte et sa valeur normalisée.
    inline juce::var parametreDuRapport (const juce::var& rapport, const juce::String& nom)
    {
        if (auto* liste = rapport["parametres"].getArray())
            for (const auto& p : *liste)
                if (p["nom"].toString() == nom)
                    return p;
        return {};
    }
}

// Les artefacts Windows sont là : sans eux, rien à prouver, et c'est une faute.
struct Croise : public testing::Test
{
    void SetUp() override
    {
        const auto& w = essai::plateformeWindows();
        ASSERT_TRUE (w.module.isDirectory() && w.hote.existsAsFile() && w.chef.existsAsFile())
            << "R2V_CONSTRUCTION_WINDOWS doit désigner une construction Windows complète : " << w.module.getFullPathName();
    }
};
