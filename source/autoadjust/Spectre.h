#pragma once

#include <vector>

// Transformée de Fourier directe, en place, sans mise à l'échelle : X[k] = Σ x[n]·e^(-2πi·kn/N).
// N est une puissance de deux ; les tables tiennent cos(-πi/K) et sin(-πi/K) à l'indice K + i - 1
// pour chaque étage K = 1, 2, 4, … < N (voir remplirTablesFft).
void fftSurPlace (double* reel, double* imaginaire, const double* cosinus, const double* sinus, int n);

// Tables de rotation de fftSurPlace pour une taille n, n entrées chacune.
void remplirTablesFft (std::vector<double>& cosinus, std::vector<double>& sinus, int n);

// Énergie d'une bande d'un spectre de puissance de n/2 raies : somme des raies de l'arrondi de
// n·bas/fs (au moins 1) à celui de n·haut/fs (au plus n/2 - 1), bornes comprises.
double energieBande (const double* spectre, int n, double fs, double bas, double haut);
