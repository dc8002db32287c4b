#include "Module.h"
#include "commun/CompteurAllocations.h"

// Le compteur vit dans tests/commun ; cet exécutable exporte ses operator new, donc le module
// chargé les appelle aussi.
// Pas sous Windows : le module y porte sa propre libstdc++ statique, et ses allocations passent par
// ses operator new à lui, qu'aucun exécutable ne peut remplacer. tests_engine y compte toujours
// celles du moteur.
#if ! JUCE_WINDOWS
namespace
{
    // `bascule` : le contournement de l'hôte change tous les `bascule` blocs (0 : jamais), entre
    // deux blocs, comme un hôte qui l'automatise ; le module le reçoit dans le bloc suivant.
    // `envoi` : la taille des blocs envoyés, au-delà de l'annonce s'il le faut.
    int allocationsPendantLeTraitement (hote::Hote& h, int canaux, int canauxCle, int bascule, int envoi)
    {
        const int n = envoi;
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
            if (bascule > 0 && b % bascule == 0)
                plugin.getBypassParameter()->setValueNotifyingHost ((b / bascule) % 2 == 0 ? 1.0f : 0.0f);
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
    // Les derniers envoient plus que l'annonce : jusqu'à la place de la porte du client, puis au-delà,
    // où le bloc passe en tranches.
    struct Cas { int canaux; int canauxCle; int bloc; int bascule; int envoi; };
    const Cas cas[] = { { 2, 0, 512, 0, 512 }, { 1, 0, 256, 0, 256 }, { 2, 2, 512, 0, 512 }, { 2, 1, 64, 0, 64 },
                        { 2, 0, 512, 3, 512 }, { 1, 0, 64, 1, 64 }, { 2, 2, 256, 5, 256 },
                        { 2, 2, 16, 3, 1024 }, { 2, 0, 512, 0, 20000 } };

    for (const auto& c : cas)
    {
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, c.bloc, erreur)) << erreur;
        ASSERT_TRUE (h.preparer (48000.0, c.bloc, { c.canaux, c.canauxCle }));
        EXPECT_EQ (allocationsPendantLeTraitement (h, c.canaux, c.canauxCle, c.bascule, c.envoi), 0)
            << c.canaux << " canaux, sidechain " << c.canauxCle << ", blocs de " << c.bloc << " annoncés, " << c.envoi << " envoyés"
            << ", contournement basculé tous les " << c.bascule << " blocs";
    }
}
#endif
