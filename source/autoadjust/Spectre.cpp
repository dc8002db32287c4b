#include "autoadjust/Spectre.h"

#include <algorithm>
#include <cmath>
#include <utility>

void remplirTablesFft (std::vector<double>& cosinus, std::vector<double>& sinus, int n)
{
    constexpr double pi = 3.14159265358979323846;
    cosinus.assign ((size_t) std::max (0, n), 0.0);
    sinus.assign ((size_t) std::max (0, n), 0.0);

    for (int k = 1; k < n; k *= 2)
        for (int i = 0; i < k; ++i)
        {
            cosinus[(size_t) (k + i - 1)] = std::cos (-pi * i / k);
            sinus[(size_t) (k + i - 1)]   = std::sin (-pi * i / k);
        }
}

void fftSurPlace (double* reel, double* imaginaire, const double* cosinus, const double* sinus, int n)
{
    if (n < 2)
        return;

    // Permutation par inversion des bits, en tenant l'indice inversé à jour sans le recalculer.
    for (int i = 0, j = 0; i < n - 1; ++i)
    {
        if (i < j)
        {
            std::swap (reel[i], reel[j]);
            std::swap (imaginaire[i], imaginaire[j]);
        }
        int bit = n >> 1;
        while (j & bit)
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }

    for (int k = 1; k < n; k *= 2)
    {
        const double* c = cosinus + (k - 1);
        const double* s = sinus + (k - 1);

        // Parcours par groupes, puis par position dans le groupe : mêmes papillons que par
        // position puis par groupe, mais la mémoire est lue dans l'ordre.
        for (int debut = 0; debut < n; debut += 2 * k)
        {
            double* xr = reel + debut;
            double* xi = imaginaire + debut;
            for (int q = 0; q < k; ++q)
            {
                const double tr = c[q] * xr[q + k] - s[q] * xi[q + k];
                const double ti = c[q] * xi[q + k] + s[q] * xr[q + k];
                xr[q + k] = xr[q] - tr;
                xi[q + k] = xi[q] - ti;
                xr[q] += tr;
                xi[q] += ti;
            }
        }
    }
}

double energieBande (const double* spectre, int n, double fs, double bas, double haut)
{
    if (n < 4 || ! (fs > 0.0))
        return 0.0;

    // Bornées en double avant la conversion : une fréquence hors de portée ne déborde pas l'entier.
    const double plafond = double (n / 2);
    const int premiere = (int) std::clamp (std::floor (n * bas / fs + 0.5), 1.0, plafond);
    const int derniere = (int) std::clamp (std::floor (n * haut / fs + 0.5), 0.0, plafond - 1.0);

    double somme = 0.0;
    for (int i = premiere; i <= derniere; ++i)
        somme += spectre[i];
    return somme;
}
