#include "editor/Dessin.h"
#include "editor/theme/Polices.h"
#include "processor/TolvaProcessor.h"

#include "Images.h"
#include "Repeintes.h"
#include "SeptBoutons.h"
#include "Souris.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float echelle = 2.0f;
    using Point = juce::Point<float>;

    // Un bouton sur un vrai processeur, dans une vraie fenêtre, et ce que l'hôte voit de son paramètre.
    struct BoutonEnFenetre
    {
        explicit BoutonEnFenetre (const essai::ModeleBouton& m)
            : modele (m),
              parametre (*processeur.etat.getParameter (m.identifiant)),
              bouton (essai::fabriquer (processeur.etat, m)),
              fenetre (*bouton),
              ecoute (parametre)
        {}

        // Le centre du carré du curseur.
        Point centre() const { return { modele.style.centreX, modele.style.centreY }; }

        // Réglé par l'hôte, hors geste ; l'écoute repart de rien.
        void regler (float normalise)
        {
            parametre.setValueNotifyingHost (normalise);
            essai::FenetreEssai::pomper();
            ecoute.effacer();
        }

        float valeur() const { return parametre.convertFrom0to1 (parametre.getValue()); }
        // Où en est l'aiguille sur l'arc, de 0 à gauche à 1 à droite, vu de l'hôte.
        float proportion() const { return modele.inverse ? 1.0f - parametre.getValue() : parametre.getValue(); }

        juce::Image image() { return bouton->createComponentSnapshot (bouton->getLocalBounds(), true, echelle); }

        const essai::ModeleBouton& modele;
        TolvaProcessor processeur;
        juce::RangedAudioParameter& parametre;
        std::unique_ptr<TolvaEditor::Bouton> bouton;
        essai::FenetreEssai fenetre;
        essai::EcouteParametre ecoute;
    };

    // Lumière d'un pixel : le rouge prémultiplié. L'encre claire en a, le corps sombre et l'ombre pas.
    int lumiere (juce::Colour c) { return c.getRed() * c.getAlpha() / 255; }

    juce::Rectangle<int> enPixels (juce::Rectangle<float> zone) { return (zone * echelle).getSmallestIntegerContainer(); }

    std::optional<juce::Rectangle<int>> boiteClaire (const juce::Image& image, juce::Rectangle<float> zone)
    {
        return essai::boiteEncre (image, enPixels (zone), [] (juce::Colour c) { return lumiere (c) > 0x70; });
    }

    // Le texte seul, écrit par la trousse de dessin au même point : la boîte que son encre doit prendre.
    std::optional<juce::Rectangle<int>> boiteDuTexte (const juce::String& texte, Point centre, const juce::Font& police,
                                                      juce::Rectangle<float> zone)
    {
        const auto image = essai::rendre (200, 150, echelle, [&] (juce::Graphics& g)
                                          { dessinerEtiquette (g, texte, centre, police, texteFacade, 0.0f); });
        return boiteClaire (image, zone);
    }

    // Deux boîtes d'encre de texte, à un pixel d'image près sur chaque bord : le rendu des glyphes
    // (FreeType ici, GDI sous Windows) peut en décider un sur l'anticrénelage d'un bord.
    testing::AssertionResult memeBoite (const std::optional<juce::Rectangle<int>>& a,
                                        const std::optional<juce::Rectangle<int>>& b)
    {
        if (! a || ! b)
        {
            if (a.has_value() == b.has_value())
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << "une seule des deux boîtes existe";
        }
        const auto proche = [] (int x, int y) { return std::abs (x - y) <= 1; };
        if (proche (a->getX(), b->getX()) && proche (a->getY(), b->getY())
             && proche (a->getRight(), b->getRight()) && proche (a->getBottom(), b->getBottom()))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << a->toString() << " contre " << b->toString();
    }

    juce::Colour plusClair (const juce::Image& image, juce::Rectangle<float> zone)
    {
        juce::Colour meilleur;
        const auto pixels = enPixels (zone);
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                if (lumiere (image.getPixelAt (x, y)) > lumiere (meilleur))
                    meilleur = image.getPixelAt (x, y);
        return meilleur;
    }

    void attendreCouleur (juce::Colour obtenue, juce::uint32 attendue, const char* ou)
    {
        const juce::Colour a (attendue);
        EXPECT_EQ (obtenue.getAlpha(), a.getAlpha()) << ou << " " << obtenue.toString();
        EXPECT_NEAR (obtenue.getRed(), a.getRed(), 2) << ou << " " << obtenue.toString();
        EXPECT_NEAR (obtenue.getGreen(), a.getGreen(), 2) << ou << " " << obtenue.toString();
        EXPECT_NEAR (obtenue.getBlue(), a.getBlue(), 2) << ou << " " << obtenue.toString();
    }
}

