#pragma once

#include "commun/Messages.h"
#include "editor/TolvaEditor.h"
#include "editor/theme/Palette.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// Une instance et sa fenêtre, construite comme l'hôte la construit. Le thème est rendu sombre à la
// fin, comme au chargement du module : la fenêtre suit le bureau, clair sous l'écran virtuel.
namespace essai
{
    struct EssaiEditeur : testing::Test
    {
        TolvaProcessor processeur;
        std::unique_ptr<TolvaEditor> editeur;

        void SetUp() override { editeur = std::make_unique<TolvaEditor> (processeur); }

        void TearDown() override
        {
            editeur.reset();
            juce::Component c;
            juce::LookAndFeel_V4 l;
            appliquerTheme (c, l, true);
        }

        juce::RangedAudioParameter& parametre (const char* id) { return *processeur.etat.getParameter (id); }

        // Comme l'hôte : la valeur en unités du paramètre, dans un geste.
        void regler (const char* id, float valeur)
        {
            auto& p = parametre (id);
            p.beginChangeGesture();
            p.setValueNotifyingHost (p.convertTo0to1 (valeur));
            p.endChangeGesture();
        }

        // La fenêtre entière telle que sa peinture la donne, à l'échelle 1.
        juce::Image rendu() const { return editeur->createComponentSnapshot (editeur->getLocalBounds(), true, 1.0f); }

        // Le texte que le contrôleur Auto publie, dans l'état donné.
        void publier (int etatAuto, const juce::String& texte)
        {
            auto& a = processeur.reglageAuto;
            {
                std::lock_guard<std::mutex> garde (a.verrou);
                a.messagePublie = texte;
            }
            a.etatAuto.store (etatAuto);
        }

        // Le minuteur de la fenêtre, le vrai, jusqu'à ce que son en-tête montre le texte publié.
        bool attendreEntete (const juce::String& texte)
        {
            return pomperJusqua ([&] { return editeur->messageEntete == texte; }, 500.0);
        }
    };
}
