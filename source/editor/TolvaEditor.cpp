#include "editor/TolvaEditor.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Dessin.h"
#include "editor/Facade.h"
#include "editor/Formats.h"
#include "editor/Inverseur.h"
#include "editor/Logo.h"
#include "editor/Selecteur.h"
#include "editor/theme/Palette.h"
#include "editor/theme/Polices.h"
#include "processor/TolvaProcessor.h"

#include <cmath>

namespace
{
    juce::String utf8 (const char* texte)
    {
        return juce::String (juce::CharPointer_UTF8 (texte));
    }

    const char* const sousTitre = "le compresseur optique à lampe";

    // Arrondi au plus proche, moitiés vers le pair : celui du mode d'arrondi par défaut.
    int auPlusProche (float v)
    {
        return (int) std::nearbyint (v);
    }
}

TolvaEditor::TolvaEditor (TolvaProcessor& p)
    : juce::AudioProcessorEditor (p),
      processeur (p),
      suivi ([this] (bool sombre) { appliquerTheme (sombre); })
{
    auto& etat = processeur.etat;

    boutonSeuil = std::make_unique<Bouton> (etat, "seuil", "THRESHOLD",
                                            std::vector<Graduation> { { 0.0, "0" }, { -10.0, "-10" }, { -20.0, "-20" },
                                                                      { -30.0, "-30" }, { -40.0, "-40" } },
                                            styleGrand, true, formatSeuil);
    boutonRatio = std::make_unique<Bouton> (etat, "ratio", "RATIO",
                                            std::vector<Graduation> { { 2.0, "2:1" }, { 10.0, "10:1" } },
                                            styleGrand, false, formatRatio);
    boutonAttaque = std::make_unique<Bouton> (etat, "attaque", "ATTACK",
                                              std::vector<Graduation> { { 0.5, "fast" }, { 300.0, "slow" } },
                                              styleGrand, false, formatAttaque);
    boutonRelache = std::make_unique<Bouton> (etat, "relache", "RELEASE",
                                              std::vector<Graduation> { { 0.05, "fast" }, { 10.0, "slow" } },
                                              styleGrand, false, formatRelache);
    boutonGain = std::make_unique<Bouton> (etat, "gain", "GAIN",
                                           std::vector<Graduation> { { 0.0, "0" }, { 10.0, "+10" }, { 20.0, "+20" },
                                                                     { 30.0, "+30" } },
                                           styleGrand, false, formatGain);
    boutonMix = std::make_unique<Bouton> (etat, "mix", "mix",
                                          std::vector<Graduation> { { 0.0, "0" }, { 100.0, "100" } },
                                          stylePetit, false, formatMix);
    boutonFiltre = std::make_unique<Bouton> (etat, "filtre", "sc filter",
                                             std::vector<Graduation> { { 20.0, "off" }, { 80.0, "80" }, { 300.0, "300" } },
                                             styleFleche, false, formatFiltre);

    const std::pair<Bouton*, juce::String> boutons[] = {
        { boutonSeuil.get(), infobulleSeuil() },     { boutonRatio.get(), infobulleRatio() },
        { boutonAttaque.get(), infobulleAttaque() }, { boutonRelache.get(), infobulleRelache() },
        { boutonGain.get(), infobulleGain() },       { boutonMix.get(), infobulleMix() },
        { boutonFiltre.get(), infobulleFiltre() },
    };
    for (auto& [bouton, infobulle] : boutons)
        bouton->setTooltip (infobulle);
    for (auto& b : boutons)
        addAndMakeVisible (*b.first);

    // Son rappel arrive déjà pendant sa construction, quand `selecteurMode` est encore nul :
    // les boutons sont alors synchronisés plus bas, une fois la fenêtre posée.
    selecteurMode = std::make_unique<Selecteur> (*etat.getParameter ("mode"), "attack/release",
                                                 std::vector<OptionSelecteur> { { 0, -48.0f, "fixed" },
                                                                                { 2, 0.0f, "fixed/man." },
                                                                                { 1, 48.0f, "manual" } },
                                                 [this] { synchroniserMode(); });
    selecteurMode->setTooltip (infobulleMode());
    addAndMakeVisible (*selecteurMode);

    selecteurVu = std::make_unique<Selecteur> (*etat.getParameter ("vu"), "meter",
                                               std::vector<OptionSelecteur> { { 0, 0.0f, "compression" },
                                                                              { 1, 48.0f, "output" } },
                                               nullptr);
    selecteurVu->setTooltip (infobulleVu());

    inverseurCompression = std::make_unique<Inverseur> (*etat.getParameter ("compression"), "COMP IN", "OUT", 1.0f);
    inverseurCompression->setTooltip (infobulleCompression());

    // Le voyant ne s'allume que sur EXT, quand une entrée sidechain arrive vraiment.
    inverseurExterne = std::make_unique<Inverseur> (*etat.getParameter ("externe"), "EXT", "INT", 1.0f);
    inverseurExterne->niveauVoyant = [this] {
        return inverseurExterne->enMarche && processeur.compresseur.sidechainActif.load() ? 1.0f : 0.0f;
    };
    inverseurExterne->setTooltip (infobulleExterne());

    addAndMakeVisible (*inverseurCompression);
    addAndMakeVisible (*inverseurExterne);
    addAndMakeVisible (*selecteurVu);

    // Le bouton prend lui-même son curseur, son infobulle et son premier libellé.
    boutonAuto = std::make_unique<BoutonAuto> (processeur);
    boutonAuto->quandClic = [this] { repaint (zoneMessage); };
    addAndMakeVisible (*boutonAuto);

    setLookAndFeel (&apparence);
    appliquerTheme (suivi.sombre);

    setSize (largeurFenetre, hauteurFenetre);
    synchroniserMode();

    // Cette première mesure ne bouge rien : elle fixe l'origine du temps de la balistique.
    derniereMesureMs = juce::Time::getMillisecondCounterHiRes();
    mettreAJourMesures();
    startTimer (33);
}

