#include "Editeur.h"
#include "Images.h"
#include "editor/VuMetre.h"

#include <cmath>

namespace
{
    using VuMetre = essai::EssaiEditeur;

    // Un tic du minuteur après `ecartMs` de silence, sans attendre pour de vrai.
    void mesurerApres (TolvaEditor& e, double ecartMs)
    {
        e.derniereMesureMs = juce::Time::getMillisecondCounterHiRes() - ecartMs;
        e.mettreAJourMesures();
    }

    // Le cadran comme l'éditeur le dessine, dans une image deux fois plus fine, avec 10 pixels de marge.
    constexpr float echelle = 2.0f;
    const juce::Rectangle<float> zoneVu (10.0f, 10.0f, 199.0f, 102.0f);

    juce::Image rendreVu (const TolvaEditor& e)
    {
        return essai::rendre (219, 122, echelle, [&] (juce::Graphics& g) { e.dessinerVu (g, zoneVu); });
    }

    // Abscisse (en points du dessin) du pixel le plus sombre de la ligne `y`, entre x0 et x1.
    float plusSombre (const juce::Image& image, float y, float x0, float x1)
    {
        float meilleur = -1.0f, lumiere = 10.0f;
        const int ligne = (int) std::floor (y * echelle);
        for (int i = (int) (x0 * echelle); i < (int) (x1 * echelle); ++i)
        {
            const auto l = image.getPixelAt (i, ligne).getBrightness();
            if (l < lumiere)
            {
                lumiere = l;
                meilleur = ((float) i + 0.5f) / echelle;
            }
        }
        return meilleur;
    }
}

TEST (LoiVu, AnglesDeLAiguille)
{
    struct Cas { float lecture; float angle; };
    // 0 VU un peu à droite de la verticale, −20 et +3 aux bouts de l'échelle, −24 et +6 au-delà.
    const Cas cas[] = { { 0.0f, 0.1241f }, { -6.0f, -0.1298f }, { -20.0f, -0.3340f }, { 3.0f, 0.3340f },
                        { -24.0f, -0.3528f }, { 6.0f, 0.6307f } };
    for (auto [lecture, angle] : cas)
        EXPECT_NEAR (angleVu (lecture), angle, 5e-4f) << lecture << " VU";

    EXPECT_NEAR (fractionVu (3.0f), 1.0f, 1e-4f);
    // L'échelle en pour cent : 100 % tombe sur 0 VU, 10 % sur −20 VU.
    EXPECT_NEAR (angleFraction (fractionVu (0.0f)), angleVu (0.0f), 1e-6f);
    EXPECT_NEAR (angleFraction (0.1f * fractionVu (0.0f)), angleVu (-20.0f), 1e-6f);
}

TEST_F (VuMetre, LAiguilleRejointSaCible)
{
    auto& e = *editeur;
    e.stopTimer();
    auto& c = processeur.compresseur;

    struct Cas { int vu; float reduction; float sortie; float attendue; const char* nom; };
    const Cas cas[] = {
        { 0, 0.0f, -100.0f, 0.0f, "compression, sans réduction" },
        { 0, 6.0f, -100.0f, -6.0f, "6 dB de réduction" },
        { 0, 30.0f, -100.0f, -24.0f, "au-delà de 24 dB, bloquée" },
        { 1, 6.0f, -18.0f, 0.0f, "sortie à -18 dBFS" },
        { 1, 0.0f, -100.0f, -24.0f, "sortie en silence" },
        { 1, 0.0f, -6.0f, 6.0f, "sortie à -6 dBFS, bloquée" },
    };
    for (const auto& k : cas)
    {
        regler ("vu", (float) k.vu);
        c.reductionGain.store (k.reduction);
        c.niveauSortie.store (k.sortie);
        for (int i = 0; i < 40; ++i)
            mesurerApres (e, 200.0);
        EXPECT_NEAR (e.aiguilleVu, k.attendue, 1e-3f) << k.nom;
    }
}