// Les bornes que la fenêtre attend à sa taille fixe, et le carré du curseur centré sur le bouton.
TEST (Bouton, PlaceSurSonCentreLeCarreAuMilieu)
{
    TolvaProcessor processeur;
    const juce::Rectangle<int> panneau (16, 58, 1148, 222);
    struct Cas { const char* identifiant; float gx, gy; juce::Rectangle<int> bornes, carre; };
    const Cas cas[] = {
        { "gain", 205, 47, { 194, 59, 124, 104 }, { 26, 18, 72, 72 } },
        { "seuil", 490, 47, { 529, 59, 124, 104 }, { 26, 18, 72, 72 } },
        { "filtre", 603, 136, { 663, 164, 120, 104 }, { 29, 23, 63, 63 } },
        { "mix", 718, 150, { 824, 194, 68, 75 }, { 14, 20, 40, 40 } },
    };
    for (const auto& c : cas)
    {
        auto bouton = essai::fabriquer (processeur.etat, essai::modele (c.identifiant));
        bouton->placer (pointGrille (panneau, c.gx, c.gy));
        EXPECT_EQ (bouton->getBounds(), c.bornes) << c.identifiant;
        EXPECT_EQ (bouton->curseur.getBounds(), c.carre) << c.identifiant;
    }
}

// THRESHOLD est inversé : 0 dB au bout gauche de l'arc, -40 au bout droit, tirer vers le haut baisse le seuil.
TEST (Bouton, SeuilInverseZeroAGaucheEtTirerVersLeHautLeBaisse)
{
    BoutonEnFenetre b (essai::modele ("seuil"));
    auto& curseur = b.bouton->curseur;
    struct Cas { double valeur, proportion; };
    for (const auto& c : { Cas { 0.0, 0.0 }, Cas { -10.0, 0.25 }, Cas { -20.0, 0.5 }, Cas { -40.0, 1.0 } })
    {
        EXPECT_NEAR (curseur.valueToProportionOfLength (c.valeur), c.proportion, 1e-6) << c.valeur;
        EXPECT_NEAR (curseur.proportionOfLengthToValue (c.proportion), c.valeur, 1e-4) << c.valeur;
    }
    // Hors de 0..1, la proportion retournée est bornée : les bouts de l'arc, pas au-delà.
    EXPECT_NEAR (curseur.proportionOfLengthToValue (1.5), -40.0, 1e-4);
    EXPECT_NEAR (curseur.proportionOfLengthToValue (-0.5), 0.0, 1e-4);

    // Le pointeur du corps : en bas à gauche à 0 dB, en bas à droite à -40 dB.
    const Point centre = b.centre();
    for (auto [normalise, angle] : { std::pair { 1.0f, -2.356f }, std::pair { 0.0f, 2.356f } })
    {
        b.regler (normalise);
        const auto image = b.image();
        EXPECT_TRUE (essai::clair (essai::pixel (image, pointPolaire (centre, angle, 12.0f), echelle))) << b.valeur();
        EXPECT_FALSE (essai::clair (essai::pixel (image, pointPolaire (centre, -angle, 12.0f), echelle))) << b.valeur();
    }

    b.regler (0.5f);
    b.fenetre.presser (centre);
    b.fenetre.glisser (centre - Point (0.0f, 65.0f));
    b.fenetre.relacher (centre - Point (0.0f, 65.0f));
    EXPECT_NEAR (b.valeur(), -30.0f, 0.05f);
    EXPECT_EQ (b.ecoute.gestesAvecChangement(), 1);
}

