#include "Module.h"
#include "commun/CompteurAllocations.h"

// Le compteur vit dans tests/commun ; cet exécutable exporte ses operator new, donc le module
// chargé les appelle aussi.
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

        essai::allocations = 0;
        for (int b = 4; b < 100; ++b)
        {
            remplir (b);
            essai::compterSurCeFil (true);
            plugin.processBlock (tampon, midi);
            essai::compterSurCeFil (false);
        }
        return essai::allocations.load();
    }
}

TEST (Allocations, LeCompteurVoitLesAllocationsDuFil)
{
    // Sans ceci, un compteur muet ferait passer le test suivant quoi qu'il arrive.
    essai::allocations = 0;
    essai::compterSurCeFil (true);
    // Un pointeur volatil : le compilateur ne peut pas supprimer ces allocations comme inutiles.
    static std::vector<int>* volatile temoin = nullptr;
    temoin = new std::vector<int> (64);
    essai::compterSurCeFil (false);
    delete temoin;
    EXPECT_GE (essai::allocations.load(), 2);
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
