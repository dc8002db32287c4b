#include "Module.h"
#include "commun/Programme.h"

// L'outil en ligne de commande lui-même : ses options, son rapport JSON, ses fichiers.
namespace
{
    juce::var lancer (const juce::StringArray& arguments, int& code)
    {
        juce::StringArray ligne { R2V_CHEMIN_HOTE, essai::moduleR2V().getFullPathName() };
        ligne.addArray (arguments);
        const auto e = essai::executer (ligne, juce::ChildProcess::wantStdOut);
        code = e.code;
        return juce::JSON::parse (e.sortie);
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
    const struct { juce::StringArray arguments; const char* erreur; } cas[] = {
        { { "--regler", "Nimporte=3" }, "paramètre inconnu : Nimporte=3" },
        { { "--signal", "grincement" }, "signal inconnu : grincement" },
        { { "--restaurer", "/nulle/part/etat" }, "état illisible : /nulle/part/etat" },
        { { "--bloc", "0" }, "fréquence et bloc doivent être positifs" },
    };

    for (const auto& c : cas)
    {
        int code = -1;
        const auto rapport = lancer (c.arguments, code);
        EXPECT_EQ (code, 1) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (rapport["erreur"].toString(), juce::String::fromUTF8 (c.erreur)) << c.arguments.joinIntoString (" ");
    }
}

TEST (LigneDeCommande, AideEtLigneFausse)
{
    // L'aide part sur la sortie standard, code 0 ; une ligne fausse donne une ligne d'erreur qui la
    // nomme, puis l'aide, code 2, et aucun rapport.
    const auto module = essai::moduleR2V().getFullPathName();
    const struct { juce::StringArray arguments; int code; const char* premiereLigne; } cas[] = {
        { { "--help" }, 0, "usage : r2v-hote MODULE.vst3 [options]" },
        { { "-h" }, 0, "usage : r2v-hote MODULE.vst3 [options]" },
        { { module, "--signal", "impulsion", "--help" }, 0, "usage : r2v-hote MODULE.vst3 [options]" },
        { { module, "--zorglub", "1" }, 2, "r2v-hote : option inconnue : --zorglub" },
        { { module, "--signal", "impulsion", "--duree" }, 2, "r2v-hote : valeur manquante après --duree" },
        { { "--bloc", "64" }, 2, "r2v-hote : module manquant" },
        { { module, "encore" }, 2, "r2v-hote : argument en trop : encore" },
    };

    for (const auto& c : cas)
    {
        juce::StringArray ligne { R2V_CHEMIN_HOTE };
        ligne.addArray (c.arguments);
        const auto tout = essai::executer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        const auto vu = c.arguments.joinIntoString (" ");

        EXPECT_EQ (tout.code, c.code) << vu;
        EXPECT_EQ (tout.sortie.upToFirstOccurrenceOf ("\n", false, false), juce::String::fromUTF8 (c.premiereLigne)) << vu;
        EXPECT_TRUE (tout.sortie.contains ("\n  --frequence HZ ")) << vu;
        EXPECT_TRUE (tout.sortie.contains ("exemple :\n  r2v-hote R2V.vst3 --signal sinus:997:-6")) << vu;
        EXPECT_FALSE (tout.sortie.contains ("{")) << vu;

        // Seule l'aide demandée va sur la sortie standard.
        const auto sortie = essai::executer (ligne, juce::ChildProcess::wantStdOut).sortie;
        EXPECT_EQ (sortie.isNotEmpty(), c.code == 0) << vu;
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
