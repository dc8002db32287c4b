#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// Planches PNG à regarder, hors de la suite ordinaire (essais DISABLED_ de la suite Planches) :
//   ./build/tests/tests_editor --gtest_also_run_disabled_tests --gtest_filter='Planches.*'
// Les images vont dans build/tests/planches/.
namespace essai
{
    inline juce::File dossierPlanches()
    {
        auto dossier = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getParentDirectory().getChildFile ("planches");
        dossier.createDirectory();
        return dossier;
    }

    inline void ecrire (const juce::Image& image, const char* nom)
    {
        auto fichier = dossierPlanches().getChildFile (nom);
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        ASSERT_TRUE (flux.openedOk()) << fichier.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, flux));
    }

    // Une planche : fond de la fenêtre sombre, agrandie `echelle` fois.
    template <typename Dessin>
    juce::Image planche (int largeur, int hauteur, float echelle, Dessin&& dessin)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) largeur * echelle),
                           juce::roundToInt ((float) hauteur * echelle), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0a0a0a));
        g.addTransform (juce::AffineTransform::scale (echelle));
        dessin (g);
        return image;
    }
}
