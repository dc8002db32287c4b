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
                                   "--regler", "Threshold=-12.5", "--regler", "Mode=Fixed", "--normalise", "Mix=0.25",
                                   "--sortie", wav.getFile().getFullPathName(),
                                   "--sauver", etat.getFile().getFullPathName() }, code);
    ASSERT_EQ (code, 0) << juce::JSON::toString (rapport);
    EXPECT_EQ (rapport["identite"]["nom"].toString(), "R2V");
    EXPECT_EQ ((int) rapport["lecture"]["echantillons"], 22050);
    EXPECT_NEAR ((double) rapport["lecture"]["creteEntreeDb"], -6.0, 0.01);
    EXPECT_EQ (texteDe (rapport, "Threshold"), "-12.5");
    EXPECT_EQ (texteDe (rapport, "Mix"), "25");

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
    EXPECT_EQ (texteDe (relu, "Mix"), "25");
}

TEST (LigneDeCommande, ArgumentFauxRefuseJamaisDevine)
{
    // Une valeur fausse : code 2, une ligne qui la nomme sur la sortie d'erreur, rien sur la sortie
    // standard. Une erreur en jouant : code 1, « erreur » dans le rapport, et rien de joué.
    const auto absent = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("r2v-absent-" + juce::String (juce::Random::getSystemRandom().nextInt64()) + ".wav")
                            .getFullPathName();
    juce::TemporaryFile rebut (".bin");
    ASSERT_TRUE (rebut.getFile().replaceWithText ("pas un état"));
    const auto etatRebut = rebut.getFile().getFullPathName();

    const auto t = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    const struct { juce::StringArray arguments; int code; juce::String message; } cas[] = {
        { { "--entree", absent }, 1, t ("fichier WAV illisible : ") + absent },
        { { "--signal", "impulsion", "--sidechain", "mono", "--cle", absent }, 1, t ("fichier WAV illisible : ") + absent },
        { { "--restaurer", etatRebut, "--signal", "impulsion" }, 1, t ("état refusé par le module : ") + etatRebut },
        { { "--restaurer", "/nulle/part/etat" }, 1, t ("état illisible : /nulle/part/etat") },

        { { "--duree", "1e9", "--signal", "sinus:997:-6" }, 2, t ("--duree 1e9 : une durée en secondes, au-dessus de 0 et jusqu'à 3600") },
        { { "--duree", "-1", "--signal", "sinus:997:-6" }, 2, t ("--duree -1 : une durée en secondes, au-dessus de 0 et jusqu'à 3600") },
        { { "--duree", "abc" }, 2, t ("--duree abc : une durée en secondes, au-dessus de 0 et jusqu'à 3600") },
        { { "--frequence", "96000", "--duree", "3600", "--signal", "silence" }, 2,
          t ("--duree 3600 : 345600000 échantillons à 96000 Hz ; au plus 172800000, une heure à 48 kHz") },
        { { "--signal", "sinus:abc:-6" }, 2, t ("--signal sinus:abc:-6 : champ HZ refusé : « abc » ; une fréquence en Hz "
                                               "au-dessus de 0 et sous 24000 (la moitié de la fréquence d'échantillonnage)") },
        { { "--signal", "sinus:997" }, 2, t ("--signal sinus:997 : champ DB manquant : sinus s'écrit sinus:HZ:DB") },
        { { "--signal", "rafales:x:y" }, 2, t ("--signal rafales:x:y : champ HZ refusé : « x » ; une fréquence en Hz "
                                              "au-dessus de 0 et sous 24000 (la moitié de la fréquence d'échantillonnage)") },
        { { "--signal", "sinus:997:y" }, 2, t ("--signal sinus:997:y : champ DB refusé : « y » ; un niveau en dBFS de -120 à 24") },
        { { "--frequence", "44100", "--signal-cle", "sinus:30000:-6", "--sidechain", "mono" }, 2,
          t ("--signal-cle sinus:30000:-6 : champ HZ refusé : « 30000 » ; une fréquence en Hz au-dessus de 0 et sous 22050 "
             "(la moitié de la fréquence d'échantillonnage)") },
        { { "--signal", "impulsion:1" }, 2, t ("--signal impulsion:1 : champ en trop : impulsion s'écrit impulsion") },
        { { "--signal", "grincement" }, 2, t ("--signal grincement : signal inconnu : grincement") },
        { { "--disposition", "quad" }, 2, t ("--disposition quad : mono ou stereo") },
        { { "--sidechain", "5" }, 2, t ("--sidechain 5 : mono ou stereo") },
        { { "--regler", "Threshold=banana" }, 2, t ("--regler Threshold=banana : Threshold n'accepte pas « banana » : "
                                                 "un nombre de -40.0 dB à 0.0 dB") },
        { { "--regler", "Threshold=-300" }, 2, t ("--regler Threshold=-300 : -300 est hors de la plage de Threshold : "
                                               "de -40.0 dB à 0.0 dB") },
        { { "--regler", "Mode=manual" }, 2, t ("--regler Mode=manual : Mode n'accepte pas « manual » : Fixed, Manual, Fixed-Manual") },
        { { "--regler", "Nimporte=3" }, 2, t ("--regler Nimporte=3 : paramètre inconnu : Nimporte ; paramètres : Threshold, "
                                           "Ratio, Attack, Release, Gain, Mode, Comp, Mix, SC Filter, SC Ext, VU, Bypass") },
        { { "--regler", "Threshold" }, 2, t ("--regler Threshold : NOM=TEXTE attendu") },
        { { "--normalise", "Threshold=2" }, 2, t ("--normalise Threshold=2 : une valeur de 0 à 1 : « 2 » n'en est pas une") },
        { { "--normalise", "Threshold=x" }, 2, t ("--normalise Threshold=x : une valeur de 0 à 1 : « x » n'en est pas une") },
        { { "--sortie", "sortie.wav" }, 2, t ("--sortie sortie.wav : rien à écrire sans --entree ni --signal") },
        { { "--entree", absent, "--signal", "impulsion" }, 2, t ("--entree et --signal ensemble : un seul son à jouer") },
        { { "--signal", "impulsion", "--signal-cle", "impulsion" }, 2, t ("--signal-cle sans --sidechain : le bus de sidechain est coupé") },
        { { "--frequence", "abc" }, 2, t ("--frequence abc : une fréquence en Hz de 8000 à 384000") },
        { { "--frequence", "1000000" }, 2, t ("--frequence 1000000 : une fréquence en Hz de 8000 à 384000") },
        { { "--bloc", "0" }, 2, t ("--bloc 0 : un nombre entier d'échantillons de 1 à 8192") },
        { { "--bloc", "64.5" }, 2, t ("--bloc 64.5 : un nombre entier d'échantillons de 1 à 8192") },
        { { "--resume", "xml" }, 2, t ("--resume xml : json ou texte") },
    };

    for (const auto& c : cas)
    {
        juce::StringArray ligne { R2V_CHEMIN_HOTE, essai::moduleR2V().getFullPathName() };
        ligne.addArray (c.arguments);
        const auto vu = c.arguments.joinIntoString (" ");

        if (c.code == 2)
        {
            const auto tout = essai::executer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
            EXPECT_EQ (tout.code, 2) << vu;
            EXPECT_EQ (tout.sortie.upToFirstOccurrenceOf ("\n", false, false), "r2v-hote : " + c.message) << vu;
            EXPECT_TRUE (tout.sortie.contains ("\nusage : r2v-hote MODULE.vst3 [options]\n")) << vu;
            EXPECT_FALSE (tout.sortie.contains ("{")) << vu;
        }
        else
        {
            const auto sortie = essai::executer (ligne, juce::ChildProcess::wantStdOut);
            EXPECT_EQ (sortie.code, 1) << vu;
            const auto rapport = juce::JSON::parse (sortie.sortie);
            EXPECT_EQ (rapport["erreur"].toString(), c.message) << vu;
            EXPECT_FALSE (rapport.hasProperty ("lecture")) << vu;
        }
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
