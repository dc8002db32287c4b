/*
 * Defines three shared knob styles and the rotary knob component that the front panel places. The
 * constructor binds an invisible CurseurSens to a parameter through a SliderAttachment and listens
 * to that slider's mouse events, so hovering or dragging it repaints the Bouton. paint() draws,
 * back to front, the dot ring, the scale labels placed by angle, either the title or the formatted
 * value, and the body chosen by style.genre. The constructor installs the listener and
 * look-and-feel, and the destructor removes both before the slider is destroyed.
 */
#include "editor/Bouton.h"

#include "editor/Dessin.h"
#include "editor/theme/Polices.h"
#include "editor/theme/SansDessin.h"

#include <cmath>

// Fields follow StyleBouton's order. styleFleche has rayonPoints and nombrePoints at 0, so it gets
// no ring, and it uses genre 1, the pointer body.
const StyleBouton styleGrand  { 0, 30.0f, 37.0f, 41.0f, 11, 2.356f, 62.0f, 54.0f, 50.0f, 44.0f, 11.5f, true };
const StyleBouton stylePetit  { 2, 14.0f, 19.5f, 23.0f, 5, 2.356f, 34.0f, 40.0f, 35.0f, 28.0f, 9.5f, false };
const StyleBouton styleFleche { 1, 18.5f, 0.0f, 36.0f, 0, 0.838f, 60.0f, 54.0f, 50.0f, 44.0f, 11.0f, false };

namespace
{
    // A null pointer gives an empty string, so a Graduation with a null libelle draws nothing
    // visible.
    juce::String texteUtf8 (const char* texte)
    {
        return texte != nullptr ? juce::String (juce::CharPointer_UTF8 (texte)) : juce::String();
    }
}

TolvaEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& etat, const juce::String& identifiant,
                             const char* titreBouton, std::vector<Graduation> echelle, StyleBouton styleBouton,
                             bool inverse, std::function<juce::String (double)> formateur)
    : titre (texteUtf8 (titreBouton)),
      graduations (std::move (echelle)),
      style (styleBouton),
      format (std::move (formateur))
{
    // The direction flag is set before the attachment exists, so the first value the parameter
    // pushes is already shown on the inverted arc.
    curseur.inverse = inverse;
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parametre = etat.getParameter (identifiant);
    jassert (parametre != nullptr);
    const auto& plage = parametre->getNormalisableRange();
    // The parameter's default is normalised to 0..1, clamped, mapped back into its range and
    // snapped, so Alt+double-click always lands on a legal value.
    const auto defaut = plage.snapToLegalValue (plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parametre->getDefaultValue())));
    curseur.setDoubleClickReturnValue (true, (double) defaut, juce::ModifierKeys::altModifier);

    curseur.setLookAndFeel (&sansDessin());
    // This is the pixel distance that drags through the whole range: genre 0 (cannelé) needs 260
    // px, the other bodies 200, so the big knob turns more finely.
    curseur.setMouseDragSensitivity (style.genre == 0 ? 260 : 200);
    curseur.onValueChange = [this] { repaint(); };

    // The Bouton itself sits outside the mouse path, so it learns about hover and release through
    // the slider. This drives the title/value swap in paint().
    curseur.addMouseListener (this, false);
    addAndMakeVisible (curseur);

    // Built last, once style, sensitivity and default are set. As a member declared after curseur,
    // it is destroyed before the slider.
    attache = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (etat, identifiant, curseur);

    // Seul le carré du curseur prend la souris : l'échelle et le titre la laissent au parent.
    setInterceptsMouseClicks (false, true);
}

TolvaEditor::Bouton::~Bouton()
{
    // The listener and the look-and-feel pointer are removed here, while curseur is still alive.
    curseur.removeMouseListener (this);
    curseur.setLookAndFeel (nullptr);
}

// paint() decides title versus value from isMouseOverOrDragging, so every change of hover or drag
// state needs a repaint.
void TolvaEditor::Bouton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void TolvaEditor::Bouton::mouseExit (const juce::MouseEvent&)  { repaint(); }
void TolvaEditor::Bouton::mouseUp (const juce::MouseEvent&)    { repaint(); }

void TolvaEditor::Bouton::setTooltip (const juce::String& texte)
{
    juce::SettableTooltipClient::setTooltip (texte);
    curseur.setTooltip (texte);
}

void TolvaEditor::Bouton::placer (juce::Point<float> centre)
{
    // The knob centre sits at (centreX, centreY) inside the component. For styleGrand centred at
    // (100, 100), the bounds are x 38, y 46, width 124, height 54 + 50 = 104.
    setBounds (juce::roundToInt (centre.x - style.centreX), juce::roundToInt (centre.y - style.centreY),
               juce::roundToInt (2.0f * style.centreX), juce::roundToInt (style.centreY + style.basSousCentre));
}

