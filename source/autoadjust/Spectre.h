#pragma once

#include <vector>

// Transformée de Fourier directe, en place, sans mise à l'échelle : X[k] = Σ x[n]·e^(-2πi·kn/N).
// N est une puissance de deux ; les tables tiennent cos(-πi/K) et sin(-πi/K) à l'indice K + i - 1
// pour chaque étage K = 1, 2, 4, … < N (voir remplirTablesFft).
void fftSurPlace (double* reel, double* imaginaire, const double* cosinus, const double* sinus, int n);

// Tables de rotation de fftSurPlace pour une taille n, n entrées chacune.
void remplirTablesFft (std::vector<double>& cosinus, std::vector<double>& sinus, int n);

// Ajoute à `cumul` (n/2 raies) le spectre de puissance |X[k]|² du signal réel x de n points,
// comme fftSurPlace sur x et une partie imaginaire nulle, mais par une transformée complexe de
// n/2 points (les échantillons pairs en partie réelle, les impairs en imaginaire) : deux fois
// moins de calcul, mêmes valeurs à l'arrondi près, et un signal nul donne exactement zéro.
// `reel` et `imaginaire` servent de travail (n/2 entrées chacun, distinctes de x) ; les tables
// sont celles de n.
void cumulerPuissanceReelle (const double* x, int n, const double* cosinus, const double* sinus,
                             double* reel, double* imaginaire, double* cumul);

// Énergie d'une bande d'un spectre de puissance de n/2 raies : somme des raies de l'arrondi de
// n·bas/fs (au moins 1) à celui de n·haut/fs (au plus n/2 - 1), bornes comprises.
double energieBande (const double* spectre, int n, double fs, double bas, double haut);
