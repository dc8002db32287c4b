// La porte des échantillons de l'entrée et de la clé. Un non fini (NaN, infini) compte pour un
// silence : la sortie reste finie, et identique bit pour bit à celle de la même entrée où ces
// échantillons valent 0. Un fini plus grand que le plafond pèse comme le plafond.

#include "engine/Compresseur.h"

#include "Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace
{
constexpr float pasUnNombre = std::numeric_limits<float>::quiet_NaN();
constexpr float infini = std::numeric_limits<float>::infinity();

// Où tombent les mauvais échantillons : canal 0, 1 ou les deux (2), de l'entrée ou de la clé.
struct Mauvais
{
    float gauche, droite;   // valeurs posées ; 0 : ce canal reste sain
    bool dansLaCle;
};

struct Cas
{
    const char* nom;
    Mauvais mauvais;
    int canauxCle;
    std::function<void (ReglagesCompresseur&)> regler;
};

void poser (Tampon& t, const Mauvais& m, int debut, int longueur)
{
    for (int i = debut; i < debut + longueur; ++i)
    {
        if (m.gauche != 0.0f)
            t.at (0, i) = m.gauche;
        if (m.droite != 0.0f && t.canaux() > 1)
            t.at (1, i) = m.droite;
    }
}

// La même entrée, ses mauvais échantillons mis à 0.
Tampon assaini (Tampon t)
{
    for (auto& voie : t.voies)
        for (auto& x : voie)
            if (! std::isfinite (x))
                x = 0.0f;
    return t;
}
} // namespace

TEST (NonFinis, CommeUnSilenceDansChaqueChemin)
{
    auto regle = [] (int mode, bool compression, float mix, float filtre, bool externe) {
        return [=] (ReglagesCompresseur& r) {
            r.seuil = -30.0f;
            r.ratio = 10.0f;
            r.mode = mode;
            r.compression = compression;
            r.mix = mix;
            r.filtre = filtre;
            r.externe = externe;
        };
    };

    const Cas cas[] = {
        { "NaN à gauche, Manual", { pasUnNombre, 0.0f, false }, 0, regle (1, true, 100.0f, 20.0f, false) },
        { "+Inf à droite, -Inf à gauche", { -infini, infini, false }, 0, regle (1, true, 100.0f, 20.0f, false) },
        { "+Inf, COMP Off et Mix 0 %", { infini, infini, false }, 0, regle (1, false, 0.0f, 20.0f, false) },
        { "NaN, Mix 0 %", { pasUnNombre, pasUnNombre, false }, 0, regle (1, true, 0.0f, 20.0f, false) },
        { "NaN, Fixed", { pasUnNombre, 0.0f, false }, 0, regle (0, true, 100.0f, 20.0f, false) },
        { "-Inf, Fixed-Manual, Mix 50 %", { 0.0f, -infini, false }, 0, regle (2, true, 50.0f, 20.0f, false) },
        { "NaN, SC Filter 150 Hz", { pasUnNombre, pasUnNombre, false }, 0, regle (1, true, 100.0f, 150.0f, false) },
        { "+Inf dans la clé stéréo, SC Ext", { infini, 0.0f, true }, 2, regle (1, true, 100.0f, 20.0f, true) },
        { "NaN dans la clé mono, SC Ext et filtre", { pasUnNombre, 0.0f, true }, 1, regle (0, true, 100.0f, 150.0f, true) },
        { "NaN dans une clé qui n'est pas écoutée", { pasUnNombre, pasUnNombre, true }, 2, regle (2, true, 100.0f, 20.0f, false) },
    };

    constexpr int n = 48000, bloc = 512;
    for (const auto& c : cas)
    {
        ReglagesCompresseur r;
        c.regler (r);

        auto entree = bruitARafales (2, n, 11, 0.05f, 0.8f, 4000);
        auto cle = bruitARafales (std::max (c.canauxCle, 1), n, 12, 0.1f, 0.9f, 2500);

        // Un échantillon seul, puis une suite qui chevauche deux blocs.
        auto& touche = c.mauvais.dansLaCle ? cle : entree;
        poser (touche, c.mauvais, 12000, 1);
        poser (touche, c.mauvais, 3 * bloc * 10 - 7, 20);

        auto entreeSaine = assaini (entree);
        const auto cleSaine = assaini (cle);

        Compresseur moteur, temoin;
        moteur.preparer (48000.0, bloc, 2);
        temoin.preparer (48000.0, bloc, 2);
        traiterParBlocs (moteur, entree, bloc, r, c.canauxCle > 0 ? &cle : nullptr);
        traiterParBlocs (temoin, entreeSaine, bloc, r, c.canauxCle > 0 ? &cleSaine : nullptr);

        EXPECT_TRUE (toutFini (entree)) << c.nom;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (entree.voies[(size_t) ch].data(), entreeSaine.voies[(size_t) ch].data(),
                                    sizeof (float) * (size_t) n), 0) << c.nom << ", canal " << ch;

        EXPECT_EQ (moteur.niveauEntree.load(), temoin.niveauEntree.load()) << c.nom;
        EXPECT_EQ (moteur.reductionGain.load(), temoin.reductionGain.load()) << c.nom;
        EXPECT_EQ (moteur.mesureLampe.load(), temoin.mesureLampe.load()) << c.nom;
        EXPECT_TRUE (std::isfinite (moteur.detecteurCarre)) << c.nom;
    }
}

