#include "Croise.h"

// Un état sauvé par un module se restaure dans l'autre aux mêmes paramètres, et l'autre le sauve à
// son tour octet pour octet : un projet passe d'un système à l'autre sans rien perdre.
TEST_F (Croise, UnEtatSauveDUnCoteSeRestaureDeLAutre)
{
    // Chaque paramètre loin de son défaut.
    const juce::StringArray reglages { "--regler", "Threshold=-12.5", "--regler", "Ratio=6.5", "--regler", "Attack=2.5",
                                       "--regler", "Release=0.35", "--regler", "Gain=4.5", "--regler", "Mode=Fixed-Manual",
                                       "--regler", "Comp=Off", "--regler", "Mix=40", "--regler", "SC Filter=150",
                                       "--regler", "SC Ext=On", "--regler", "VU=Output" };

    const auto& l = essai::plateformeLinux();
    const auto& w = essai::plateformeWindows();
    const struct { const essai::Plateforme& source; const essai::Plateforme& cible; } cas[] = { { l, w }, { w, l } };

    juce::MemoryBlock sauves[2];
    int i = 0;

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.source.nom) + " vers " + c.cible.nom);
        juce::TemporaryFile premier (".etat"), second (".etat");

        auto a = reglages;
        a.addArray ({ "--sauver", c.source.chemin (premier.getFile()) });
        int code = -1;
        const auto avant = essai::HoteLance (c.source, a).finir (code);
        ASSERT_EQ (code, 0) << juce::JSON::toString (avant);

        const auto apres = essai::HoteLance (c.cible, { "--restaurer", c.cible.chemin (premier.getFile()),
                                                        "--sauver", c.cible.chemin (second.getFile()) }).finir (code);
        ASSERT_EQ (code, 0) << juce::JSON::toString (apres);

        auto* liste = avant["parametres"].getArray();
        ASSERT_NE (liste, nullptr);
        ASSERT_EQ (liste->size(), 12);
        for (const auto& p : *liste)
        {
            const auto q = essai::parametreDuRapport (apres, p["nom"].toString());
            EXPECT_EQ (q["texte"].toString(), p["texte"].toString()) << p["nom"].toString();
            EXPECT_EQ ((double) q["normalise"], (double) p["normalise"]) << p["nom"].toString();
        }
        EXPECT_EQ (essai::parametreDuRapport (apres, "Mode")["texte"].toString(), "Fixed-Manual");

        ASSERT_TRUE (premier.getFile().loadFileAsData (sauves[i]));
        juce::MemoryBlock resauve;
        ASSERT_TRUE (second.getFile().loadFileAsData (resauve));
        EXPECT_GT (sauves[i].getSize(), 0u);
        EXPECT_EQ (resauve, sauves[i]);
        ++i;
    }

    // Les mêmes réglages, sauvés par l'un et par l'autre : le même bloc.
    EXPECT_EQ (sauves[0], sauves[1]);
}
