#include "Module.h"
#include "hote/Signaux.h"

// Le paramètre « Bypass » que le client VST3 ajoute, manié comme un hôte le fait : l'instance
// contournée garde la latence qu'elle annonce, chaque bascule passe en fondu de 10 ms, et après le
// fondu la sortie est exactement l'entrée retardée ou celle d'une instance jamais contournée.
namespace
{
    // Un hôte VST3 passe le paramètre au module avec le bloc suivant.
    void contourner (hote::Hote& h, bool oui)
    {
        h.plugin().getBypassParameter()->setValueNotifyingHost (oui ? 1.0f : 0.0f);
    }

    // Joue `entree` par tranches de `blocs` blocs, chacune contournée ou non ; rend la sortie entière.
    juce::AudioBuffer<float> jouerParTranches (hote::Hote& h, const juce::AudioBuffer<float>& entree,
                                               const std::vector<std::pair<int, bool>>& tranches)
    {
        juce::AudioBuffer<float> sortie (entree.getNumChannels(), entree.getNumSamples());
        sortie.clear();
        int debut = 0;

        for (const auto& [blocs, contourne] : tranches)
        {
            const int n = juce::jmin (blocs * h.bloc(), entree.getNumSamples() - debut);
            juce::AudioBuffer<float> morceau (entree.getNumChannels(), n);
            for (int c = 0; c < entree.getNumChannels(); ++c)
                morceau.copyFrom (c, 0, entree, c, debut, n);

            contourner (h, contourne);
            const auto joue = h.jouer (morceau);
            for (int c = 0; c < sortie.getNumChannels(); ++c)
                sortie.copyFrom (c, debut, joue, c, 0, n);
            debut += n;
        }
        return sortie;
    }

    juce::AudioBuffer<float> signal (const char* description, double duree)
    {
        juce::AudioBuffer<float> son;
        juce::String erreur;
        EXPECT_TRUE (hote::genererSignal (description, 48000.0, duree, 2, son, erreur)) << erreur;
        return son;
    }
}

using essai::ModuleCharge;

TEST_F (ModuleCharge, ContourneUneImpulsionSortA49EtNullePartAilleurs)
{
    ASSERT_EQ (h.latence(), 49);
    contourner (h, true);
    const auto sortie = h.jouer (signal ("impulsion", 0.05));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sortie.getNumSamples(); ++i)
            ASSERT_EQ (sortie.getSample (c, i), i == 49 ? 1.0f : 0.0f) << "canal " << c << ", échantillon " << i;
}

TEST_F (ModuleCharge, BasculesRepeteesExactesApresChaqueFondu)
{
    // Le sinus compressé diffère de l'entrée : un bloc resté traité ou décalé d'un échantillon se voit.
    constexpr int fondu = 480;
    const auto entree = signal ("sinus:441:-6", 1.0);
    const std::vector<std::pair<int, bool>> tranches {
        { 4, false }, { 3, true }, { 2, false }, { 1, true }, { 5, false }, { 2, true }, { 1, false }, { 4, true },
        { 1, false }, { 1, true }, { 3, false }, { 5, true },
    };
    const auto sortie = jouerParTranches (h, entree, tranches);

    hote::Hote jamais;
    juce::String erreur;
    ASSERT_TRUE (jamais.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
    ASSERT_TRUE (jamais.preparer (48000.0, 512, {}));
    const auto traite = jamais.jouer (entree);

    int debut = 0;
    bool avant = false;
    for (const auto& [blocs, contourne] : tranches)
    {
        const int fin = debut + blocs * h.bloc();
        const int exact = contourne != avant ? debut + fondu : debut;
        for (int c = 0; c < 2; ++c)
            for (int i = exact; i < fin; ++i)
                ASSERT_EQ (sortie.getSample (c, i), contourne ? entree.getSample (c, i - 49) : traite.getSample (c, i))
                    << "canal " << c << ", échantillon " << i << ", tranche " << (contourne ? "contournée" : "traitée")
                    << " dès " << debut;
        debut = fin;
        avant = contourne;
    }
}
