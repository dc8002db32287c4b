#include "autoadjust/ModeleMasquage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace brevald::autoreglage;

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nonNombre = std::numeric_limits<double>::quiet_NaN();

    constexpr std::int32_t kick = static_cast<std::int32_t> (TypePiste::Kick);
    constexpr std::int32_t basse = static_cast<std::int32_t> (TypePiste::Basse);
    constexpr std::int32_t bus = static_cast<std::int32_t> (TypePiste::Bus);

    // Piste mesurée sans spectre : son niveau pondéré vaut sonieIntegree + 0,691.
    PisteMix piste (std::int32_t classe, double sonie, double crete, double gainMin = -inf, double gainMax = inf)
    {
        PisteMix p;
        p.classe = classe;
        p.mesuresPiste.valide = std::isfinite (sonie);
        p.mesuresPiste.sonieIntegree = sonie;
        p.mesuresPiste.crete = crete;
        p.gainMin = gainMin;
        p.gainMax = gainMax;
        return p;
    }

    struct Mix
    {
        ModeleMasquage::Contexte contexte;
        ModeleMasquage modele { contexte };

        int ajouter (PisteMix p, bool suit = false, double decalage = 0.0, double niveauCrete = 0.0, double niveauSonie = 0.0)
        {
            const int i = contexte.nombrePistes++;
            contexte.pistes.push_back (p);
            contexte.decalages.push_back (decalage);
            contexte.niveauxCrete.push_back (niveauCrete);
            contexte.niveauxSonie.push_back (niveauSonie);
            contexte.selection.resize (static_cast<size_t> (i / 32 + 1), 0u);
            if (suit)
                contexte.selection[static_cast<size_t> (i / 32)] |= 1u << (i % 32);
            return i;
        }
    };

    MesuresSonie avecBandes (double sonie, std::array<double, 6> bandes)
    {
        MesuresSonie m;
        m.valide = true;
        m.sonieIntegree = sonie;
        m.spectreValide = true;
        m.bandes = bandes;
        return m;
    }
}

TEST (ModeleMasquage, SonieSpectrale)
{
    // Valeurs de référence calculées à part avec les poids -4, -0,5, 0, 0,5, 3,5 et 4 dB.
    const double plat = 10.0 * std::log10 (1.0 / 6.0);
    struct Cas { const char* quoi; MesuresSonie m; double attendu; };
    MesuresSonie sansSpectre;
    sansSpectre.valide = true;
    sansSpectre.sonieIntegree = -14.691;
    MesuresSonie nonMesuree;
    MesuresSonie sonieNaN = avecBandes (nonNombre, { 0.0, -40.0, -40.0, -40.0, -40.0, -40.0 });

    const Cas cas[] = {
        { "sans spectre",             sansSpectre, -14.0 },
        { "sonie -inf",               nonMesuree,  -200.0 },
        { "sonie NaN",                sonieNaN,    -200.0 },
        { "tout dans la 1re bande",   avecBandes (-20.691, { 0.0, -40.0, -40.0, -40.0, -40.0, -40.0 }), -20.0 + 3.9915386469 },
        { "tout dans 2000-6000 Hz",   avecBandes (-20.691, { -40.0, -40.0, -40.0, -40.0, 0.0, -40.0 }), -20.0 - 3.5011489149 },
        { "spectre plat",             avecBandes (-20.691, { plat, plat, plat, plat, plat, plat }),     -20.0 - 1.3364449578 },
    };
    for (const auto& c : cas)
        EXPECT_NEAR (ModeleMasquage::sonieSpectrale (c.m), c.attendu, 1e-9) << c.quoi;

    // Une bande NaN ne doit pas se changer en plancher (+200 dB) : le niveau reste inconnu.
    EXPECT_TRUE (std::isnan (ModeleMasquage::sonieSpectrale (avecBandes (-20.0, { nonNombre, -40.0, -40.0, -40.0, -40.0, -40.0 }))));
}

