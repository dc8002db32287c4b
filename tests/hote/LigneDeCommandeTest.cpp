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
