// Un échantillon non fini (NaN, infini) de l'entrée ou de la clé compte pour un silence : la sortie
// reste finie, et identique bit pour bit à celle de la même entrée où ces échantillons valent 0.

#include "engine/Compresseur.h"

#include "Signaux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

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

bool toutFini (const Tampon& t)
{
    for (const auto& voie : t.voies)
        for (float x : voie)
            if (! std::isfinite (x))
                return false;
    return true;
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
