#pragma once

#include <atomic>

// Compteur d'allocations des essais du fil audio : CompteurAllocations.cpp remplace les operator new
// de l'exécutable qui le lie. Seul compte le fil qui a levé son drapeau : les autres fils (messages,
// membre du réseau, hôte) allouent à leur guise sans fausser la mesure.
namespace essai
{
    extern thread_local bool compterSurCeFil;
    extern std::atomic<int> allocations;
}
