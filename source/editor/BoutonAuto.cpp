#include "editor/BoutonAuto.h"

#include "editor/Dessin.h"
#include "editor/Formats.h"
#include "editor/theme/Polices.h"
#include "processor/TolvaProcessor.h"

#include <cmath>

namespace
{
    using brevald::autoreglage::Auto;

    const juce::Colour basBouton { 0xff19354e };
    const juce::Colour couleurVoyant { 0xffffa53a };

    // Secondes que dure la capture d'Auto : le compte à rebours part de là.
    constexpr double secondesCapture = 6.0;

    juce::String utf8 (const char* texte)
    {
        return juce::String (juce::CharPointer_UTF8 (texte));
    }

    juce::String libellePour (const Auto& a, int etat)
    {
        switch (etat)
        {
            case Auto::etatEcoute:
            {
                // En double, sur la progression en simple : à un tiers de la capture il reste 4 s, pas 5.
                const auto r = a.progression();
                const auto n = (int) std::ceil ((1.0 - (double) r) * secondesCapture);

                // Capture pleine : le minuteur d'Auto n'a pas encore vu la fin de l'écoute.
                if (n <= 0)
                    return utf8 ("CALCUL…");
                if (a.echantillonsCaptures.load() == 0)
                    return utf8 ("LANCE LA LECTURE…");
                return utf8 ("ÉCOUTE… ") + juce::String (n) + " s";
            }
            case Auto::etatCalcul:   return utf8 ("CALCUL…");
            case Auto::etatApplique: return "ANNULER L'AUTO";
            default:                 return "AUTO";
        }
    }
}

TolvaEditor::BoutonAuto::BoutonAuto (TolvaProcessor& p)
    : processeur (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (infobulleAuto());
    rafraichir();
}

TolvaEditor::BoutonAuto::~BoutonAuto() = default;

bool TolvaEditor::BoutonAuto::rafraichir()
{
    const auto& a = processeur.reglageAuto;
    const auto texte = libellePour (a, a.etatAuto.load());

    // Relus après le libellé : le fil audio avance la capture entre-temps.
    const auto p = a.progression();
    const auto s = a.etatAuto.load();

    // En écoute et en calcul, on repeint à chaque appel pour que le voyant batte.
    const bool change = texte != libelle || s != etatAffiche || std::abs (p - progressionAffichee) > 0.004f
                        || s == Auto::etatEcoute || s == Auto::etatCalcul;

    libelle = texte;
    etatAffiche = s;
    progressionAffichee = p;

    if (change)
        repaint();

    return change;
}

void TolvaEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&)
{
    sourisDessus = true;
    repaint();
}

void TolvaEditor::BoutonAuto::mouseExit (const juce::MouseEvent&)
{
    sourisDessus = false;
    repaint();
}

void TolvaEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    // Relâché à côté après avoir pressé dessus : l'utilisateur a renoncé.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    processeur.reglageAuto.clic (processeur.etat);
    rafraichir();

    if (quandClic)
        quandClic();
}

void TolvaEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (0, getWidth() - 1);
    const auto H = (float) juce::jmax (0, getHeight() - 1);

    const auto haut = sourisDessus ? bleuFacade.brighter (0.12f) : bleuFacade;
    g.setGradientFill (juce::ColourGradient (haut, 0.0f, 0.5f, basBouton, 0.0f, H + 0.5f, false));
    g.fillRoundedRectangle (0.5f, 0.5f, W, H, 5.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x52));
    if (W + 0.5f - 4.0f > 4.5f)
        g.fillRect (juce::Rectangle<float> (4.5f, 1.0f, W - 8.0f, 1.0f));

    g.setColour (juce::Colour (0x8c000000));
    g.drawRoundedRectangle (0.5f, 0.5f, W, H, 5.0f, 1.0f);

    // Fixe une fois le résultat appliqué ; en écoute et en calcul, une pulsation de 0,45 à 1
    // d'environ une seconde de période.
    auto niveau = 0.0f;
    if (etatAffiche == Auto::etatApplique)
        niveau = 1.0f;
    else if (etatAffiche == Auto::etatEcoute || etatAffiche == Auto::etatCalcul)
    {
        const auto sinus = (float) std::sin (juce::Time::getMillisecondCounterHiRes() / 1000.0 * 6.0);
        niveau = (sinus * 0.5f + 0.5f) * 0.55f + 0.45f;
    }
    dessinerVoyant (g, { 17.5f, H / 2.0f + 0.5f }, 5.0f, couleurVoyant, niveau);

    g.setColour (etatAffiche == Auto::etatMessage ? ambre.brighter (0.4f) : texteFacade);
    g.setFont (policePetitesCapitales (11.5f));
    const auto largeur = juce::jmax (0.0f, juce::jmax (0.0f, W + 0.5f - 32.5f) - 8.0f);
    g.drawFittedText (libelle, { 32, 0, juce::roundToInt (largeur), juce::roundToInt (H) },
                      juce::Justification::centred, 1, 0.8f);

    if (etatAffiche == Auto::etatEcoute)
    {
        const auto longueur = W - 42.0f;
        g.setColour (juce::Colour (0x59000000));
        g.fillRoundedRectangle (32.5f, H - 4.5f, longueur, 2.5f, 1.2f);

        const auto w = juce::jmax (0.0f, longueur * juce::jlimit (0.0f, 1.0f, progressionAffichee));
        g.setColour (couleurVoyant);
        g.fillRoundedRectangle (32.5f, H - 4.5f, w, 2.5f, 1.2f);
    }
}
