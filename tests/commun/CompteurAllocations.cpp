/*
 * Replaces the global new and delete operators. Each allocation made on a thread that called
 * compterSurCeFil(true) increments essai::allocations. Small or default alignments go to malloc;
 * larger ones go to posix_memalign, or to _aligned_malloc on Windows. Each delete frees its block
 * through the matching function.
 */
#include "commun/CompteurAllocations.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef _WIN32
 #include <malloc.h>
#endif

namespace
{
    // Per-thread flag, false by default, so only threads that opt in are counted.
    thread_local bool drapeauDuFil = false;
}

namespace essai
{
    void compterSurCeFil (bool oui) { drapeauDuFil = oui; }
    bool comptageSurCeFil() { return drapeauDuFil; }
    std::atomic<int> allocations { 0 };
}

namespace
{
    void* allouer (std::size_t taille, std::size_t alignement = 0) noexcept
    {
        // The count is taken before the attempt, so an allocation that fails still counts. Relaxed
        // order is enough because only the total is read.
        if (drapeauDuFil)
            essai::allocations.fetch_add (1, std::memory_order_relaxed);

        // A zero size becomes 1 so that new still returns a distinct, non-null block.
        if (taille == 0)
            taille = 1;

        // The default alignment 0, or any alignment up to max_align_t, is already met by malloc.
        if (alignement <= alignof (std::max_align_t))
            return std::malloc (taille);

       #ifdef _WIN32
        // Pas de posix_memalign chez MinGW ; ce bloc se rend par _aligned_free (liberer).
        return _aligned_malloc (taille, alignement);
       #else
        void* p = nullptr;
        return posix_memalign (&p, alignement, taille) == 0 ? p : nullptr;
       #endif
    }

    void liberer (void* p, [[maybe_unused]] std::size_t alignement) noexcept
    {
       #ifdef _WIN32
        if (alignement > alignof (std::max_align_t))
        {
            _aligned_free (p);
            return;
        }
       #endif
        // Off Windows, blocks from both malloc and posix_memalign are released with free.
        std::free (p);
    }

    void* allouerOuLever (std::size_t taille, std::size_t alignement = 0)
    {
        if (auto* p = allouer (taille, alignement))
            return p;
        // The throwing forms must raise bad_alloc instead of returning null.
        throw std::bad_alloc();
    }
}

// Un exécutable lié avec ENABLE_EXPORTS les exporte : un module chargé les appelle aussi.
void* operator new (std::size_t t) { return allouerOuLever (t); }
void* operator new[] (std::size_t t) { return allouerOuLever (t); }
void* operator new (std::size_t t, const std::nothrow_t&) noexcept { return allouer (t); }
void* operator new[] (std::size_t t, const std::nothrow_t&) noexcept { return allouer (t); }
void* operator new (std::size_t t, std::align_val_t a) { return allouerOuLever (t, (std::size_t) a); }
void* operator new[] (std::size_t t, std::align_val_t a) { return allouerOuLever (t, (std::size_t) a); }
// Unaligned blocks came from malloc, so free releases them. Aligned forms go through liberer.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t a) noexcept { liberer (p, (std::size_t) a); }
void operator delete[] (void* p, std::align_val_t a) noexcept { liberer (p, (std::size_t) a); }
void operator delete (void* p, std::size_t, std::align_val_t a) noexcept { liberer (p, (std::size_t) a); }
void operator delete[] (void* p, std::size_t, std::align_val_t a) noexcept { liberer (p, (std::size_t) a); }
