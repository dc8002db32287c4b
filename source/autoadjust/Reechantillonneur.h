#pragma once

#include <cstdint>
#include <vector>

// Conversion de débit par un facteur rationnel L/M (montée L, descente M), filtre polyphase à
// sinus cardinal fenêtré de 64 coefficients par phase. Traite des blocs et garde son historique
// d'un bloc à l'autre : plusieurs appels à traiter() forment un seul flux.
class Reechantillonneur
{
public:
    static constexpr int coefficientsParPhase = 64;

    Reechantillonneur();

    // Calcule le filtre pour L/M (1 à 1024 chacun) et remet le flux à zéro.
    void concevoir (int facteurMontee, int facteurDescente);

    // Ajoute à `sortie` chaque échantillon de sortie devenu dû.
    void traiter (const float* entree, int nombre, std::vector<float>& sortie);

    // Nouveau flux, même filtre.
    void reinitialiser();

    int montee() const noexcept             { return L; }
    int descente() const noexcept           { return M; }
    const std::vector<float>& coefficientsFiltre() const noexcept { return coefficients; }
    std::int64_t entreesPrises() const noexcept  { return nombreEntrees; }
    std::int64_t sortiesProduites() const noexcept { return nombreSorties; }

private:
    int L = 1, M = 1;
    int T = coefficientsParPhase;
    std::vector<float> coefficients;   // L·T, phase après phase ; le k-ième multiplie le k-ième plus ancien
    std::vector<float> historique;     // 2T : chaque entrée écrite deux fois, les T dernières restent contiguës
    int position = 0;
    std::int64_t nombreEntrees = 0;
    std::int64_t nombreSorties = 0;
};

// Fonction de Bessel modifiée de première espèce, d'ordre zéro (fenêtre de Kaiser).
double besselI0 (double x);
