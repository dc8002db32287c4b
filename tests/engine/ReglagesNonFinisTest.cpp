// Les réglages non finis. Un champ NaN ou infini compte pour le défaut de ce champ dans
// ReglagesCompresseur : le moteur qui le reçoit sonne, au bit près, comme un moteur qui a reçu ce
// défaut à sa place. Rien d'indéfini n'entre donc dans son état, et une fois les bons réglages
// revenus, il rejoint le moteur qui ne les a jamais quittés.

#include "engine/Compresseur.h"

#include "Signaux.h"
#include "commun/Allegement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr double fs = 48000.0;
constexpr int bloc = 512;

// Tout ce que le moteur garde d'un bloc au suivant, et ses mesures.
bool etatFini (const Compresseur& m)
{
    double valeurs[] = { m.detecteurCarre, m.enveloppeManuelle, m.optoRapide, m.optoLente, m.optoMemoire,
                         m.lissageMarche, m.lissageGain, m.lissageMix, m.etatLampe, m.dernierFiltre,
                         m.reductionGain.load(), m.niveauEntree.load(), m.niveauSortie.load(), m.mesureLampe.load() };
    for (double v : valeurs)
        if (! std::isfinite (v))
            return false;

    for (const auto& f : m.passeHaut)
        if (! std::isfinite (f.z1) || ! std::isfinite (f.z2))
            return false;

    for (const auto& b : m.bloqueursContinu)
        if (! std::isfinite (b.x1) || ! std::isfinite (b.y1))
            return false;

    return true;
}

// Des réglages valides, chaque champ loin de son défaut : le filtre de la clé tourne, la réduction
// passe par les deux cellules, le mélange garde du sec.
ReglagesCompresseur valides()
{
    ReglagesCompresseur r;
    r.seuil = -32.0f;
    r.ratio = 6.0f;
    r.attaque = 3.0f;
    r.relache = 0.2f;
    r.gain = 6.0f;
    r.mode = 2;
    r.mix = 70.0f;
    r.filtre = 120.0f;
    return r;
}
} // namespace

TEST (ReglagesNonFinis, ChaqueChampCommeSonDefautPuisLeSonRevient)
{
    using Champ = float ReglagesCompresseur::*;
    struct ChampNomme { const char* nom; Champ champ; };
    const ChampNomme champs[] = {
        { "seuil", &ReglagesCompresseur::seuil }, { "ratio", &ReglagesCompresseur::ratio },
        { "attaque", &ReglagesCompresseur::attaque }, { "relache", &ReglagesCompresseur::relache },
        { "gain", &ReglagesCompresseur::gain }, { "mix", &ReglagesCompresseur::mix },
        { "filtre", &ReglagesCompresseur::filtre },
    };
    const float valeurs[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    // Le mauvais réglage arrive au tout premier bloc (les lissages n'ont pas encore de valeur),
    // puis pendant 0,2 s en plein son ; il reste ensuite 2 s de bons réglages.
    const int blocs = 8 + 20 + (int) (2.0 * fs) / bloc;
    const auto mauvais = [] (int k) { return k < 1 || (k >= 8 && k < 28); };
    const auto source = bruitARafales (2, blocs * bloc, 53, 0.02f, 0.8f, 4000);

    for (const auto& c : champs)
        for (const float valeur : valeurs)
        {
            SCOPED_TRACE (std::string (c.nom) + " = " + std::to_string (valeur));
            Compresseur touche, defaut, intact;
            for (auto* m : { &touche, &defaut, &intact })
                m->preparer (fs, bloc, 2);

            Tampon a (source), b (source), d (source);
            int premierIndefini = -1;   // bloc après lequel l'état du moteur touché ne l'est plus
            for (int k = 0; k < blocs; ++k)
            {
                auto r = valides();
                auto rDefaut = r;
                if (mauvais (k))
                {
                    r.*c.champ = valeur;
                    rDefaut.*c.champ = ReglagesCompresseur {}.*c.champ;
                }

                touche.traiter (a.depuis (k * bloc).data(), 2, bloc, r, nullptr, 0);
                defaut.traiter (b.depuis (k * bloc).data(), 2, bloc, rDefaut, nullptr, 0);
                intact.traiter (d.depuis (k * bloc).data(), 2, bloc, valides(), nullptr, 0);
                if (premierIndefini < 0 && ! etatFini (touche))
                    premierIndefini = k;
            }

            EXPECT_EQ (premierIndefini, -1);
            EXPECT_TRUE (toutFini (a));
            EXPECT_TRUE (identiques (a, b));

            // Les dernières 0,25 s : le moteur touché a rejoint celui qui n'a rien vu. Pas au bit près :
            // les lissages du gain et du mix, en simple précision, s'arrêtent à quelques centaines
            // d'ulps de leur cible, et deux histoires différentes n'y arrivent pas au même point.
            float ecart = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = a.taille() - (int) (0.25 * fs); i < a.taille(); ++i)
                    ecart = std::max (std::abs (a.at (ch, i) - d.at (ch, i)), ecart);   // un NaN y reste
            EXPECT_LT (ecart, 1e-4f);
        }
}