TEST_F (VuMetre, BalistiqueBorneeADeuxCentsMillisecondes)
{
    auto& e = *editeur;
    e.stopTimer();
    auto& c = processeur.compresseur;
    ASSERT_EQ (e.aiguilleVu, 0.0f);
    ASSERT_EQ (e.niveauLampe, 0.0f);

    // Une seconde sans tic : l'aiguille fait les deux tiers du chemin, la lampe la moitié.
    c.reductionGain.store (6.0f);
    c.mesureLampe.store (1.0f);
    mesurerApres (e, 1000.0);
    EXPECT_NEAR (e.aiguilleVu, -4.0f, 1e-4f);
    EXPECT_NEAR (e.niveauLampe, 0.5f, 1e-4f);

    // Au tic régulier de 33 ms : 11 % et 8,25 % du reste.
    mesurerApres (e, 33.0);
    EXPECT_NEAR (e.aiguilleVu, -4.0f - 2.0f * 0.11f, 2e-3f);
    EXPECT_NEAR (e.niveauLampe, 0.5f + 0.5f * 0.0825f, 2e-3f);

    // Changer de source ne fait pas sauter l'aiguille.
    regler ("vu", 1.0f);
    c.niveauSortie.store (-18.0f);
    const auto avant = e.aiguilleVu;
    mesurerApres (e, 33.0);
    EXPECT_NEAR (e.aiguilleVu, avant + (0.0f - avant) * 0.11f, 2e-3f);
}

TEST_F (VuMetre, AiguilleDessineeSelonSaLoi)
{
    auto& e = *editeur;
    const auto fx = zoneVu.getX() + 0.045f * zoneVu.getWidth(), fw = 0.91f * zoneVu.getWidth();
    const auto fy = zoneVu.getY() + 0.085f * zoneVu.getHeight(), fh = 0.83f * zoneVu.getHeight();
    const auto rayon = 1.22f * fw;
    const juce::Point<float> pivot (fx + 0.48f * fw, fy + 0.42f * fh + rayon);
    // Une ligne du bas du cadran, sous les chiffres, à gauche de « VU » et au-dessus de la signature.
    const auto y = fy + 0.75f * fh;

    for (const float lecture : { 0.0f, -6.0f, -24.0f, -12.0f })
    {
        e.aiguilleVu = lecture;
        const auto attendue = pivot.x + (pivot.y - y) * std::tan (angleVu (lecture));
        EXPECT_NEAR (plusSombre (rendreVu (e), y, fx + 0.02f * fw, fx + 0.75f * fw), attendue, 0.75f) << lecture << " VU";
    }
}

TEST_F (VuMetre, LampeFroideEtChaude)
{
    auto& e = *editeur;
    // Le départ du dégradé du verre, (c.x − 1, c.y − 1), au centre d'un pixel.
    const juce::Point<float> c (40.5f, 40.5f);

    struct Cas { float niveau; int alphaLueur; juce::Colour verre; };
    // À 0 la lampe luit encore et son verre a fait 40 % du chemin vers les couleurs chaudes.
    const Cas cas[] = { { 0.0f, 35, juce::Colour (0xff6e130c).interpolatedWith (juce::Colour (0xffffb35c), 0.4f) },
                        { 1.0f, 87, juce::Colour (0xffffb35c) } };

    for (const auto& k : cas)
    {
        e.niveauLampe = k.niveau;
        const auto image = essai::rendre (80, 80, 1.0f, [&] (juce::Graphics& g) {
            e.dessinerLampe (g, juce::Rectangle<float> (56.0f, 56.0f).withCentre (c));
        });

        // Au-dessus de la lampe, hors du corps et de son ombre, il n'y a que la lueur, qui décroît
        // linéairement jusqu'à 27 pixels : on en remonte l'alpha du centre.
        double somme = 0.0;
        int n = 0;
        for (int r = 16; r <= 24; ++r)
        {
            const auto a = image.getPixelAt ((int) c.x, (int) c.y - r).getAlpha();
            somme += a / (1.0 - (double) r / 27.0);
            ++n;
        }
        EXPECT_NEAR (somme / n, k.alphaLueur, 0.05 * k.alphaLueur + 1.0) << "niveau " << k.niveau;

        const auto centre = image.getPixelAt ((int) c.x - 1, (int) c.y - 1);
        EXPECT_LE (std::abs (centre.getRed() - k.verre.getRed()) + std::abs (centre.getGreen() - k.verre.getGreen())
                       + std::abs (centre.getBlue() - k.verre.getBlue()), 12)
            << "niveau " << k.niveau << " : " << centre.toDisplayString (false);
    }
}
