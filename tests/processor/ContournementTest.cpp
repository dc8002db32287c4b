// Le contournement du client VST3 : la bascule se fait en fondu, sans claquement, et de part et
// d'autre du fondu la sortie est exactement celle d'une instance jamais contournée (R) ou toujours
// contournée (B), qu'on joue à côté sur la même entrée.

#include "Processeur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using essai::Processeur;
using essai::regler;

namespace
{
constexpr double fs = 48000.0;
constexpr int bloc = 512;
constexpr int latence = 49;
constexpr int fondu = 480;          // 10 ms à 48 kHz
constexpr int fenetre = 48;         // 1 ms

// Sinus de 997 Hz à -6 dBFS dont l'échantillon `crete` est un sommet.
juce::AudioBuffer<float> sinus (int n, int crete)
{
    juce::AudioBuffer<float> b (2, n);
    const double w = 2.0 * juce::MathConstants<double>::pi * 997.0 / fs;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.5f * (float) std::cos (w * (i - crete)));
    return b;
}

// Joue `entree` en blocs de `taille`, le bloc k contourné quand contourne (k) ; rend la sortie.
juce::AudioBuffer<float> jouer (Processeur& pr, const juce::AudioBuffer<float>& entree,
                                const std::function<bool (int)>& contourne, int taille = bloc)
{
    juce::AudioBuffer<float> sortie (entree), morceau (entree.getNumChannels(), taille);
    for (int debut = 0, k = 0; debut < entree.getNumSamples(); debut += taille, ++k)
    {
        const int n = juce::jmin (taille, entree.getNumSamples() - debut);
        morceau.setSize (entree.getNumChannels(), n, false, false, true);
        for (int c = 0; c < entree.getNumChannels(); ++c)
            morceau.copyFrom (c, 0, entree, c, debut, n);

        if (contourne (k))
            pr.p.processBlockBypassed (morceau, pr.midi);
        else
            pr.jouer (morceau);

        for (int c = 0; c < entree.getNumChannels(); ++c)
            sortie.copyFrom (c, debut, morceau, c, 0, n);
    }
    return sortie;
}

double niveauDb (const juce::AudioBuffer<float>& b, int debut, int n)
{
    double e = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = debut; i < debut + n; ++i)
            e += (double) b.getSample (c, i) * b.getSample (c, i);
    return 10.0 * std::log10 (e / (b.getNumChannels() * n) + 1e-20);
}

float plusGrandPas (const juce::AudioBuffer<float>& b, int debut, int n)
{
    float pas = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = debut; i < debut + n; ++i)
            pas = juce::jmax (pas, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));
    return pas;
}

// Premier échantillon où a et b diffèrent sur [debut, fin), ou -1.
int premierEcart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int debut, int fin)
{
    for (int i = debut; i < fin; ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                return i;
    return -1;
}

void reglerCompression (Processeur& pr, bool en)
{
    regler (pr.p, "seuil", -30.0f);
    regler (pr.p, "ratio", 10.0f);
    regler (pr.p, "compression", en ? 1.0f : 0.0f);
}
} // namespace

