#include "Module.h"

// L'outil en ligne de commande lui-même : ses options, son rapport JSON, ses fichiers.
namespace
{
    juce::var lancer (const juce::StringArray& arguments, int& code)
    {
        juce::StringArray ligne { R2V_CHEMIN_HOTE, essai::moduleR2V().getFullPathName() };
        ligne.addArray (arguments);
        juce::ChildProcess processus;
        if (! processus.start (ligne, juce::ChildProcess::wantStdOut))
            return {};
        const auto sortie = processus.readAllProcessOutput();
        processus.waitForProcessToFinish (30000);
        code = (int) processus.getExitCode();
        return juce::JSON::parse (sortie);
    }

    juce::String texteDe (const juce::var& rapport, const char* nom)
    {
        if (auto* liste = rapport["parametres"].getArray())
            for (const auto& p : *liste)
                if (p["nom"].toString() == nom)
                    return p["texte"].toString();
        return "<absent>";
    }
}

TEST (LigneDeCommande, JoueEcritEtSauveEtRestaure)
{
    juce::TemporaryFile wav (".wav"), etat (".etat");
    int code = -1;
    const auto rapport = lancer ({ "--signal", "sinus:997:-6", "--duree", "0.5", "--frequence", "44100",
                                   "--regler", "Threshold=-12.5", "--regler", "Mode=Fixed",
                                   "--sortie", wav.getFile().getFullPathName(),
                                   "--sauver", etat.getFile().getFullPathName() }, code);
    ASSERT_EQ (code, 0) << juce::JSON::toString (rapport);
    EXPECT_EQ (rapport["identite"]["nom"].toString(), "R2V");
    EXPECT_EQ ((int) rapport["lecture"]["echantillons"], 22050);
    EXPECT_NEAR ((double) rapport["lecture"]["creteEntreeDb"], -6.0, 0.01);
    EXPECT_EQ (texteDe (rapport, "Threshold"), "-12.5");

    juce::AudioBuffer<float> son;
    double frequence = 0.0;
    juce::String erreur;
    ASSERT_TRUE (hote::lireWav (wav.getFile(), son, frequence, erreur)) << erreur;
    EXPECT_EQ (frequence, 44100.0);
    EXPECT_EQ (son.getNumSamples(), 22050);
    EXPECT_EQ (son.getNumChannels(), 2);

    const auto relu = lancer ({ "--restaurer", etat.getFile().getFullPathName() }, code);
    ASSERT_EQ (code, 0);
    EXPECT_EQ (texteDe (relu, "Threshold"), "-12.5");
    EXPECT_EQ (texteDe (relu, "Mode"), "Fixed");
}

TEST (LigneDeCommande, ErreursSignaleesDansLeRapport)
{
    const juce::StringArray cas[] = {
        { "--regler", "Nimporte=3" },
        { "--signal", "grincement" },
        { "--option-inconnue", "1" },
        { "--restaurer", "/nulle/part/etat" },
    };

    for (const auto& arguments : cas)
    {
        int code = -1;
        const auto rapport = lancer (arguments, code);
        EXPECT_EQ (code, 1) << arguments.joinIntoString (" ");
        EXPECT_TRUE (rapport["erreur"].toString().isNotEmpty()) << arguments.joinIntoString (" ");
    }
}

TEST (LigneDeCommande, FenetreOuvertePendantLaLectureEtCapturee)
{
    juce::TemporaryFile png (".png");
    int code = -1;
    const auto rapport = lancer ({ "--signal", "rafales:220:-6", "--duree", "1", "--regler", "Threshold=-30",
                                   "--fenetre", png.getFile().getFullPathName() }, code);
    ASSERT_EQ (code, 0) << juce::JSON::toString (rapport);
    EXPECT_EQ ((int) rapport["fenetre"]["largeur"], 1180);
    EXPECT_EQ ((int) rapport["fenetre"]["hauteur"], 364);
    EXPECT_EQ ((int) rapport["lecture"]["echantillons"], 48000);
    EXPECT_LT ((double) rapport["lecture"]["efficaceSortieDb"], (double) rapport["lecture"]["efficaceEntreeDb"]);

    const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
    ASSERT_EQ (image.getWidth(), 1180);
    ASSERT_EQ (image.getHeight(), 364);
    // Ce que l'écran montre, pas une fenêtre vide : le fond clair de l'écran virtuel, la plaque
    // bleue entre deux boutons, le cadran ambre du VU-mètre.
    EXPECT_EQ (image.getPixelAt (4, 330).getARGB(), 0xfff4f3f8u);
    const auto plaque = image.getPixelAt (338, 170);
    EXPECT_GT (plaque.getBlue(), plaque.getRed() + 20) << plaque.toDisplayString (false);
    const auto cadran = image.getPixelAt (960, 130);
    EXPECT_GT (cadran.getRed(), cadran.getBlue() + 60) << cadran.toDisplayString (false);
}