// Chaque étiquette est là où la plage du paramètre met sa valeur sur l'arc, écartée de l'anneau de la
// moitié de sa largeur sur les côtés et de 0,42 de sa hauteur en haut et en bas.
TEST (Bouton, EtiquettesALAngleDeLeurValeur)
{
    TolvaProcessor processeur;
    for (const auto& m : essai::septBoutons())
    {
        auto bouton = essai::fabriquer (processeur.etat, m);
        const auto& plage = processeur.etat.getParameter (m.identifiant)->getNormalisableRange();
        const auto& s = m.style;
        const auto police = policeEtiquette (s.taillePoliceEchelle, false);

        // Chaque étiquette isolée : ce qu'elle seule change à l'image.
        bouton->graduations.clear();
        const auto sans = bouton->createComponentSnapshot (bouton->getLocalBounds(), true, echelle);
        for (const auto& graduation : m.graduations)
        {
            bouton->graduations = { graduation };
            const auto avec = bouton->createComponentSnapshot (bouton->getLocalBounds(), true, echelle);
            std::optional<juce::Rectangle<int>> encre;
            for (int y = 0; y < avec.getHeight(); ++y)
                for (int x = 0; x < avec.getWidth(); ++x)
                    if (avec.getPixelAt (x, y) != sans.getPixelAt (x, y))
                        encre = encre ? encre->getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
            ASSERT_TRUE (encre.has_value()) << m.identifiant << " " << graduation.libelle;

            auto p = plage.convertTo0to1 ((float) graduation.valeur);
            if (m.inverse)
                p = 1.0f - p;
            const auto theta = p * 2.0f * s.demiAngle - s.demiAngle;
            const auto w = largeurTexte (police, graduation.libelle);
            const auto h = police.getHeight();
            const auto e = s.rayonEtiquettes + 0.5f * w * std::abs (std::sin (theta)) + 0.42f * h * std::abs (std::cos (theta));
            const auto ou = pointPolaire ({ s.centreX, s.centreY }, theta, e);

            const auto seule = essai::rendre (bouton->getWidth(), bouton->getHeight(), echelle, [&] (juce::Graphics& g)
            {
                g.setColour (texteFacade);
                g.setFont (police);
                g.drawText (graduation.libelle, juce::Rectangle<float> (w + 6.0f, h + 2.0f).withCentre (ou),
                            juce::Justification::centred, false);
            });
            const auto attendue = essai::boiteEncre (seule, seule.getBounds(), essai::visible);
            ASSERT_TRUE (attendue.has_value());
            EXPECT_NEAR (encre->getX(), attendue->getX(), 1) << m.identifiant << " " << graduation.libelle;
            EXPECT_NEAR (encre->getRight(), attendue->getRight(), 1) << m.identifiant << " " << graduation.libelle;
            EXPECT_NEAR (encre->getY(), attendue->getY(), 1) << m.identifiant << " " << graduation.libelle;
            EXPECT_NEAR (encre->getBottom(), attendue->getBottom(), 1) << m.identifiant << " " << graduation.libelle;
        }
    }
}

// 260 pixels vers le haut parcourent l'arc d'un grand bouton, 200 celui de mix et de sc filter ; la moitié
// mène au milieu, et au-delà l'aiguille reste au bout. Le tout en un seul geste.
TEST (Bouton, GlisseDeToutLArcEnUnGeste)
{
    for (const auto& m : essai::septBoutons())
    {
        BoutonEnFenetre b (m);
        const auto course = &m.style == &styleGrand ? 260.0f : 200.0f;
        b.regler (m.inverse ? 1.0f : 0.0f);

        const auto depart = b.centre();
        b.fenetre.presser (depart);
        b.fenetre.glisser (depart - Point (0.0f, course / 2.0f));
        EXPECT_NEAR (b.proportion(), 0.5f, 0.006f) << m.identifiant;
        b.fenetre.glisser (depart - Point (0.0f, course - 10.0f));
        EXPECT_NEAR (b.proportion(), 1.0f - 10.0f / course, 0.006f) << m.identifiant;
        b.fenetre.glisser (depart - Point (0.0f, course));
        EXPECT_FLOAT_EQ (b.proportion(), 1.0f) << m.identifiant;
        b.fenetre.glisser (depart - Point (0.0f, course + 40.0f));
        EXPECT_FLOAT_EQ (b.proportion(), 1.0f) << m.identifiant;
        b.fenetre.relacher (depart - Point (0.0f, course + 40.0f));
        EXPECT_EQ (b.ecoute.gestesAvecChangement(), 1) << m.identifiant;
    }
}

