// Planches PNG du bouton AUTO, mené par une vraie instance dans chacun de ses libellés, et survolé.

#include "BancBoutonAuto.h"
#include "Planches.h"

#include <gtest/gtest.h>

namespace
{
    void ecrireBouton (essai::BancBoutonAuto& b, const char* nom)
    {
        b.bouton.rafraichir();
        essai::ecrire (essai::planche (196, 30, 3.0f, [&] (juce::Graphics& g) { b.bouton.paintEntireComponent (g, false); }),
                       nom);
    }

    // Un clic puis la souris qui s'en va : la planche montre le bouton sans survol.
    void cliquerPuisPartir (essai::BancBoutonAuto& b)
    {
        b.cliquer();
        b.fenetre->quitter();
    }
}

TEST (Planches, DISABLED_BoutonAuto)
{
    using brevald::autoreglage::Auto;
    constexpr int capacite = essai::BancBoutonAuto::capacite;

    {
        essai::BancBoutonAuto b;
        ecrireBouton (b, "bouton-auto.png");
        b.fenetre->survoler (b.centre());
        ecrireBouton (b, "bouton-auto-survol.png");

        // Jamais préparée : le contrôleur publie une erreur.
        cliquerPuisPartir (b);
        ASSERT_EQ (b.etat(), Auto::etatMessage);
        ecrireBouton (b, "bouton-auto-erreur.png");
    }

    essai::BancBoutonAuto b;
    b.preparer();
    cliquerPuisPartir (b);
    ecrireBouton (b, "bouton-auto-lance-la-lecture.png");
    b.jouerJusqua (capacite / 2);
    ecrireBouton (b, "bouton-auto-ecoute.png");
    b.jouerJusqua (capacite);
    ASSERT_TRUE (b.attendreEtat (Auto::etatCalcul));
    ecrireBouton (b, "bouton-auto-calcul.png");
    ASSERT_TRUE (b.attendreEtat (Auto::etatApplique));
    ecrireBouton (b, "bouton-auto-annuler.png");
}
