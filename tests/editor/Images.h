#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

// Rendus hors écran pour les essais de dessin : image ARGB transparente, dessin agrandi.
namespace essai
{
    inline juce::Image rendre (int largeur, int hauteur, float echelle,
                               const std::function<void (juce::Graphics&)>& dessin)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) largeur * echelle),
                           juce::roundToInt ((float) hauteur * echelle), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        dessin (g);
        return image;
    }

    // Pixel sous un point donné en coordonnées de dessin (avant l'agrandissement).
    inline juce::Colour pixel (const juce::Image& image, juce::Point<float> p, float echelle)
    {
        return image.getPixelAt ((int) std::floor (p.x * echelle), (int) std::floor (p.y * echelle));
    }

    // Plus petit rectangle (en pixels de l'image) des pixels de la zone qui satisfont le critère.
    inline std::optional<juce::Rectangle<int>> boiteEncre (const juce::Image& image, juce::Rectangle<int> zone,
                                                           const std::function<bool (juce::Colour)>& critere)
    {
        std::optional<juce::Rectangle<int>> boite;
        zone = zone.getIntersection (image.getBounds());
        for (int y = zone.getY(); y < zone.getBottom(); ++y)
            for (int x = zone.getX(); x < zone.getRight(); ++x)
                if (critere (image.getPixelAt (x, y)))
                    boite = boite ? boite->getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
        return boite;
    }

    // Deux images de même taille, pixel pour pixel ; une image nulle n'est égale à rien.
    inline bool memesPixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    inline bool visible (juce::Colour c) { return c.getAlpha() != 0; }
    inline bool clair (juce::Colour c)   { return c.getAlpha() > 0xc0 && c.getRed() > 0xc0 && c.getGreen() > 0xc0 && c.getBlue() > 0xc0; }
}