TEST (ModeleMasquage, MargeEtGainDesPistes)
{
    Mix mix;
    mix.contexte.plafond = -1.0;
    const int basseA = mix.ajouter (piste (basse, -20.0, -6.0), true, 2.0);           // marge 5
    const int kickA  = mix.ajouter (piste (kick, -20.0, -6.0), true, 2.0);            // jamais limité
    const int sansCrete = mix.ajouter (piste (basse, -20.0, -inf), true, 2.0);
    const int borne = mix.ajouter (piste (basse, -20.0, -6.0, 4.0, 6.0), true, 2.0);  // gain 4..6 dB

    struct Cas { bool marge; int i; double x; double margeAttendue; double gainAttendu; };
    const Cas cas[] = {
        { false, basseA,    10.0, 1000.0, 12.0 },
        { true,  basseA,    10.0, 5.0,    5.0 },    // la marge l'emporte sur x + décalage
        { true,  basseA,    3.0,  5.0,    5.0 },    // égalité
        { true,  basseA,    -8.0, 5.0,    -6.0 },
        { true,  kickA,     10.0, 1000.0, 12.0 },
        { true,  sansCrete, 10.0, 1000.0, 12.0 },
        { true,  borne,     10.0, 5.0,    5.0 },
        { true,  borne,     0.0,  5.0,    4.0 },    // gainMin l'emporte sur x + décalage
        { false, borne,     10.0, 1000.0, 6.0 },    // gainMax
        { false, borne,     inf,  1000.0, 6.0 },
        { false, borne,     -inf, 1000.0, 4.0 },
    };
    for (const auto& c : cas)
    {
        mix.contexte.margeActive = c.marge;
        EXPECT_EQ (mix.modele.margeCrete (c.i), c.margeAttendue) << c.i << " x=" << c.x;
        EXPECT_EQ (mix.modele.gainPiste (c.i, c.x), c.gainAttendu) << c.i << " x=" << c.x;
    }

    // Marge plus petite que gainMin : gainMin l'emporte.
    mix.contexte.margeActive = true;
    mix.contexte.plafond = -4.0;   // marge de la piste bornée : 2 dB
    EXPECT_EQ (mix.modele.gainPiste (borne, 10.0), 4.0);

    // Une valeur d'essai NaN reste NaN, et une piste hors du contexte n'est pas lue.
    EXPECT_TRUE (std::isnan (mix.modele.gainPiste (basseA, nonNombre)));
    EXPECT_TRUE (std::isnan (mix.modele.gainPiste (4, 0.0)));
    EXPECT_TRUE (std::isnan (mix.modele.gainPiste (-1, 0.0)));
    EXPECT_TRUE (std::isnan (mix.modele.margeCrete (4)));
}

TEST (ModeleMasquage, SelectionParMotsDe32Bits)
{
    Mix mix;
    for (int i = 0; i < 40; ++i)
        mix.ajouter (piste (basse, -30.0, -10.0), i == 0 || i == 31 || i == 33);

    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (mix.modele.selectionnee (i), i == 0 || i == 31 || i == 33) << i;

    // Une sélection plus courte que la liste : les bits absents valent 0.
    mix.contexte.selection.resize (1);
    EXPECT_FALSE (mix.modele.selectionnee (33));
    EXPECT_TRUE (mix.modele.selectionnee (31));
    EXPECT_FALSE (mix.modele.selectionnee (-1));
}

TEST (ModeleMasquage, SonieDuMix)
{
    Mix mix;
    mix.contexte.decalageSonie = 1.5;

    // Rien ne compte : -200 plus le décalage.
    EXPECT_DOUBLE_EQ (mix.modele.sonieMix (0.0), -198.5);

    mix.ajouter (piste (basse, -20.0, -6.0));                     // compte : -20
    mix.ajouter (piste (basse, -20.0, -6.0));                     // compte : -20
    const int unBus = mix.ajouter (piste (bus, -10.0, -1.0));      // bus non sélectionné : rien
    mix.ajouter (piste (basse, -inf, -6.0));                      // sans sonie : rien
    auto invalide = piste (basse, -10.0, -1.0);
    invalide.mesuresPiste.valide = false;
    mix.ajouter (invalide);                                      // non valide : rien

    EXPECT_NEAR (mix.modele.sonieMix (0.0), -20.0 + 10.0 * std::log10 (2.0) + 1.5, 1e-9);

    // Sélectionné, le bus compte par son niveau de sonie plus son gain, sans autre condition.
    mix.contexte.selection[0] |= 1u << unBus;
    mix.contexte.niveauxSonie[static_cast<size_t> (unBus)] = -23.0;
    mix.contexte.decalages[static_cast<size_t> (unBus)] = 1.0;
    // -20, -20 et -23 + 2 + 1 = -20 : trois fois -20.
    EXPECT_NEAR (mix.modele.sonieMix (2.0), -20.0 + 10.0 * std::log10 (3.0) + 1.5, 1e-9);

    // Un gain inconnu rend la sonie inconnue.
    EXPECT_TRUE (std::isnan (mix.modele.sonieMix (nonNombre)));
}

