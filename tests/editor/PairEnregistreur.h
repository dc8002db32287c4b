#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Un pair de bureau sans fenêtre native : il note chaque zone que ses composants lui demandent de
// repeindre, et peint sur demande les zones notées dans une image de sa taille, comme un vrai pair
// peint ses zones sales (handlePaint sur un contexte découpé à ces zones). Les repeintes sont ainsi
// comptées telles que le framework les transmet, sans dépendre des regroupements d'un serveur X.
namespace essai
{
    class PairEnregistreur : public juce::ComponentPeer
    {
        juce::Rectangle<int> zone;

    public:
        PairEnregistreur (juce::Component& c, int styles)
            : juce::ComponentPeer (c, styles), zone (c.getBounds()),
              image (juce::Image::ARGB, juce::jmax (1, zone.getWidth()), juce::jmax (1, zone.getHeight()), true,
                     juce::SoftwareImageType())
        {
        }

        // Peint dans l'image les zones notées depuis la dernière fois, puis les oublie.
        void peindre()
        {
            juce::RectangleList<int> sales;
            for (const auto& r : zones)
                sales.add (r);
            zones.clear();
            if (sales.isEmpty())
                return;

            juce::LowLevelGraphicsSoftwareRenderer rendu (image, {}, sales);
            handlePaint (rendu);
        }

        // Les demandes de repeinte, dans l'ordre d'arrivée ; l'image où elles sont peintes.
        std::vector<juce::Rectangle<int>> zones;
        juce::Image image;

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& r, bool) override { zone = r; }
        juce::Rectangle<int> getBounds() const override { return zone; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + zone.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - zone.getPosition().toFloat(); }
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return zone.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void repaint (const juce::Rectangle<int>& r) override { zones.push_back (r); }
        void performAnyPendingRepaintsNow() override { peindre(); }
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    };

    // Le composant essayé, seul enfant d'un cadre de sa taille posé sur le bureau avec ce pair.
    class CadreEnregistreur : public juce::Component
    {
    public:
        explicit CadreEnregistreur (juce::Component& c) : contenu (c)
        {
            setSize (contenu.getWidth(), contenu.getHeight());
            contenu.setTopLeftPosition (0, 0);
            addAndMakeVisible (contenu);
            setVisible (true);
            addToDesktop (0);
            pair().zones.clear();
        }

        ~CadreEnregistreur() override
        {
            removeFromDesktop();
            removeChildComponent (&contenu);
        }

        PairEnregistreur& pair() const { return *static_cast<PairEnregistreur*> (getPeer()); }

        juce::ComponentPeer* createNewPeer (int styles, void*) override { return new PairEnregistreur (*this, styles); }

    private:
        juce::Component& contenu;
    };
}
