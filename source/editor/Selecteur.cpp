#include "editor/Selecteur.h"

#include "editor/Dessin.h"
#include "editor/theme/Polices.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float parDegre = 0.017453292f;
    // Le centre du bouton est à 54 pixels du haut, quelle que soit la hauteur.
    constexpr float centreY = 54.0f;
}

TolvaEditor::Selecteur::Selecteur (juce::RangedAudioParameter& parametre, const char* titreSelecteur,
                                   std::vector<OptionSelecteur> positions, std::function<void()> rappel)
    : titre (juce::String::fromUTF8 (titreSelecteur)),
      options (std::move (positions)),
      quandChange (std::move (rappel)),
      attache (parametre,
               [this] (float v)
               {
                   valeur = (int) std::lroundf (v);
                   repaint();
                   if (quandChange)
                       quandChange();
               },
               nullptr)
{
    std::sort (options.begin(), options.end(),
               [] (const OptionSelecteur& a, const OptionSelecteur& b) { return a.angle < b.angle; });
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attache.sendInitialUpdate();
}

TolvaEditor::Selecteur::~Selecteur() = default;

void TolvaEditor::Selecteur::placer (juce::Point<float> centre)
{
    setBounds (juce::roundToInt (centre.x - 60.0f), juce::roundToInt (centre.y - centreY), 120, 104);
}

void TolvaEditor::Selecteur::mouseUp (const juce::MouseEvent& e)
{
    // Le relâché arrive ici même hors du composant : seul un relâché dedans est un clic.
    if (! getLocalBounds().contains (e.getPosition()) || options.empty())
        return;

    const int n = (int) options.size();

    // Par défaut, la position suivante dans l'ordre des angles, en boucle.
    int courant = 0;
    for (int i = 0; i < n; ++i)
        if (options[(size_t) i].valeur == valeur)
            courant = i;
    int choix = options[(size_t) ((courant + 1) % n)].valeur;

    // Loin du centre et pas trop bas, le clic vise la position la plus proche de sa direction.
    const auto dx = e.position.x - (float) getWidth() / 2.0f;
    const auto dy = e.position.y - centreY;
    if (std::sqrt (dx * dx + dy * dy) > 26.0f && dy < 4.0f)
    {
        const auto a = std::atan2 (dx, -dy);
        auto meilleur = 10.0f;
        for (const auto& o : options)
        {
            const auto d = std::abs (a - o.angle * parDegre);
            if (d < meilleur)
            {
                meilleur = d;
                choix = o.valeur;
            }
        }
    }

    // L'affichage ne bouge qu'au retour de l'attache.
    if (choix != valeur)
        attache.setValueAsCompleteGesture ((float) choix);
}

void TolvaEditor::Selecteur::paint (juce::Graphics& g)
{
    const auto cx = (float) getWidth() / 2.0f;

    const auto police = policeEtiquette (11.0f, false);
    g.setFont (police);
    g.setColour (texteFacade);
    const auto h = police.getHeight();

    // Chaque libellé s'écarte du bouton selon son encombrement dans la direction de sa position.
    for (const auto& o : options)
    {
        const auto theta = o.angle * parDegre;
        const auto texte = juce::String::fromUTF8 (o.libelle);
        const auto w = largeurTexte (police, texte);
        const auto e = 36.0f + 0.5f * w * std::abs (std::sin (theta)) + 0.42f * h * std::abs (std::cos (theta));
        const auto zone = juce::Rectangle<float> (w + 6.0f, h + 2.0f)
                              .withCentre ({ cx + std::sin (theta) * e, centreY - std::cos (theta) * e });
        g.drawText (texte, zone, juce::Justification::centred, false);
    }

    dessinerEtiquette (g, titre, { cx, 98.0f }, policeEtiquette (11.5f, false), texteFacade, 0.0f);

    // Une valeur sans position pointe droit vers le haut.
    auto angle = 0.0f;
    for (const auto& o : options)
    {
        if (o.valeur == valeur)
        {
            angle = o.angle * parDegre;
            break;
        }
    }
    dessinerBoutonPointeur (g, { cx, centreY }, 18.5f, angle);
}