TolvaEditor::~TolvaEditor()
{
    stopTimer();
    // Avant tout membre : `apparence` part avant les commandes qui en héritent.
    setLookAndFeel (nullptr);
}

void TolvaEditor::paint (juce::Graphics& g)
{
    const auto& palette = paletteCourante();
    g.fillAll (palette.fond);

    dessinerLogoTheme (g, { (float) zoneEntete.getX(), (float) (zoneEntete.getY() + zoneEntete.getHeight() / 2) }, 15.0f);

    g.setColour (palette.texteDiscret);
    g.setFont (policeSysteme (12.0f, juce::Font::plain));
    g.drawText (utf8 (sousTitre), zoneEntete.getX() + 60, zoneEntete.getY(), std::max (0, zoneEntete.getWidth() - 60),
                zoneEntete.getHeight(), juce::Justification::centredLeft, false);

    if (messageEntete.isNotEmpty() && zoneMessage.getWidth() > 0 && zoneMessage.getHeight() > 0)
    {
        // Un échec d'Auto en ambre maigre ; tout autre compte rendu en gras.
        const bool echec = processeur.reglageAuto.etatAuto.load() == brevald::autoreglage::Auto::etatMessage;
        g.setColour (echec ? palette.alerte : palette.texteSecondaire);
        g.setFont (policeSysteme (12.0f, echec ? juce::Font::plain : juce::Font::bold));
        g.drawFittedText (messageEntete, zoneMessage, juce::Justification::centredRight, 2, 0.85f);
    }

    // La plaque, rendue au double, est seulement réduite ici : jamais redessinée par une peinture.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    if (facade.isValid())
    {
        // Chaque tic repeint le VU-mètre : sous son boîtier, opaque hors de ses coins arrondis, la
        // plaque ne se verrait pas. Ne pas l'y réduire épargne le tiers du travail d'un tic.
        g.saveState();
        g.excludeClipRegion (zoneVu.reduced (4, 0));
        g.excludeClipRegion (zoneVu.reduced (0, 4));
        g.drawImage (facade, zonePanneau.toFloat(), juce::RectanglePlacement::stretchToFit);
        g.restoreState();
    }

    dessinerVu (g, zoneVu.toFloat());
    dessinerLampe (g, zoneLampe.toFloat());

    g.setColour (palette.texteDiscret);
    g.setFont (policeSysteme (11.0f, juce::Font::plain));
    g.drawFittedText (texteStatut(), zoneStatut, juce::Justification::centredLeft, 1, 0.85f);
}

