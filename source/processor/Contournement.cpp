#include "processor/Contournement.h"

#include <algorithm>
#include <cmath>

void Contournement::preparer (double frequence, int morceau, int latenceMoteur)
{
    latence = std::max (latenceMoteur, 0);
    entreeRetardee.setSize (2, std::max (morceau, 1));

    for (auto& ligne : lignes)
        ligne.assign ((size_t) std::max (latence, 1), 0.0f);

    position = 0;
    dureeFondu = std::max (1, (int) std::lround (0.01 * frequence));
    fondu = 0;
    depart = true;
}

void Contournement::retarder (const float* const* entree, int canaux, int n) noexcept
{
    const int nCh = std::min (canaux, entreeRetardee.getNumChannels());
    n = std::min (n, morceauMax());

    for (int c = 0; c < nCh; ++c)
    {
        auto* retardee = entreeRetardee.getWritePointer (c);

        if (latence <= 0)
        {
            std::copy (entree[c], entree[c] + n, retardee);
            continue;
        }

        auto* ligne = lignes[c].data();
        int p = position;
        for (int i = 0; i < n; ++i)
        {
            retardee[i] = ligne[p];
            ligne[p] = entree[c][i];
            if (++p == latence)
                p = 0;
        }
    }

    if (latence > 0)
        position = (position + n) % latence;
}

void Contournement::melanger (float* const* sortie, int canaux, int n, bool contourne) noexcept
{
    const int nCh = std::min (canaux, entreeRetardee.getNumChannels());
    n = std::min (n, morceauMax());
    const int cible = contourne ? dureeFondu : 0;

    if (depart)
    {
        fondu = cible;
        depart = false;
    }

    if (fondu == cible)
    {
        // Hors bascule : le traité reste tel quel ; contourné, l'entrée retardée exacte, non finis
        // compris, car c'est le son de l'hôte.
        if (contourne)
            for (int c = 0; c < nCh; ++c)
                std::copy (entreeRetardee.getReadPointer (c), entreeRetardee.getReadPointer (c) + n, sortie[c]);
        return;
    }

    // Les deux signaux sont alignés et presque toujours corrélés : un fondu linéaire à gain égal garde
    // le niveau. Le fondu finit au milieu du morceau ; le reste prend le côté d'arrivée.
    const int pas = contourne ? 1 : -1;
    const int debutFondu = fondu;
    const float inverse = 1.0f / (float) dureeFondu;

    for (int c = 0; c < nCh; ++c)
    {
        const auto* retardee = entreeRetardee.getReadPointer (c);
        int f = debutFondu;

        for (int i = 0; i < n; ++i)
        {
            if (f != cible)
                f += pas;

            const float r = std::isfinite (retardee[i]) ? retardee[i] : 0.0f;
            if (f == cible && contourne)
                sortie[c][i] = retardee[i];
            else if (f != 0)
                sortie[c][i] += (r - sortie[c][i]) * ((float) f * inverse);
        }
        fondu = f;
    }
}