TEST (ModeleMasquage, CreteDuMix)
{
    Mix mix;
    EXPECT_EQ (mix.modele.creteMix (0.0), -200.0);

    // Une piste non sélectionnée, crête -1, niveau pondéré -14 : crête 13 + 2 = 15, donc 1.
    mix.ajouter (piste (basse, -14.691, -1.0));
    EXPECT_NEAR (mix.modele.creteMix (0.0), 1.0, 1e-9);

    // Un bus ne compte jamais, sélectionné ou non.
    const int unBus = mix.ajouter (piste (bus, -5.0, 6.0));
    EXPECT_NEAR (mix.modele.creteMix (0.0), 1.0, 1e-9);
    mix.contexte.selection[0] |= 1u << unBus;
    EXPECT_NEAR (mix.modele.creteMix (0.0), 1.0, 1e-9);

    // Une piste sans crête finie ne compte pas non plus.
    mix.ajouter (piste (basse, -5.0, -inf), true);
    EXPECT_NEAR (mix.modele.creteMix (0.0), 1.0, 1e-9);
}

TEST (ModeleMasquage, PisteSelectionneeSuitLaValeurDEssai)
{
    Mix mix;
    // Crête -1, niveau de crête imposé -14 ; décalage 1 : à x = 2 la piste gagne 3 dB.
    mix.ajouter (piste (basse, -30.0, -1.0), true, 1.0, -14.0);
    EXPECT_NEAR (mix.modele.creteMix (2.0), 4.0, 1e-9);   // (-14 + 3) + 15 contre (-1 + 3) + 1

    // Avec la marge active, le gain est borné à plafond - crête = 0,5 dB.
    mix.contexte.margeActive = true;
    mix.contexte.plafond = -0.5;
    EXPECT_NEAR (mix.modele.creteMix (2.0), 1.5, 1e-9);

    // Une piste suivie au gain inconnu ne disparaît pas de l'estimation : la crête est inconnue.
    EXPECT_TRUE (std::isnan (mix.modele.creteMix (nonNombre)));
}

TEST (ModeleMasquage, CreteDepuisNiveaux)
{
    struct Cas { const char* quoi; std::vector<double> cretes, niveaux; double attendu; };
    std::vector<double> dixNiveaux (10, -30.0), dixCretes (10, -10.0);
    std::fill (dixCretes.begin() + 5, dixCretes.end(), -50.0);
    const Cas cas[] = {
        { "rien",                        {}, {}, -200.0 },
        { "une piste",                   { -1.0 }, { -14.0 }, 1.0 },
        { "facteur borné à 6",           { -10.0 }, { -12.0 }, -6.0 },
        { "jamais sous la crête + 1",    { 0.0 }, { -40.0 }, 1.0 },
        // dix pistes à -30, facteurs 20 et -20 : le négatif compte pour 0, facteur moyen 10 + 2
        { "facteurs négatifs à 0",       dixCretes, dixNiveaux, -30.0 + 10.0 + 12.0 },
        // deux pistes : moyenne des facteurs pondérée par les niveaux
        { "moyenne pondérée",            { 0.0, 0.0 }, { -10.0, -20.0 }, 10.0 * std::log10 (0.11) + 1.2 / 0.11 + 2.0 },
        // facteur 27 borné à 24 : dix pistes à -30, crête -5
        { "facteur borné à 24",          std::vector<double> (10, -5.0), std::vector<double> (10, -30.0), -30.0 + 10.0 + 24.0 },
        { "niveau exactement -150",      { -140.0 }, { -150.0 }, -138.0 },
        { "niveau sous -150",            { -140.0 }, { -150.01 }, -200.0 },
        // une paire écartée l'est avec sa crête
        { "paire écartée, crête comprise", { 0.0, 20.0 }, { -14.0, -200.0 }, 2.0 },
        { "niveau infini",               { 0.0, 20.0 }, { -14.0, inf }, 2.0 },
        { "niveau NaN",                  { 0.0, 20.0 }, { -14.0, nonNombre }, 2.0 },
        { "crête NaN",                   { 0.0, nonNombre }, { -14.0, -3.0 }, 2.0 },
        { "crête -inf",                  { 0.0, -inf }, { -14.0, -3.0 }, 2.0 },
        // seules les paires complètes comptent
        { "listes inégales",             { 0.0, 50.0 }, { -14.0 }, 2.0 },
        { "listes inégales (niveaux)",   { 0.0 }, { -14.0, 10.0 }, 2.0 },
    };
    for (const auto& c : cas)
        EXPECT_NEAR (ModeleMasquage::creteDepuisNiveaux (c.cretes, c.niveaux), c.attendu, 1e-9) << c.quoi;
}