void TolvaEditor::resized()
{
    const auto w = getWidth();
    zoneEntete = { 16, 12, w - 32, 36 };
    zonePanneau = { 16, 58, w - 32, 222 };
    zoneStatut = { 22, 288, w - 44, 20 };

    // Le framework peut demander une disposition avant que les commandes existent.
    if (boutonSeuil == nullptr)
        return;

    // Jamais redimensionnable : une autre taille, d'où qu'elle vienne, est aussitôt remise, et la
    // disposition se fait à la bonne. La plaque, rendue au double du panneau, ne suit donc jamais
    // une taille démesurée.
    if (getWidth() != largeurFenetre || getHeight() != hauteurFenetre)
    {
        setSize (largeurFenetre, hauteurFenetre);
        return;
    }

    boutonAuto->setBounds (zoneEntete.getRight() - 196, zoneEntete.getY() + zoneEntete.getHeight() / 2 - 15, 196, 30);

    // Le texte d'état commence 18 pixels après la fin du sous-titre et finit 14 pixels avant AUTO.
    const auto finSousTitre = zoneEntete.getX() + (int) std::ceil (largeurSousTitre() + 60.2f);
    zoneMessage = { finSousTitre + 18, zoneEntete.getY(), std::max (0, boutonAuto->getX() - finSousTitre - 32),
                    zoneEntete.getHeight() };

    if (facade.isNull() || facade.getWidth() != 2 * zonePanneau.getWidth())
        rendreFacade();

    const auto grille = [this] (float gx, float gy) { return pointGrille (zonePanneau, gx, gy); };
    boutonGain->placer (grille (205.0f, 47.0f));
    boutonRatio->placer (grille (345.0f, 47.0f));
    boutonSeuil->placer (grille (490.0f, 47.0f));
    selecteurVu->placer (grille (603.0f, 47.0f));
    boutonAttaque->placer (grille (205.0f, 136.0f));
    boutonRelache->placer (grille (345.0f, 136.0f));
    selecteurMode->placer (grille (490.0f, 136.0f));
    boutonFiltre->placer (grille (603.0f, 136.0f));
    boutonMix->placer (grille (718.0f, 150.0f));
    inverseurCompression->placer (grille (122.0f, 147.0f));
    inverseurExterne->placer (grille (870.0f, 156.0f));

    const auto lampe = grille (820.0f, 156.0f);
    zoneLampe = { auPlusProche (lampe.x - 28.0f), auPlusProche (lampe.y - 28.0f), 56, 56 };

    const auto hautGauche = grille (683.0f, 8.0f);
    const auto basDroit = grille (853.0f, 95.0f);
    zoneVu = { auPlusProche (hautGauche.x), auPlusProche (hautGauche.y), auPlusProche (basDroit.x - hautGauche.x),
               auPlusProche (basDroit.y - hautGauche.y) };
}

void TolvaEditor::timerCallback()
{
    // Rattrape, environ une fois par seconde, un changement d'apparence que le système n'a pas signalé.
    if (++compteurTicks >= 30)
    {
        compteurTicks = 0;
        const auto sombre = estSombre();
        if (sombre != suivi.sombre)
        {
            suivi.sombre = sombre;
            if (suivi.rappel)
                suivi.rappel (sombre);
        }
    }

    mettreAJourMesures();
    boutonAuto->rafraichir();

    const auto texte = processeur.reglageAuto.messageCourant();
    if (texte != messageEntete)
    {
        messageEntete = texte;
        repaint (zoneMessage);
    }
}

void TolvaEditor::synchroniserMode()
{
    if (selecteurMode == nullptr)
        return;

    // Fixed (0) impose les temps de la cellule : ATTACK et RELEASE n'y servent à rien.
    const bool actifs = selecteurMode->valeur != 0;
    for (auto* bouton : { boutonAttaque.get(), boutonRelache.get() })
        if (bouton->actif != actifs)
            bouton->activer (actifs);
}

float TolvaEditor::largeurSousTitre()
{
    return largeurTexte (policeSysteme (12.0f, juce::Font::plain), utf8 (sousTitre));
}

juce::String TolvaEditor::texteStatut() const
{
    const auto& c = processeur.compresseur;
    // Avant la première préparation de l'hôte, la fréquence est encore nulle.
    const auto frequence = processeur.getSampleRate();
    const auto retardMs = frequence > 0.0 ? (double) c.latence * 1000.0 / frequence : 1.0;

    auto texte = utf8 ("Réduction de gain : ") + texteDecimal ((double) c.reductionGain.load(), 1)
               + utf8 (" dB · retard de ") + texteDecimal (retardMs, 1) + utf8 (" ms, compensé par ton logiciel");

    if (inverseurExterne != nullptr && inverseurExterne->enMarche)
        texte += c.sidechainActif.load() ? utf8 (" · sidechain externe branché")
                                         : utf8 (" · aucune entrée sidechain branchée : il écoute son propre son");
    return texte;
}

void TolvaEditor::appliquerTheme (bool sombre)
{
    ::appliquerTheme (*this, apparence, sombre);
}

void TolvaEditor::rendreFacade()
{
    facade = ::rendreFacade (zonePanneau.getWidth(), zonePanneau.getHeight());
}
