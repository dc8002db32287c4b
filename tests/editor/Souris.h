#pragma once

#include "ErreursX.h"
#include "commun/Messages.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Les commandes essayées comme un utilisateur s'en sert : posées dans une vraie fenêtre du bureau
// (l'écran virtuel des essais), et une souris qui passe par le pair de cette fenêtre, comme les
// évènements du système. La recherche du composant visé, setInterceptsMouseClicks, les écouteurs de
// souris, le double-clic et les gestes du framework sont donc ceux d'un hôte.
namespace essai
{
    class FenetreEssai
    {
    public:
        // La commande garde sa taille ; la fenêtre l'entoure d'une marge, pour relâcher à côté.
        explicit FenetreEssai (juce::Component& c, int marge = 20)
            : commande (c)
        {
            ignorerErreursX();

            // Le vrai pointeur de l'écran virtuel reste dans un coin, loin de nos fenêtres : le
            // serveur X n'envoie ainsi aucun évènement de souris qui se mêlerait aux nôtres.
            const auto ecran = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
            juce::Desktop::setMousePosition (ecran.getBottomRight() - juce::Point<int> (1, 1));

            cadre.setOpaque (true);
            cadre.setBounds (40, 40, commande.getWidth() + 2 * marge, commande.getHeight() + 2 * marge);
            commande.setTopLeftPosition (marge, marge);
            cadre.addAndMakeVisible (commande);
            cadre.addToDesktop (0);
            cadre.setVisible (true);
            // Le focus fait de ce processus l'application active : sans lui, pas d'infobulle.
            cadre.toFront (true);
            pomper();
        }

        ~FenetreEssai()
        {
            if (appuye)
                relacher (dernier);
            quitter();
            cadre.removeChildComponent (&commande);
            cadre.removeFromDesktop();
        }

        juce::Component& fenetre() { return cadre; }
        juce::ComponentPeer& pair() const { return *cadre.getPeer(); }

        // Points en coordonnées de la commande.
        void survoler (juce::Point<float> p) { envoyer (p, boutons); }

        void presser (juce::Point<float> p, juce::ModifierKeys touches = {})
        {
            survoler (p);
            appuye = true;
            boutons = touches.withFlags (juce::ModifierKeys::leftButtonModifier);
            envoyer (p, boutons);
        }

        // Glisse jusqu'au point en quelques étapes, comme une vraie main.
        void glisser (juce::Point<float> p, int etapes = 8)
        {
            const auto depart = dernier;
            for (int i = 1; i <= etapes; ++i)
                envoyer (depart + (p - depart) * ((float) i / (float) etapes), boutons);
        }

        void relacher (juce::Point<float> p)
        {
            if (p != dernier)
                envoyer (p, boutons);
            appuye = false;
            boutons = boutons.withoutMouseButtons();
            envoyer (p, boutons);
        }

        void cliquer (juce::Point<float> p, juce::ModifierKeys touches = {})
        {
            presser (p, touches);
            relacher (p);
            boutons = {};
        }

        void doubleCliquer (juce::Point<float> p)
        {
            cliquer (p);
            cliquer (p);
        }

        // La souris sort de la fenêtre.
        void quitter()
        {
            envoyer (juce::Point<float> (-10.0f, -10.0f) - commande.getPosition().toFloat(), boutons);
        }

        // Le composant que le framework voit sous la souris (celui que l'infobulle interroge).
        juce::Component* sousLaSouris() const
        {
            return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        }

        // Laisse passer les messages en attente (repeintes, rappels asynchrones).
        static void pomper (double ms = 20.0) { pomperPendant (ms); }

    private:
        void envoyer (juce::Point<float> p, juce::ModifierKeys touches)
        {
            dernier = p;
            // Le pair natif tient ces touches à jour avant de transmettre : les commandes les lisent.
            juce::ModifierKeys::currentModifiers = touches;
            horloge += 40;   // assez près pour un double-clic, jamais deux évènements au même instant
            pair().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                     p + commande.getPosition().toFloat(), touches,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, horloge);
        }

        juce::Component cadre;
        juce::Component& commande;
        juce::Point<float> dernier;
        juce::ModifierKeys boutons;
        bool appuye = false;
        juce::int64 horloge = juce::Time::currentTimeMillis();
    };

    // Ce que l'hôte voit d'un paramètre : ses valeurs et ses gestes, dans l'ordre où ils arrivent.
    struct EcouteParametre : juce::AudioProcessorParameter::Listener
    {
        struct Evenement
        {
            enum Genre { debut, valeur, fin } genre;
            float normalise;
        };

        explicit EcouteParametre (juce::AudioProcessorParameter& p) : parametre (p) { parametre.addListener (this); }
        ~EcouteParametre() override { parametre.removeListener (this); }

        void parameterValueChanged (int, float v) override { evenements.push_back ({ Evenement::valeur, v }); }
        void parameterGestureChanged (int, bool debut) override
        {
            evenements.push_back ({ debut ? Evenement::debut : Evenement::fin, 0.0f });
        }

        int compter (Evenement::Genre g) const
        {
            int n = 0;
            for (const auto& e : evenements)
                n += e.genre == g ? 1 : 0;
            return n;
        }

        // Gestes qui portent au moins un changement de valeur, tous fermés ; -1 si une valeur change
        // hors geste ou si un geste reste ouvert.
        int gestesAvecChangement() const
        {
            int n = 0;
            bool ouvert = false, change = false;
            for (const auto& e : evenements)
            {
                if (e.genre == Evenement::debut) { if (ouvert) return -1; ouvert = true; change = false; }
                else if (e.genre == Evenement::valeur) { if (! ouvert) return -1; change = true; }
                else { if (! ouvert) return -1; ouvert = false; n += change ? 1 : 0; }
            }
            return ouvert ? -1 : n;
        }

        void effacer() { evenements.clear(); }

        juce::AudioProcessorParameter& parametre;
        std::vector<Evenement> evenements;
    };
}
