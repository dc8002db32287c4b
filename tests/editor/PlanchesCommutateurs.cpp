// Planches PNG des deux sélecteurs dans chacune de leurs positions et des deux leviers dans leurs
// deux positions, voyant d'EXT éteint et allumé.

#include "editor/Dessin.h"
#include "editor/Inverseur.h"
#include "editor/Selecteur.h"
#include "processor/TolvaProcessor.h"

#include "Planches.h"

#include <gtest/gtest.h>

namespace
{
    void regler (juce::RangedAudioParameter& p, float brut) { p.setValueNotifyingHost (p.convertTo0to1 (brut)); }

    // La commande peinte dans chacun de ses états, côte à côte, sur le bleu de la façade.
    template <typename Etat>
    juce::Image rangee (juce::Component& c, int nombre, Etat&& etat)
    {
        return essai::planche (c.getWidth() * nombre, c.getHeight(), 3.0f, [&] (juce::Graphics& g)
        {
            g.fillAll (bleuFacade);
            for (int i = 0; i < nombre; ++i)
            {
                etat (i);
                juce::Graphics::ScopedSaveState garde (g);
                g.setOrigin (c.getWidth() * i, 0);
                c.paintEntireComponent (g, false);
            }
        });
    }
}

TEST (Planches, DISABLED_Commutateurs)
{
    TolvaProcessor p;
    auto& mode = *p.etat.getParameter ("mode");
    auto& vu = *p.etat.getParameter ("vu");
    auto& compression = *p.etat.getParameter ("compression");
    auto& externe = *p.etat.getParameter ("externe");

    TolvaEditor::Selecteur selecteurMode (mode, "attack/release",
                                          { { 0, -48.0f, "fixed" }, { 2, 0.0f, "fixed/man." }, { 1, 48.0f, "manual" } }, {});
    TolvaEditor::Selecteur selecteurVu (vu, "meter", { { 0, 0.0f, "compression" }, { 1, 48.0f, "output" } }, {});
    TolvaEditor::Inverseur inverseurCompression (compression, "COMP IN", "OUT", 1.0f);
    TolvaEditor::Inverseur inverseurExterne (externe, "EXT", "INT", 1.0f);
    selecteurMode.placer ({ 60.0f, 54.0f });
    selecteurVu.placer ({ 60.0f, 54.0f });
    inverseurCompression.placer ({ 28.0f, 40.0f });
    inverseurExterne.placer ({ 28.0f, 40.0f });

    // De gauche à droite : fixed, fixed/man., manual.
    const float positionsMode[] = { 0.0f, 2.0f, 1.0f };
    essai::ecrire (rangee (selecteurMode, 3, [&] (int i) { regler (mode, positionsMode[i]); }), "selecteur-mode.png");
    essai::ecrire (rangee (selecteurVu, 2, [&] (int i) { regler (vu, (float) i); }), "selecteur-vu.png");
    essai::ecrire (rangee (inverseurCompression, 2, [&] (int i) { regler (compression, i == 0 ? 1.0f : 0.0f); }),
            "levier-compression.png");

    // INT, EXT voyant éteint, EXT voyant allumé.
    float niveau = 0.0f;
    inverseurExterne.niveauVoyant = [&] { return niveau; };
    essai::ecrire (rangee (inverseurExterne, 3, [&] (int i)
    {
        regler (externe, i == 0 ? 0.0f : 1.0f);
        niveau = i == 2 ? 1.0f : 0.0f;
    }), "levier-externe.png");
}