TEST (ModeleMasquage, PredicatsStrictsEtLusAuMomentDeLAppel)
{
    Mix mix;
    mix.ajouter (piste (basse, -14.691, -1.0), true, 0.0, -14.0, -20.0);   // à x : crête x + 1, sonie x - 20

    // Deux prédicats de crête, chacun avec sa limite.
    const auto sousZero = mix.modele.sousPlafondCrete (0.0);
    const auto sousMoinsTrois = mix.modele.sousPlafondCrete (-3.0);
    const std::function<bool (double)> cible = mix.modele.sousCibleSonie (-23.0, 1.0);

    EXPECT_TRUE (sousZero (-1.01));
    EXPECT_FALSE (sousZero (-1.0));    // égalité : refusé
    EXPECT_TRUE (sousMoinsTrois (-4.5));
    EXPECT_FALSE (sousMoinsTrois (-4.0));
    EXPECT_FALSE (sousZero (nonNombre));

    EXPECT_TRUE (cible (-4.01));        // -24,01 + 1 < -23
    EXPECT_FALSE (cible (-4.0));        // égalité
    EXPECT_FALSE (cible (nonNombre));

    // Le contexte est relu à chaque appel : un décalage de 2 dB déplace la frontière.
    mix.contexte.decalages[0] = 2.0;
    EXPECT_FALSE (sousZero (-1.5));
    EXPECT_TRUE (sousZero (-3.01));
    EXPECT_FALSE (cible (-6.0));
    EXPECT_TRUE (cible (-6.01));
}

TEST (ModeleMasquage, ContexteIncoherentNeLitRienHorsDesTableaux)
{
    Mix mix;
    mix.ajouter (piste (basse, -20.0, -6.0), true);
    mix.ajouter (piste (basse, -20.0, -6.0), true);

    const auto sousPlafond = mix.modele.sousPlafondCrete (100.0);
    const auto sousCible = mix.modele.sousCibleSonie (100.0, 0.0);
    ASSERT_TRUE (sousPlafond (0.0));
    ASSERT_TRUE (sousCible (0.0));

    // Un tableau trop court, ou un nombre de pistes impossible : estimations NaN, prédicats refusés.
    const std::function<void (ModeleMasquage::Contexte&)> fautes[] = {
        [] (auto& c) { c.niveauxSonie.pop_back(); },
        [] (auto& c) { c.niveauxCrete.pop_back(); },
        [] (auto& c) { c.decalages.pop_back(); },
        [] (auto& c) { c.pistes.pop_back(); },
        [] (auto& c) { c.nombrePistes = 3; },
        [] (auto& c) { c.nombrePistes = -1; },
    };
    for (size_t k = 0; k < std::size (fautes); ++k)
    {
        Mix faute;
        faute.ajouter (piste (basse, -20.0, -6.0), true);
        faute.ajouter (piste (basse, -20.0, -6.0), true);
        fautes[k] (faute.contexte);
        EXPECT_TRUE (std::isnan (faute.modele.sonieMix (0.0))) << k;
        EXPECT_TRUE (std::isnan (faute.modele.creteMix (0.0))) << k;
        EXPECT_FALSE (faute.modele.sousPlafondCrete (100.0) (0.0)) << k;
        EXPECT_FALSE (faute.modele.sousCibleSonie (100.0, 0.0) (0.0)) << k;
    }
}