void TolvaEditor::Bouton::activer (bool oui)
{
    actif = oui;
    curseur.setEnabled (oui);
    repaint();
}

void TolvaEditor::Bouton::resized()
{
    // The pointer body gets a square of 3.4·taille (18.5 → about 63 px); the others get a square
    // of (taille + 6)·2 (styleGrand: 72 px), centred on the knob.
    const auto cote = style.genre == 1 ? 3.4f * style.taille : (style.taille + 6.0f) * 2.0f;
    curseur.setBounds (juce::roundToInt ((float) getWidth() / 2.0f - cote / 2.0f),
                       juce::roundToInt (style.centreY - cote / 2.0f),
                       juce::roundToInt (cote), juce::roundToInt (cote));
}

void TolvaEditor::Bouton::paint (juce::Graphics& g)
{
    const auto cx = (float) getWidth() / 2.0f;
    const auto cy = style.centreY;
    // The value goes through the slider's proportion, so inversion is applied here too. Proportion
    // 0 maps to −demiAngle, 0.5 to noon, and 1 to +demiAngle.
    const auto angleDe = [this] (double valeur)
    {
        return (float) curseur.valueToProportionOfLength (valeur) * 2.0f * style.demiAngle - style.demiAngle;
    };

    // Éteint, l'encre pâlit ; le corps, lui, reste tel quel.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) texteFacade.getAlpha() * (actif ? 1.0f : 0.4f)));
    const auto encre = texteFacade.withAlpha ((juce::uint8) alpha);

    g.setColour (encre);
    for (int i = 0; i < style.nombrePoints; ++i)
    {
        // The dots are spread evenly from −demiAngle to +demiAngle, both ends included. With 11
        // dots, i = 5 sits at noon.
        const auto theta = 2.0f * style.demiAngle * (float) i / (float) (style.nombrePoints - 1) - style.demiAngle;
        // sin gives x and −cos gives y, so angle 0 points straight up. Each dot is a 3 px disc
        // centred on the ring.
        g.fillEllipse (cx + std::sin (theta) * style.rayonPoints - 1.5f, cy - std::cos (theta) * style.rayonPoints - 1.5f,
                       3.0f, 3.0f);
    }

    // Les étiquettes s'écartent de la moitié de leur largeur sur les côtés et de 0,42 de leur
    // hauteur en haut et en bas : aucune ne mord sur l'anneau.
    const auto policeEchelle = policeEtiquette (style.taillePoliceEchelle, false);
    g.setFont (policeEchelle);
    for (const auto& graduation : graduations)
    {
        const auto theta = angleDe (graduation.valeur);
        const auto libelle = texteUtf8 (graduation.libelle);
        const auto w = largeurTexte (policeEchelle, libelle);
        const auto h = policeEchelle.getHeight();
        const auto distance = style.rayonEtiquettes + 0.5f * w * std::abs (std::sin (theta))
                                                    + 0.42f * h * std::abs (std::cos (theta));
        const auto zone = juce::Rectangle<float> (w + 6.0f, h + 2.0f)
                              .withCentre ({ cx + std::sin (theta) * distance, cy - std::cos (theta) * distance });
        g.drawText (libelle, zone, juce::Justification::centred, false);
    }

    const juce::Point<float> sousLeBouton (cx, cy + style.decalageTitre);
    // The value replaces the title only while the knob is enabled and the mouse is over it or
    // dragging it.
    const auto montreValeur = actif && curseur.isMouseOverOrDragging();
    if (! montreValeur)
        dessinerEtiquette (g, titre, sousLeBouton, policeEtiquette (11.5f, style.titreGras), encre, 0.0f);

    const juce::Point<float> centre (cx, cy);
    const auto angle = angleDe (curseur.getValue());
    switch (style.genre)
    {
        case 0:  dessinerBoutonCannele (g, centre, style.taille, angle); break;
        case 1:  dessinerBoutonPointeur (g, centre, style.taille, angle); break;
        // genre 2, and any value other than 0 or 1, falls back to the striped body.
        default: dessinerBoutonStrie (g, centre, style.taille, angle); break;
    }

    // The value label is drawn after the body and in full-strength ink; it only appears when the
    // knob is enabled.
    if (montreValeur)
        dessinerEtiquette (g, format (curseur.getValue()), sousLeBouton, policeEtiquette (12.0f, true), texteFacade, 0.0f);
}