namespace
{
// Sinus à 997 Hz, -6 dBFS, 48 kHz ; la pointe tombe à 1 s, et l'on compare de 3 s à la fin.
constexpr double frequencePointe = 48000.0;
constexpr int debutPointe = 48000, debutComparaison = 3 * 48000, dureePointe = 3 * 48000 + 12000;

struct Pointe
{
    const char* nom;
    float valeur;
    int longueur;     // au-delà de 1 : une rafale, de signe alterné
};

void poserPointe (Tampon& t, float valeur, int longueur)
{
    for (int c = 0; c < t.canaux(); ++c)
        for (int i = 0; i < longueur; ++i)
            t.at (c, debutPointe + i) = i % 2 == 0 ? valeur : -valeur;
}

struct Trace
{
    Tampon sortie;
    std::optional<int> premierBlocNonFini;   // bloc où une mesure ou un état est devenu non fini
};

// Traite par blocs de 512, en vérifiant après chaque bloc les mesures et l'état du moteur.
Trace jouerPointe (const ReglagesCompresseur& r, bool dansLaCle, float valeur, int longueur)
{
    const auto sain = sinus (2, dureePointe, 0.5f, 997.0, frequencePointe);
    Trace t { sain, std::nullopt };
    Tampon cle (sain);
    poserPointe (dansLaCle ? cle : t.sortie, valeur, longueur);

    Compresseur moteur;
    moteur.preparer (frequencePointe, 512, 2);
    for (int debut = 0, bloc = 0; debut < dureePointe; debut += 512, ++bloc)
    {
        const int n = std::min (512, dureePointe - debut);
        auto p = t.sortie.depuis (debut);
        auto k = cle.lectureDepuis (debut);
        moteur.traiter (p.data(), 2, n, r, k.data(), 2);

        const double etats[] = { moteur.reductionGain.load(), moteur.niveauEntree.load(), moteur.niveauSortie.load(),
                                 moteur.mesureLampe.load(), moteur.detecteurCarre, moteur.enveloppeManuelle,
                                 moteur.optoRapide, moteur.optoLente, moteur.optoMemoire,
                                 moteur.passeHaut[0].z1, moteur.passeHaut[1].z2, moteur.bloqueursContinu[0].y1,
                                 moteur.bloqueursContinu[3].y1 };
        if (! t.premierBlocNonFini && ! std::all_of (std::begin (etats), std::end (etats), [] (double v) { return std::isfinite (v); }))
            t.premierBlocNonFini = bloc;
    }
    return t;
}
} // namespace

// Un fini énorme, de l'entrée ou de la clé, ne rend rien non fini, et deux secondes après, la sortie
// est celle de la même pointe à +60 dBFS exactement, à -60 dBFS près.
TEST (Plafond, UnEchantillonEnormePeseCommeLaPointeDe60dB)
{
    const float lePlusGrand = std::numeric_limits<float>::max();
    const Pointe pointes[] = {
        { "1e10", 1e10f, 1 }, { "-1e20", -1e20f, 1 }, { "1e30", 1e30f, 1 }, { "-1e30", -1e30f, 1 },
        { "le plus grand flottant", lePlusGrand, 1 }, { "moins le plus grand flottant", -lePlusGrand, 1 },
        { "rafale de 100 à ±1e15", 1e15f, 100 },
    };

    struct Reglage { const char* nom; int mode; float mix, filtre; };
    const Reglage reglagesCas[] = {
        { "Manual", 1, 100.0f, 20.0f }, { "Fixed", 0, 100.0f, 20.0f },
        { "Fixed-Manual, SC Filter 150 Hz", 2, 100.0f, 150.0f }, { "Manual, Mix 50 %", 1, 50.0f, 20.0f },
    };

    for (const bool dansLaCle : { false, true })
        for (const auto& g : reglagesCas)
        {
            ReglagesCompresseur r;
            r.seuil = -30.0f;
            r.ratio = 10.0f;
            r.mode = g.mode;
            r.mix = g.mix;
            r.filtre = g.filtre;
            r.externe = dansLaCle;

            // Un témoin par signe et longueur de pointe : plusieurs pointes le partagent.
            std::map<std::pair<bool, int>, Trace> temoins;
            for (const auto& p : pointes)
            {
                const auto nom = std::string (dansLaCle ? "clé, " : "entrée, ") + g.nom + ", " + p.nom;
                const auto cle = std::make_pair (p.valeur < 0.0f, p.longueur);
                if (temoins.count (cle) == 0)
                    temoins.emplace (cle, jouerPointe (r, dansLaCle, std::copysign (plafondEchantillon, p.valeur), p.longueur));
                const auto& temoin = temoins.at (cle);
                const auto essai = jouerPointe (r, dansLaCle, p.valeur, p.longueur);

                EXPECT_FALSE (essai.premierBlocNonFini.has_value()) << nom << ", bloc " << essai.premierBlocNonFini.value_or (-1);
                EXPECT_TRUE (toutFini (essai.sortie)) << nom;

                float ecart = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = debutComparaison; i < dureePointe; ++i)
                        ecart = std::max (ecart, std::abs (essai.sortie.voies[(size_t) c][(size_t) i]
                                                           - temoin.sortie.voies[(size_t) c][(size_t) i]));
                EXPECT_LE (ecart, 1e-3f) << nom;   // -60 dBFS
            }
        }
}
