// Planches PNG des boutons : chaque genre au minimum, au milieu, au maximum, survolé et éteint, et
// les sept boutons à leur place sur la façade.

#include "editor/Dessin.h"
#include "editor/Facade.h"
#include "processor/TolvaProcessor.h"

#include "Planches.h"
#include "SeptBoutons.h"
#include "Souris.h"

#include <gtest/gtest.h>

namespace
{
    void peindreA (juce::Graphics& g, juce::Component& c, juce::Point<int> ou)
    {
        juce::Graphics::ScopedSaveState etat (g);
        g.setOrigin (ou);
        c.paintEntireComponent (g, false);
    }
}

TEST (Planches, DISABLED_Boutons)
{
    TolvaProcessor processeur;

    struct Genre { const char* identifiant; const char* fichier; };
    for (const auto& genre : { Genre { "seuil", "bouton-grand.png" }, Genre { "mix", "bouton-petit.png" },
                               Genre { "filtre", "bouton-fleche.png" } })
    {
        const auto& m = essai::modele (genre.identifiant);
        auto bouton = essai::fabriquer (processeur.etat, m);
        auto& parametre = *processeur.etat.getParameter (m.identifiant);
        // Le survol est celui de la vraie souris du framework : il faut une fenêtre.
        essai::FenetreEssai fenetre (*bouton);
        const auto w = bouton->getWidth(), h = bouton->getHeight();

        // Minimum, milieu et maximum de la plage, puis survolé et éteint au milieu.
        essai::ecrire (essai::planche (5 * w, h, 3.0f, [&] (juce::Graphics& g)
        {
            g.fillAll (bleuFacade);
            int i = 0;
            for (const auto normalise : { 0.0f, 0.5f, 1.0f })
            {
                parametre.setValueNotifyingHost (normalise);
                peindreA (g, *bouton, { w * i++, 0 });
            }
            fenetre.survoler ({ m.style.centreX, m.style.centreY });
            peindreA (g, *bouton, { w * i++, 0 });
            fenetre.quitter();
            bouton->activer (false);
            peindreA (g, *bouton, { w * i++, 0 });
        }), genre.fichier);
    }

    // Les sept à leur valeur par défaut, à leur point de la grille : un processeur neuf.
    TolvaProcessor neuf;
    struct Place { const char* identifiant; float gx, gy; };
    const Place places[] = { { "gain", 205, 47 }, { "ratio", 345, 47 }, { "seuil", 490, 47 },
                             { "attaque", 205, 136 }, { "relache", 345, 136 }, { "filtre", 603, 136 },
                             { "mix", 718, 150 } };
    essai::ecrire (essai::planche (1148, 222, 1.5f, [&] (juce::Graphics& g)
    {
        dessinerFacade (g, 1148, 222);
        for (const auto& p : places)
        {
            auto bouton = essai::fabriquer (neuf.etat, essai::modele (p.identifiant));
            bouton->placer (pointGrille ({ 0, 0, 1148, 222 }, p.gx, p.gy));
            peindreA (g, *bouton, bouton->getPosition());
        }
    }), "boutons-facade.png");
}
