#include "Module.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Compteur d'allocations : l'exécutable exporte ses operator new, donc le module chargé les appelle
// aussi. On ne compte que sur le fil qui a levé le drapeau, le temps des appels de traitement.
namespace
{
    thread_local bool compter = false;
    std::atomic<int> allocations { 0 };

    void* allouer (std::size_t taille)
    {
        if (compter)
            allocations.fetch_add (1, std::memory_order_relaxed);
        if (auto* p = std::malloc (taille == 0 ? 1 : taille))
            return p;
        throw std::bad_alloc();
    }

    void* allouerAligne (std::size_t taille, std::align_val_t alignement)
    {
        if (compter)
            allocations.fetch_add (1, std::memory_order_relaxed);
        const auto a = (std::size_t) alignement;
        if (auto* p = std::aligned_alloc (a, (taille + a - 1) / a * a))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t n) { return allouer (n); }
void* operator new[] (std::size_t n) { return allouer (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { try { return allouer (n); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { try { return allouer (n); } catch (...) { return nullptr; } }
void* operator new (std::size_t n, std::align_val_t a) { return allouerAligne (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allouerAligne (n, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
    int allocationsPendantLeTraitement (hote::Hote& h, int canaux, int canauxCle)
    {
        const int n = h.bloc();
        juce::AudioBuffer<float> tampon (juce::jmax (canaux + canauxCle, canaux), n);
        juce::MidiBuffer midi;
        auto& plugin = h.plugin();

        auto remplir = [&] (int bloc) {
            for (int c = 0; c < tampon.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    tampon.setSample (c, i, 0.5f * std::sin (0.05f * (float) (bloc * n + i)));
        };

        // Quelques blocs de chauffe : ce qui se prépare au premier passage ne compte pas.
        for (int b = 0; b < 4; ++b)
        {
            remplir (b);
            plugin.processBlock (tampon, midi);
        }

        allocations = 0;
        for (int b = 4; b < 100; ++b)
        {
            remplir (b);
            compter = true;
            plugin.processBlock (tampon, midi);
            compter = false;
        }
        return allocations.load();
    }
}

TEST (Allocations, LeCompteurVoitLesAllocationsDuFil)
{
    // Sans ceci, un compteur muet ferait passer le test suivant quoi qu'il arrive.
    allocations = 0;
    compter = true;
    auto* p = new std::vector<int> (64);
    compter = false;
    delete p;
    EXPECT_GE (allocations.load(), 2);
}

TEST (Allocations, AucuneDansLeTraitementDuModule)
{
    struct Cas { int canaux; int canauxCle; int bloc; };
    const Cas cas[] = { { 2, 0, 512 }, { 1, 0, 256 }, { 2, 2, 512 }, { 2, 1, 64 } };

    for (const auto& c : cas)
    {
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, c.bloc, erreur)) << erreur;
        ASSERT_TRUE (h.preparer (48000.0, c.bloc, { c.canaux, c.canauxCle }));
        EXPECT_EQ (allocationsPendantLeTraitement (h, c.canaux, c.canauxCle), 0)
            << c.canaux << " canaux, sidechain " << c.canauxCle << ", blocs de " << c.bloc;
    }
}