TEST (Bouton, DoubleClicOuAltClicRameneAuDefautEnUnGeste)
{
    for (const auto& m : essai::septBoutons())
    {
        for (const bool alt : { false, true })
        {
            BoutonEnFenetre b (m);
            const auto defaut = b.parametre.getDefaultValue();
            b.regler (defaut < 0.5f ? 0.9f : 0.1f);

            if (alt)
                b.fenetre.cliquer (b.centre(), juce::ModifierKeys::altModifier);
            else
                b.fenetre.doubleCliquer (b.centre());

            EXPECT_FLOAT_EQ (b.parametre.getValue(), defaut) << m.identifiant << (alt ? " alt" : " double");
            EXPECT_EQ (b.ecoute.gestesAvecChangement(), 1) << m.identifiant << (alt ? " alt" : " double");
            if (juce::String (m.identifiant) == "seuil")
            {
                EXPECT_FLOAT_EQ (b.valeur(), -20.0f);
            }
        }
    }
}

// Au survol du carré, allumé, la valeur écrite remplace le titre et suit le glissé ; le titre revient
// quand la souris s'en va, et reste au survol d'un bouton éteint.
TEST (Bouton, SurvolMontreLaValeurTantQuIlEstAllume)
{
    BoutonEnFenetre b (essai::modele ("seuil"));
    // Sans échelle, rien d'autre que l'écriture sous le bouton n'est clair dans sa bande.
    b.bouton->graduations.clear();
    b.regler (0.5f);

    const auto& s = b.modele.style;
    const Point sous (s.centreX, s.centreY + s.decalageTitre);
    const juce::Rectangle<float> bande (0.0f, s.centreY + 30.0f, 2.0f * s.centreX, s.basSousCentre - 30.0f);
    const auto titre = boiteDuTexte ("THRESHOLD", sous, policeEtiquette (11.5f, true), bande);
    const auto valeur = [&] (double v) { return boiteDuTexte (formatSeuil (v), sous, policeEtiquette (12.0f, true), bande); };
    const auto ecrit = [&] { return boiteClaire (b.image(), bande); };
    ASSERT_TRUE (titre.has_value());
    ASSERT_FALSE (memeBoite (titre, valeur (-20.0)));
    ASSERT_FALSE (memeBoite (valeur (-20.0), valeur (0.0)));

    EXPECT_TRUE (memeBoite (ecrit(), titre));
    b.fenetre.survoler (b.centre());
    EXPECT_TRUE (memeBoite (ecrit(), valeur (-20.0)));

    // Le glissé sort du carré : la valeur reste, et suit.
    const auto bas = b.centre() + Point (0.0f, 130.0f);
    b.fenetre.presser (b.centre());
    b.fenetre.glisser (bas);
    EXPECT_NEAR (b.valeur(), 0.0f, 1e-4f);
    EXPECT_TRUE (memeBoite (ecrit(), valeur (0.0)));
    b.fenetre.relacher (bas);
    EXPECT_TRUE (memeBoite (ecrit(), titre));

    b.fenetre.survoler (b.centre());
    EXPECT_TRUE (memeBoite (ecrit(), valeur (0.0)));
    b.fenetre.quitter();
    EXPECT_TRUE (memeBoite (ecrit(), titre));

    b.bouton->activer (false);
    b.fenetre.survoler (b.centre());
    const auto titrePale = essai::boiteEncre (b.image(), enPixels (bande), [] (juce::Colour c) { return lumiere (c) > 0x30; });
    EXPECT_TRUE (memeBoite (titrePale, titre));
    EXPECT_EQ (ecrit(), std::nullopt);
}

// Ce que le bouton montre change avec la valeur, le survol et l'allumage : à chaque fois il se repeint,
// même quand la valeur vient de l'hôte.
TEST (Bouton, SeRepeintQuandCeQuIlMontreChange)
{
    BoutonEnFenetre b (essai::modele ("ratio"));
    // Le titre, la valeur et l'échelle sont hors du carré du curseur, qui ne repeint que lui-même.
    auto* bouton = b.bouton.get();
    auto* espion = &essai::espionner (*bouton, [bouton] (juce::Rectangle<int> zone)
                                      { return ! bouton->curseur.getBounds().contains (zone); });

    struct Cas { const char* nom; std::function<void()> action; };
    const Cas cas[] = {
        { "valeur de l'hote", [&] { b.parametre.setValueNotifyingHost (0.8f); } },
        { "entree", [&] { b.fenetre.survoler (b.centre()); } },
        { "sortie", [&] { b.fenetre.quitter(); } },
        { "eteint", [&] { b.bouton->activer (false); } },
        { "rallume", [&] { b.bouton->activer (true); } },
    };
    for (const auto& c : cas)
    {
        espion->demandes = 0;
        c.action();
        EXPECT_GT (espion->demandes, 0) << c.nom;
    }
}

