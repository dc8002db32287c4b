#include "autoadjust/Spectre.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Un groupe de k papillons d'un étage. Fonction à part pour que les pointeurs sans alias
    // soient des paramètres : c'est ainsi que le compilateur vectorise la boucle.
    inline void papillons (double* __restrict ar, double* __restrict ai, double* __restrict br, double* __restrict bi,
                           const double* __restrict c, const double* __restrict s, int k)
    {
        for (int q = 0; q < k; ++q)
        {
            const double tr = c[q] * br[q] - s[q] * bi[q];
            const double ti = c[q] * bi[q] + s[q] * br[q];
            br[q] = ar[q] - tr;
            bi[q] = ai[q] - ti;
            ar[q] += tr;
            ai[q] += ti;
        }
    }
}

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

namespace
{
    // L'indice dont les bits, lus à l'envers, suivent ceux de j (n puissance de deux).
    inline int suivantInverse (int j, int n)
    {
        int bit = n >> 1;
        while (j & bit)
        {
            j ^= bit;
            bit >>= 1;
        }
        return j | bit;
    }

    // Les étages de la transformée, sur des entrées déjà permutées.
    void etagesFft (double* reel, double* imaginaire, const double* cosinus, const double* sinus, int n)
    {
        // Les deux premiers étages d'un coup, sans multiplication : leurs rotations valent 1 et -i.
        // (La table tient cos(-π/2) ≈ 6e-17 au lieu de 0 : l'écart reste dans l'arrondi.)
        int k = 1;
        if (n >= 4)
        {
            for (int j = 0; j < n; j += 4)
            {
                double* xr = reel + j;
                double* xi = imaginaire + j;
                const double ar = xr[0] + xr[1], ai = xi[0] + xi[1];
                const double br = xr[0] - xr[1], bi = xi[0] - xi[1];
                const double cr = xr[2] + xr[3], ci = xi[2] + xi[3];
                const double dr = xi[2] - xi[3], di = xr[3] - xr[2];   // (x2 - x3)·(-i)
                xr[0] = ar + cr; xi[0] = ai + ci;
                xr[2] = ar - cr; xi[2] = ai - ci;
                xr[1] = br + dr; xi[1] = bi + di;
                xr[3] = br - dr; xi[3] = bi - di;
            }
            k = 4;
        }

        for (; k < n; k *= 2)
        {
            const double* c = cosinus + (k - 1);
            const double* s = sinus + (k - 1);

            // Parcours par groupes, puis par position dans le groupe : mêmes papillons que par
            // position puis par groupe, mais la mémoire est lue dans l'ordre.
            for (int debut = 0; debut < n; debut += 2 * k)
                papillons (reel + debut, imaginaire + debut, reel + debut + k, imaginaire + debut + k, c, s, k);
        }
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
        j = suivantInverse (j, n);
    }

    etagesFft (reel, imaginaire, cosinus, sinus, n);
}

void cumulerPuissanceReelle (const double* x, int n, const double* cosinus, const double* sinus,
                             double* reel, double* imaginaire, double* cumul)
{
    const int h = n / 2;
    if (h < 1)
        return;

    // Pairs en partie réelle, impairs en imaginaire, copiés directement à leur place permutée :
    // la transformée n'a plus qu'à faire ses étages.
    for (int m = 0, j = 0; m < h; ++m)
    {
        reel[j] = x[2 * m];
        imaginaire[j] = x[2 * m + 1];
        j = suivantInverse (j, h);
    }
    if (h >= 2)
        etagesFft (reel, imaginaire, cosinus, sinus, h);

    // Sépare les transformées des pairs (E) et des impairs (O), puis X[k] = E[k] + W^k·O[k],
    // W = e^(-2πi/n), dont les valeurs sont l'étage h des tables. Comme E[h-k] = conj(E[k]),
    // O[h-k] = conj(O[k]) et W^(h-k) = -conj(W^k), on a X[h-k] = conj(E[k] - W^k·O[k]) :
    // chaque paire de raies sort d'un seul calcul.
    const double* wc = cosinus + (h - 1);
    const double* ws = sinus + (h - 1);
    cumul[0] += (reel[0] + imaginaire[0]) * (reel[0] + imaginaire[0]);
    for (int k = 1; k <= h / 2; ++k)
    {
        const int j = h - k;
        const double er = 0.5 * (reel[k] + reel[j]);
        const double ei = 0.5 * (imaginaire[k] - imaginaire[j]);
        const double or_ = 0.5 * (imaginaire[k] + imaginaire[j]);
        const double oi = -0.5 * (reel[k] - reel[j]);
        const double wr = wc[k] * or_ - ws[k] * oi;
        const double wi = wc[k] * oi + ws[k] * or_;
        cumul[k] += (er + wr) * (er + wr) + (ei + wi) * (ei + wi);
        if (j != k)
            cumul[j] += (er - wr) * (er - wr) + (ei - wi) * (ei - wi);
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
