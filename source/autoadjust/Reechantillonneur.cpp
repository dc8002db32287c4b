#include "autoadjust/Reechantillonneur.h"

#include <algorithm>
#include <cmath>

namespace
{
    // β de la fenêtre de Kaiser : environ 80 dB de réjection hors bande.
    constexpr double betaKaiser = 7.85726;
    constexpr double pi = 3.14159265358979323846;
}

double besselI0 (double x)
{
    const double demiCarre = (x * 0.5) * (x * 0.5);
    double terme = 1.0, somme = 1.0;

    for (int k = 1; k < 80; ++k)
    {
        terme *= demiCarre / (double (k) * double (k));   // ((x/2)^k / k!)²
        somme += terme;
        if (terme < 1e-14 * somme)
            break;
    }
    return somme;
}

Reechantillonneur::Reechantillonneur()
    : historique ((size_t) (2 * coefficientsParPhase), 0.0f)
{
}

void Reechantillonneur::concevoir (int facteurMontee, int facteurDescente)
{
    // Un facteur nul ou négatif n'a pas de sens : on retombe sur 1 plutôt que de diviser par zéro.
    L = std::max (1, facteurMontee);
    M = std::max (1, facteurDescente);
    T = coefficientsParPhase;

    const int demi = (T / 2) * L;
    const int nombrePrototype = T * L + 1;
    const double coupure = 0.5 * std::min (1.0, double (L) / double (M));   // cycles par échantillon d'entrée
    const double i0Beta = besselI0 (betaKaiser);

    std::vector<double> prototype ((size_t) nombrePrototype);
    for (int i = 0; i < nombrePrototype; ++i)
    {
        const double t = double (i - demi) / double (L);
        const double h = std::abs (t) < 1e-12 ? 2.0 * coupure
                                              : std::sin (2.0 * pi * coupure * t) / (pi * t);
        const double x = double (i - demi) / double (demi);
        const double w = std::abs (x) <= 1.0 ? besselI0 (betaKaiser * std::sqrt (std::max (0.0, 1.0 - x * x))) / i0Beta
                                             : 0.0;
        prototype[(size_t) i] = w * h;
    }

    coefficients.assign ((size_t) (L * T), 0.0f);
    for (int phase = 0; phase < L; ++phase)
    {
        double somme = 0.0;
        for (int k = 0; k < T; ++k)
            somme += prototype[(size_t) (phase + L * (T - 1 - k))];

        // Chaque phase a un gain unité en continu, sinon la sortie ondulerait d'une phase à l'autre.
        for (int k = 0; k < T; ++k)
            coefficients[(size_t) (phase * T + k)] = float (prototype[(size_t) (phase + L * (T - 1 - k))] / somme);
    }

    reinitialiser();
}

void Reechantillonneur::reinitialiser()
{
    historique.assign ((size_t) (2 * T), 0.0f);
    position = 0;
    nombreEntrees = 0;
    nombreSorties = 0;
}

void Reechantillonneur::traiter (const float* entree, int nombre, std::vector<float>& sortie)
{
    // Sans conception il n'y a pas de filtre : rien ne sort, plutôt que lire hors du tableau.
    if (entree == nullptr || nombre < 1 || coefficients.empty())
        return;

    for (int e = 0; e < nombre; ++e)
    {
        historique[(size_t) position] = entree[e];
        historique[(size_t) (position + T)] = entree[e];

        const std::int64_t n = nombreEntrees++;
        position = (position + 1) % T;

        // La sortie k représente l'instant d'entrée k·M/L ; elle sort quand l'entrée qui porte
        // son dernier coefficient arrive, 32 échantillons plus tard.
        while ((nombreSorties * M) / L + T / 2 <= n)
        {
            const int phase = int ((nombreSorties * M) % L);
            const float* h = coefficients.data() + (size_t) phase * (size_t) T;
            const float* x = historique.data() + position;

            // Quatre sommes partielles : l'ordre des additions est libre, la boucle se vectorise.
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int j = 0; j < coefficientsParPhase; j += 4)
            {
                s0 += double (x[j])     * double (h[j]);
                s1 += double (x[j + 1]) * double (h[j + 1]);
                s2 += double (x[j + 2]) * double (h[j + 2]);
                s3 += double (x[j + 3]) * double (h[j + 3]);
            }

            sortie.push_back (float ((s0 + s1) + (s2 + s3)));
            ++nombreSorties;
        }
    }
}