// Éteint : points, étiquettes et titre à 0x66eef1f4, le corps tel quel, et le curseur sourd à la souris.
TEST (Bouton, EteintEncrePaleCorpsIntactSourisIgnoree)
{
    BoutonEnFenetre b (essai::modele ("seuil"));
    b.regler (0.25f);
    const auto& s = b.modele.style;
    const auto cx = s.centreX, cy = s.centreY;

    struct Zone { const char* nom; juce::Rectangle<float> zone; };
    const Zone zones[] = {
        { "point du haut", { cx - 2.0f, cy - 39.0f, 4.0f, 4.0f } },
        { "etiquette -20", { cx - 12.0f, cy - 53.0f, 24.0f, 13.0f } },
        { "titre", { 0.0f, cy + s.decalageTitre - 7.0f, 2.0f * cx, 14.0f } },
    };

    const auto allume = b.image();
    b.bouton->activer (false);
    const auto eteint = b.image();
    for (const auto& z : zones)
    {
        attendreCouleur (plusClair (allume, z.zone), 0xffeef1f4, z.nom);
        attendreCouleur (plusClair (eteint, z.zone), 0x66eef1f4, z.nom);
    }

    int differents = 0;
    const auto corps = enPixels ({ cx - 27.0f, cy - 27.0f, 54.0f, 54.0f });
    for (int y = corps.getY(); y < corps.getBottom(); ++y)
        for (int x = corps.getX(); x < corps.getRight(); ++x)
            if (juce::Point<float> ((float) x, (float) y).getDistanceFrom (Point (cx, cy) * echelle) < 27.0f * echelle)
                differents += allume.getPixelAt (x, y) != eteint.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differents, 0);

    b.fenetre.presser (b.centre());
    b.fenetre.glisser (b.centre() - Point (0.0f, 80.0f));
    b.fenetre.relacher (b.centre() - Point (0.0f, 80.0f));
    b.fenetre.doubleCliquer (b.centre());
    b.fenetre.cliquer (b.centre(), juce::ModifierKeys::altModifier);
    EXPECT_TRUE (b.ecoute.evenements.empty());
    EXPECT_FLOAT_EQ (b.parametre.getValue(), 0.25f);

    b.bouton->activer (true);
    b.fenetre.presser (b.centre());
    b.fenetre.glisser (b.centre() - Point (0.0f, 26.0f));
    b.fenetre.relacher (b.centre() - Point (0.0f, 26.0f));
    EXPECT_NEAR (b.parametre.getValue(), 0.15f, 0.003f);
    EXPECT_EQ (b.ecoute.gestesAvecChangement(), 1);
}

// La fenêtre d'infobulles interroge le composant sous la souris : le carré du curseur montre le texte
// du bouton, le reste du bouton (titre, échelle, coins) rien.
TEST (Bouton, InfobulleSurLeCarreDuCurseurSeulement)
{
    BoutonEnFenetre b (essai::modele ("seuil"));
    b.bouton->setTooltip (infobulleSeuil());
    juce::TooltipWindow infobulles (&b.fenetre.fenetre(), 500);
    const auto& s = b.modele.style;

    const Point ailleurs[] = { { s.centreX, s.centreY + s.decalageTitre }, { 4.0f, 4.0f }, { s.centreX - 45.0f, s.centreY } };
    for (const auto& p : ailleurs)
    {
        b.fenetre.survoler (p);
        essai::pomperPendant (900.0);
        EXPECT_FALSE (infobulles.isVisible()) << p.toString();
        EXPECT_NE (b.fenetre.sousLaSouris(), &b.bouton->curseur) << p.toString();
        EXPECT_NE (b.fenetre.sousLaSouris(), b.bouton.get()) << p.toString();
    }

    b.fenetre.survoler (b.centre());
    essai::pomperPendant (900.0);
    ASSERT_EQ (b.fenetre.sousLaSouris(), &b.bouton->curseur);
    EXPECT_TRUE (infobulles.isVisible());
    EXPECT_EQ (infobulles.getTipFor (b.bouton->curseur), infobulleSeuil());

    b.fenetre.survoler (ailleurs[0]);
    essai::pomperPendant (300.0);
    EXPECT_FALSE (infobulles.isVisible());
}