TEST (Contournement, QuatreBasculesSansClaquementPuisExactes)
{
    // Entrée dans le contournement au bloc 60, sortie au bloc 140 ; l'entrée est à son sommet là où
    // la bascule touche la sortie, là où un saut franc s'entendrait le plus.
    constexpr int entreeContournement = 60, sortieContournement = 140, blocs = 200;
    struct Cas { bool entrer; bool compression; };

    for (const auto& c : { Cas { true, true }, Cas { true, false }, Cas { false, true }, Cas { false, false } })
    {
        const auto vu = juce::String (c.entrer ? "entrée" : "sortie") + " du contournement, COMP " + (c.compression ? "IN" : "OUT");
        const int bascule = (c.entrer ? entreeContournement : sortieContournement) * bloc;
        const auto entree = sinus (blocs * bloc, bascule - latence);

        Processeur s, r, b;
        for (auto* pr : { &s, &r, &b })
            reglerCompression (*pr, c.compression);

        const auto sortieS = jouer (s, entree, [] (int k) { return k >= entreeContournement && k < sortieContournement; });
        const auto sortieR = jouer (r, entree, [] (int) { return false; });
        const auto sortieB = jouer (b, entree, [] (int) { return true; });
        const auto& avant = c.entrer ? sortieR : sortieB;
        const auto& apres = c.entrer ? sortieB : sortieR;

        // Jusqu'à la bascule, la sortie est celle d'avant ; après le fondu, celle d'après, exactement.
        EXPECT_EQ (premierEcart (sortieS, sortieR, 0, entreeContournement * bloc), -1) << vu;
        EXPECT_EQ (premierEcart (sortieS, avant, entreeContournement * bloc + fondu, bascule), -1) << vu;
        EXPECT_EQ (premierEcart (sortieS, apres, bascule + fondu,
                                 c.entrer ? sortieContournement * bloc : blocs * bloc), -1) << vu;

        // Pendant les 50 ms qui suivent : niveau de chaque milliseconde entre ceux des deux témoins,
        // et aucun pas plus grand que les leurs.
        for (int debut = bascule; debut < bascule + 50 * fenetre; debut += fenetre)
        {
            const double n = niveauDb (sortieS, debut, fenetre);
            const double nR = niveauDb (sortieR, debut, fenetre), nB = niveauDb (sortieB, debut, fenetre);
            EXPECT_GE (n, juce::jmin (nR, nB) - 0.5) << vu << ", ms " << (debut - bascule) / fenetre;
            EXPECT_LE (n, juce::jmax (nR, nB) + 0.5) << vu << ", ms " << (debut - bascule) / fenetre;
        }
        const float pasTemoins = juce::jmax (plusGrandPas (sortieR, bascule, 50 * fenetre),
                                             plusGrandPas (sortieB, bascule, 50 * fenetre));
        EXPECT_LE (plusGrandPas (sortieS, bascule, 50 * fenetre), 1.1f * pasTemoins) << vu;
    }
}

TEST (Contournement, UnFluxQuiPartContourneEstLEntreeRetardeeDesLePremierEchantillon)
{
    const auto entree = sinus (40 * bloc, 1000);

    // Contourné dès le premier bloc.
    Processeur s;
    reglerCompression (s, true);
    auto sortie = jouer (s, entree, [] (int) { return true; });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < entree.getNumSamples(); ++i)
            ASSERT_EQ (sortie.getSample (c, i), i < latence ? 0.0f : entree.getSample (c, i - latence)) << c << ", " << i;

    // Préparé de nouveau pendant le contournement, après des blocs traités puis contournés : la
    // préparation vide la ligne, et le flux repart contourné sans fondu.
    Processeur t;
    reglerCompression (t, true);
    jouer (t, entree, [] (int k) { return k >= 20; });
    t.p.prepareToPlay (fs, bloc);
    sortie = jouer (t, entree, [] (int) { return true; });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < entree.getNumSamples(); ++i)
            ASSERT_EQ (sortie.getSample (c, i), i < latence ? 0.0f : entree.getSample (c, i - latence)) << c << ", " << i;
}

