#include "Croise.h"
#include "hote/Signaux.h"

#include <cstdio>

// Le module Windows sous son hôte et le module Linux sous le sien rendent la même entrée à 1e-6
// près : mêmes sources, seules changent la chaîne de compilation et la bibliothèque mathématique.
namespace
{
    struct Cas
    {
        const char* nom;
        juce::StringArray arguments;   // « {entree} » : le WAV partagé, au chemin de chaque plate-forme
    };

    juce::StringArray pour (const essai::Plateforme& p, const juce::StringArray& arguments, const juce::File& entree,
                            const juce::File& sortie)
    {
        juce::StringArray a;
        for (auto& m : arguments)
            a.add (m == "{entree}" ? p.chemin (entree) : m);
        a.addArray ({ "--sortie", p.chemin (sortie) });
        return a;
    }
}

TEST_F (Croise, LesDeuxModulesRendentLaMemeSortie)
{
    // Un WAV lu par les deux : l'entrée est la même à l'octet près, sans rien devoir au générateur.
    juce::TemporaryFile entree (".wav");
    juce::AudioBuffer<float> son;
    juce::String erreur;
    ASSERT_TRUE (hote::genererSignal ("rafales:150:-4", 44100.0, 2.0, 2, son, erreur)) << erreur;
    ASSERT_TRUE (hote::ecrireWav (entree.getFile(), son, 44100.0));

    const Cas cas[] = {
        { "commande du README", { "--signal", "sinus:997:-6", "--duree", "1", "--regler", "Threshold=-30" } },
        { "bruit, ratio 8", { "--signal", "bruit:-12", "--duree", "2", "--regler", "Threshold=-25", "--regler", "Ratio=8" } },
        { "rafales, attaque et relâche courtes",
          { "--signal", "rafales:200:-3", "--duree", "3", "--regler", "Attack=1", "--regler", "Release=0.1" } },
        { "mono", { "--disposition", "mono", "--signal", "sinus:440:-10", "--duree", "1", "--regler", "Threshold=-35" } },
        { "sidechain externe filtré",
          { "--sidechain", "stereo", "--signal", "sinus:997:-6", "--signal-cle", "bruit:-3", "--duree", "1",
            "--regler", "SC Ext=On", "--regler", "SC Filter=150", "--regler", "Threshold=-30" } },
        { "WAV partagé à 44,1 kHz, Fixed-Manual, gain, mix 40",
          { "--frequence", "44100", "--entree", "{entree}", "--regler", "Mode=Fixed-Manual", "--regler", "Gain=6",
            "--regler", "Mix=40", "--regler", "Threshold=-28" } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        juce::TemporaryFile sortieLinux (".wav"), sortieWindows (".wav");
        const auto& l = essai::plateformeLinux();
        const auto& w = essai::plateformeWindows();

        // Les deux à la fois : Wine met une seconde ou deux à démarrer.
        essai::HoteLance enLinux (l, pour (l, c.arguments, entree.getFile(), sortieLinux.getFile()));
        essai::HoteLance enWindows (w, pour (w, c.arguments, entree.getFile(), sortieWindows.getFile()));
        int codeLinux = -1, codeWindows = -1;
        const auto rapportLinux = enLinux.finir (codeLinux);
        const auto rapportWindows = enWindows.finir (codeWindows);
        ASSERT_EQ (codeLinux, 0) << juce::JSON::toString (rapportLinux);
        ASSERT_EQ (codeWindows, 0) << juce::JSON::toString (rapportWindows);

        juce::AudioBuffer<float> a, b;
        double fa = 0.0, fb = 0.0;
        ASSERT_TRUE (hote::lireWav (sortieLinux.getFile(), a, fa, erreur)) << erreur;
        ASSERT_TRUE (hote::lireWav (sortieWindows.getFile(), b, fb, erreur)) << erreur;
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        ASSERT_EQ (fa, fb);
        ASSERT_EQ (a.getNumSamples(), (int) rapportLinux["lecture"]["echantillons"]);

        // Une sortie muette ou recopiée de l'entrée serait la même partout : le module a travaillé.
        EXPECT_GT (hote::creteDb (a), -40.0);
        EXPECT_GT (std::abs ((double) rapportLinux["lecture"]["efficaceSortieDb"]
                             - (double) rapportLinux["lecture"]["efficaceEntreeDb"]), 1.0);

        double ecart = 0.0;
        int differents = 0;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const auto d = std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i));
                ecart = juce::jmax (ecart, d);
                differents += d > 0.0 ? 1 : 0;
            }

        EXPECT_LE (ecart, 1.0e-6);
        std::printf ("%s : écart le plus grand %.3g (%.1f dBFS), %d échantillons différents sur %d\n", c.nom, ecart,
                     juce::Decibels::gainToDecibels (ecart, -400.0), differents, a.getNumChannels() * a.getNumSamples());

        // Les textes des paramètres, eux, sont les mêmes.
        for (const auto* nom : { "Threshold", "Ratio", "Attack", "Release", "Gain", "Mode", "Comp", "Mix",
                                 "SC Filter", "SC Ext", "VU", "Bypass" })
            EXPECT_EQ (essai::parametreDuRapport (rapportLinux, nom)["texte"].toString(),
                       essai::parametreDuRapport (rapportWindows, nom)["texte"].toString()) << nom;
    }
}
