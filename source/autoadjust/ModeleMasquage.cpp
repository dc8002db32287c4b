#include "autoadjust/ModeleMasquage.h"

#include <algorithm>
#include <cmath>

namespace brevald::autoreglage
{
    namespace
    {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();

        // Poids des six bandes : l'oreille compte moins les graves et plus la présence.
        constexpr double poidsBandes[MesuresSonie::nombreBandes] = { -4.0, -0.5, 0.0, 0.5, 3.5, 4.0 };

        constexpr std::int32_t classeKick = static_cast<std::int32_t> (TypePiste::Kick);
        constexpr std::int32_t classeBus = static_cast<std::int32_t> (TypePiste::Bus);

        // Plancher à -200 dB, mais un NaN reste un NaN : std::max le changerait en plancher et
        // une estimation impossible passerait pour un silence.
        double decibels (double puissance)
        {
            if (std::isnan (puissance))
                return nan;
            return 10.0 * std::log10 (std::max (1e-20, puissance));
        }

        bool compte (const PisteMix& p)
        {
            return p.classe != classeBus && p.mesuresPiste.valide;
        }
    }

    PlafondCrete ModeleMasquage::sousPlafondCrete (double limite) const
    {
        return { *this, limite };
    }

    CibleSonie ModeleMasquage::sousCibleSonie (double limite, double ajout) const
    {
        return { *this, limite, ajout };
    }

    double ModeleMasquage::versPuissance (double x)
    {
        return std::pow (10.0, x / 10.0);
    }

    double ModeleMasquage::sonieSpectrale (const MesuresSonie& m)
    {
        if (! std::isfinite (m.sonieIntegree))
            return -200.0;

        // On retire le décalage de la sonie pour revenir à une puissance pondérée K.
        const double v = m.sonieIntegree + 0.691;
        if (! m.spectreValide)
            return v;

        double s = 0.0;
        for (int i = 0; i < MesuresSonie::nombreBandes; ++i)
            s += versPuissance (m.bandes[static_cast<size_t> (i)] + poidsBandes[i]);

        return v - decibels (s);
    }

    bool ModeleMasquage::coherent() const
    {
        const auto n = static_cast<size_t> (contexte.nombrePistes);
        return contexte.nombrePistes >= 0
            && contexte.pistes.size() >= n
            && contexte.decalages.size() >= n
            && contexte.niveauxCrete.size() >= n
            && contexte.niveauxSonie.size() >= n;
    }

    bool ModeleMasquage::pisteLisible (int i) const
    {
        return i >= 0 && i < contexte.nombrePistes && coherent();
    }

    bool ModeleMasquage::selectionnee (int i) const
    {
        if (i < 0)
            return false;
        const auto mot = static_cast<size_t> (i) / 32;
        return mot < contexte.selection.size() && ((contexte.selection[mot] >> (i % 32)) & 1u) != 0;
    }

    double ModeleMasquage::margeCrete (int i) const
    {
        if (! pisteLisible (i))
            return nan;

        // Le kick garde ses transitoires : la marge ne le limite jamais.
        const auto& p = contexte.pistes[static_cast<size_t> (i)];
        if (contexte.margeActive && p.classe != classeKick && std::isfinite (p.mesuresPiste.crete))
            return contexte.plafond - p.mesuresPiste.crete;
        return 1000.0;
    }

    double ModeleMasquage::gainPiste (int i, double x) const
    {
        if (! pisteLisible (i))
            return nan;

        const auto& p = contexte.pistes[static_cast<size_t> (i)];
        const double propose = x + contexte.decalages[static_cast<size_t> (i)];
        const double marge = margeCrete (i);
        // À égalité, la valeur proposée ; un NaN proposé reste NaN jusqu'au bout.
        const double m = marge < propose ? marge : propose;

        if (m > p.gainMax)
            return p.gainMax;
        if (p.gainMin > m)
            return p.gainMin;
        return m;
    }

    double ModeleMasquage::sonieMix (double x) const
    {
        if (! coherent())
            return nan;

        double s = 0.0;
        for (int i = 0; i < contexte.nombrePistes; ++i)
        {
            const auto& p = contexte.pistes[static_cast<size_t> (i)];
            if (selectionnee (i))
                s += versPuissance (gainPiste (i, x) + contexte.niveauxSonie[static_cast<size_t> (i)]);
            else if (compte (p) && std::isfinite (p.mesuresPiste.sonieIntegree))
                s += versPuissance (p.mesuresPiste.sonieIntegree);
        }
        return decibels (s) + contexte.decalageSonie;
    }

    double ModeleMasquage::creteMix (double x) const
    {
        if (! coherent())
            return nan;

        std::vector<double> cretes, niveaux;
        cretes.reserve (static_cast<size_t> (contexte.nombrePistes));
        niveaux.reserve (static_cast<size_t> (contexte.nombrePistes));

        for (int i = 0; i < contexte.nombrePistes; ++i)
        {
            const auto& p = contexte.pistes[static_cast<size_t> (i)];
            if (! compte (p) || ! std::isfinite (p.mesuresPiste.crete))
                continue;

            const bool suit = selectionnee (i);
            const double d = suit ? gainPiste (i, x) : 0.0;

            // Une piste qui compte mais dont le gain est inconnu ne peut pas être écartée en
            // silence : sa crête manquerait et le mix paraîtrait sous le plafond.
            if (std::isnan (d))
                return nan;

            cretes.push_back (p.mesuresPiste.crete + d);
            niveaux.push_back ((suit ? contexte.niveauxCrete[static_cast<size_t> (i)]
                                     : sonieSpectrale (p.mesuresPiste)) + d);
        }

        return creteDepuisNiveaux (cretes, niveaux);
    }

    double ModeleMasquage::creteDepuisNiveaux (const std::vector<double>& cretes, const std::vector<double>& niveaux)
    {
        double w = 0.0, c = 0.0, pMax = -200.0;
        const auto paires = std::min (cretes.size(), niveaux.size());

        for (size_t i = 0; i < paires; ++i)
        {
            const double p = cretes[i], n = niveaux[i];
            if (! std::isfinite (p) || ! std::isfinite (n) || n < -150.0)
                continue;

            const double poids = versPuissance (n);
            w += poids;
            c += std::max (0.0, p - n) * poids;
            pMax = std::max (pMax, p);
        }

        if (w <= 0.0)
            return -200.0;

        // Facteur de crête moyen plus 2 dB, borné : jamais moins d'1 dB au-dessus de la plus forte crête.
        const double facteur = std::clamp (c / w + 2.0, 6.0, 24.0);
        return std::max (pMax + 1.0, decibels (w) + facteur);
    }
}