TEST (Contournement, ContourneLInstanceNeMontreRienEtEcouteToujours)
{
    const auto entree = sinus (60 * bloc, 0);
    Processeur s, r;
    for (auto* pr : { &s, &r })
    {
        reglerCompression (*pr, true);
        regler (pr->p, "gain", 24.0f);
    }

    jouer (s, entree, [] (int) { return false; });
    jouer (r, entree, [] (int) { return false; });
    ASSERT_GT (s.p.compresseur.reductionGain.load(), 10.0f);
    ASSERT_GT (s.p.compresseur.mesureLampe.load(), 0.01f);
    const float crete = s.p.creteReduction.load();

    // Contourné : ni réduction ni lampe, la crête du fil de mesure ne monte plus, l'activité suit
    // l'entrée, et le niveau de sortie est celui de ce qui sort.
    s.p.derniereActivite = 0.0;
    juce::AudioBuffer<float> b (2, bloc);
    for (int k = 0; k < 4; ++k)
    {
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, entree, c, k * bloc, bloc);
        s.p.processBlockBypassed (b, s.midi);
        EXPECT_EQ (s.p.compresseur.reductionGain.load(), 0.0f) << k;
        EXPECT_EQ (s.p.compresseur.mesureLampe.load(), 0.0f) << k;
        EXPECT_NEAR (s.p.compresseur.niveauSortie.load(), niveauDb (b, 0, bloc), 1e-3) << k;
    }
    EXPECT_EQ (s.p.creteReduction.load(), crete);
    EXPECT_GT (s.p.derniereActivite.load(), 0.0);

    // Au retour, le premier bloc montre ce que montre l'instance jamais contournée.
    for (int k = 0; k < 4; ++k)
    {
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, entree, c, k * bloc, bloc);
        r.jouer (b);
    }
    for (int c = 0; c < 2; ++c)
        b.copyFrom (c, 0, entree, c, 4 * bloc, bloc);
    auto b2 = b;
    s.jouer (b);
    r.jouer (b2);
    EXPECT_EQ (s.p.compresseur.reductionGain.load(), r.p.compresseur.reductionGain.load());
    EXPECT_EQ (s.p.compresseur.mesureLampe.load(), r.p.compresseur.mesureLampe.load());
}

TEST (Contournement, UnNaNOuUnEnormeContourneRessortTelQuelPuisNeLaisseRien)
{
    // Le son de l'hôte ressort tel quel, NaN ou énorme compris ; le moteur, qui écoutait, a entendu
    // ce que sa porte en fait : au retour, la sortie est celle de l'instance jamais contournée qui
    // a reçu ce que la porte rend (0 pour un NaN, le plafond de +60 dBFS pour un énorme).
    struct Cas { const char* nom; float mauvais, entendu; };
    const Cas cas[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "1e30", 1e30f, 1000.0f },
        { "moins le plus grand flottant", -std::numeric_limits<float>::max(), -1000.0f },
    };

    for (const auto& c : cas)
    {
        auto entree = sinus (100 * bloc, 0);
        auto entendue = entree;
        const int ou = 30 * bloc + 100;
        entree.setSample (0, ou, c.mauvais);
        entendue.setSample (0, ou, c.entendu);

        Processeur s, r;
        for (auto* pr : { &s, &r })
            reglerCompression (*pr, true);
        const auto contourne = [] (int k) { return k >= 20 && k < 50; };
        const auto sortie = jouer (s, entree, contourne);
        const auto temoin = jouer (r, entendue, [] (int) { return false; });

        for (int i = 20 * bloc + fondu; i < 50 * bloc; ++i)
        {
            const float attendu = entree.getSample (0, i - latence), lu = sortie.getSample (0, i);
            ASSERT_TRUE (lu == attendu || (std::isnan (lu) && std::isnan (attendu))) << c.nom << ", " << i;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 50 * bloc; i < entree.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (sortie.getSample (ch, i))) << c.nom << ", " << ch << ", " << i;
        EXPECT_EQ (premierEcart (sortie, temoin, 50 * bloc + fondu, entree.getNumSamples()), -1) << c.nom;
    }
}

TEST (Contournement, UnBlocPlusGrandQuePrepareBasculeCommeLesAutres)
{
    // Annoncé 512, l'hôte envoie 2048 : le même son, les mêmes fondus qu'une instance préparée
    // pour 2048, bascules au milieu des blocs comprises.
    const auto entree = sinus (40 * 2048, 333);
    Processeur petit (2, 0, fs, 512), grand (2, 0, fs, 2048);
    for (auto* pr : { &petit, &grand })
        reglerCompression (*pr, true);

    const auto contourne = [] (int k) { return (k / 3) % 2 == 1; };
    const auto a = jouer (petit, entree, contourne, 2048);
    const auto b = jouer (grand, entree, contourne, 2048);
    EXPECT_EQ (premierEcart (a, b, 0, entree.getNumSamples()), -1);
}
