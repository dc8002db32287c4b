#include "Module.h"
#include "hote/Signaux.h"

// Le paramètre « Bypass » que le client VST3 ajoute, manié comme un hôte le fait : l'instance
// contournée garde la latence qu'elle annonce, et le son ne saute ni ne se répète à la bascule.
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

TEST_F (ModuleCharge, BasculesRepeteesLeContourneEstLEntreeRetardeeDe49)
{
    // Le sinus compressé diffère de l'entrée : un bloc resté traité ou décalé d'un échantillon se voit.
    const auto entree = signal ("sinus:441:-6", 1.0);
    const std::vector<std::pair<int, bool>> tranches {
        { 4, false }, { 3, true }, { 2, false }, { 1, true }, { 5, false }, { 2, true }, { 1, false }, { 4, true },
        { 1, false }, { 1, true }, { 3, false }, { 5, true },
    };
    const auto sortie = jouerParTranches (h, entree, tranches);

    int debut = 0;
    for (const auto& [blocs, contourne] : tranches)
    {
        const int fin = debut + blocs * h.bloc();
        for (int c = 0; c < 2 && contourne; ++c)
            for (int i = debut; i < fin; ++i)
                ASSERT_EQ (sortie.getSample (c, i), entree.getSample (c, i - 49))
                    << "canal " << c << ", échantillon " << i << ", tranche contournée dès " << debut;
        debut = fin;
    }
}

TEST (ContournementHote, ApresLeContournementRienDuSonDAvant)
{
    // Du bruit fort traité, puis trois blocs de silence contournés : les 49 premiers échantillons
    // rendent la fin du bruit, comme l'exige la latence. Au retour, rien de ce bruit ne ressort,
    // quel que soit le mélange.
    for (const auto* mix : { "100", "50", "0" })
    {
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
        ASSERT_TRUE (h.reglerTexte ("Mix", mix));
        ASSERT_TRUE (h.preparer (48000.0, 512, {}));

        const auto bruit = signal ("bruit:-3", 0.2);
        h.jouer (bruit);

        contourner (h, true);
        const auto contourne = h.jouer (signal ("silence", 3 * 512 / 48000.0));
        for (int i = 0; i < 49; ++i)
            ASSERT_EQ (contourne.getSample (0, i), bruit.getSample (0, bruit.getNumSamples() - 49 + i)) << mix << " %, " << i;
        EXPECT_EQ (contourne.getMagnitude (49, contourne.getNumSamples() - 49), 0.0f) << mix;

        contourner (h, false);
        const auto apres = h.jouer (signal ("silence", 0.1));
        EXPECT_LT (apres.getMagnitude (0, apres.getNumSamples()), 1e-6f) << "Mix " << mix << " %";
    }
}
