/*
 * A two-position lever linked to one host parameter. The parameter attachment's callback is the
 * only place that sets enMarche and triggers a repaint. A click therefore sends a complete
 * gesture, and the lever moves only when the new value comes back through the attachment. paint
 * draws both labels, the optional green indicator beside the top label and the lever in its
 * current position.
 */
#include "editor/Inverseur.h"

#include "editor/Dessin.h"
#include "editor/theme/Polices.h"

#include <cmath>

TolvaEditor::Inverseur::Inverseur (juce::RangedAudioParameter& parametre, const char* haut, const char* bas,
                                   float on)
    : texteHaut (juce::String::fromUTF8 (haut)),
      texteBas (juce::String::fromUTF8 (bas)),
      valeurOn (on),
      attache (parametre,
               [this] (float v)
               {
                   // The lever counts as "on" when the value lies within 0.5 of valeurOn. With
                   // valeurOn = 1, the values 1 and 0.7 mean on, while 0 means off.
                   enMarche = std::abs (v - valeurOn) < 0.5f;
                   repaint();
               },
               nullptr)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The initial update sets enMarche from the parameter's current value, before the first paint.
    attache.sendInitialUpdate();
}

TolvaEditor::Inverseur::~Inverseur() = default;

void TolvaEditor::Inverseur::placer (juce::Point<float> centre)
{
    // 56 × 74 pixels, with the centre 40 pixels from the top. This matches the lever drawn at y =
    // 40 in paint.
    setBounds (juce::roundToInt (centre.x - 28.0f), juce::roundToInt (centre.y - 40.0f), 56, 74);
}

void TolvaEditor::Inverseur::mouseUp (const juce::MouseEvent& e)
{
    // mouseUp also arrives when the button is released outside the component, so only a release
    // inside counts as a click.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    // Le levier ne bascule qu'au retour de l'attache.
    attache.setValueAsCompleteGesture (enMarche ? 1.0f - valeurOn : valeurOn);
}

void TolvaEditor::Inverseur::paint (juce::Graphics& g)
{
    const auto cx = (float) getWidth() / 2.0f;
    const auto police = policeEtiquette (11.5f, true);

    dessinerEtiquette (g, texteHaut, { cx, 10.0f }, police, texteFacade, 0.0f);
    dessinerEtiquette (g, texteBas, { cx, 66.0f }, police, texteFacade, 0.0f);

    if (niveauVoyant)
    {
        const auto niveau = niveauVoyant();
        const auto wH = largeurTexte (police, texteHaut);
        // The indicator sits 8 pixels to the right of the top label's right edge, on the same line
        // as the label.
        dessinerVoyant (g, { cx + wH / 2.0f + 8.0f, 10.0f }, 2.4f, juce::Colour (0xff34d399), niveau);
    }

    dessinerLevier (g, { cx, 40.0f }, enMarche);
}
