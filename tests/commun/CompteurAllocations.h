#pragma once

#include <atomic>

// Compteur d'allocations des essais du fil audio : CompteurAllocations.cpp remplace les operator new
// de l'exécutable qui le lie. Seul compte le fil qui a levé son drapeau : les autres fils (messages,
// membre du réseau, hôte) allouent à leur guise sans fausser la mesure.
//
// Le drapeau ne se touche que dans CompteurAllocations.cpp, par ces deux fonctions. Atteint d'un autre
// fichier comme `extern thread_local`, son adresse se calcule par un « add » que l'éditeur de liens
// récrit en « lea » (accès TLS initial-exec relâché en local-exec) ; sous UBSan, GCC teste le pointeur
// nul sur les indicateurs de cet add, que le lea ne pose pas : le saut lisait ceux d'une comparaison
// précédente et signalait « store to null pointer ».
namespace essai
{
    void compterSurCeFil (bool oui);
    bool comptageSurCeFil();
    extern std::atomic<int> allocations;
}
