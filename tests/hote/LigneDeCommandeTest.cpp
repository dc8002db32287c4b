/*
 * Runs the command-line host as a child process against the built R2V module and checks its exit
 * code, the first line of its output, its JSON report and the files it writes. The expected
 * contract is: code 0 with a JSON report on standard output; code 1 for a failure while playing,
 * where the report holds "erreur" and no "lecture"; code 2 for a bad command line, where a line
 * naming the fault comes first, then the usage text, and no JSON at all. Each test is a table of
 * argument lists with the expected code and message, looped over against fresh processes.
 */
#include "Module.h"
#include "commun/Programme.h"
#include "hote/Signaux.h"

#include <cmath>
#include <functional>
#include <limits>

// L'outil en ligne de commande lui-même : ses options, son rapport JSON, ses fichiers.
namespace
{
    juce::var lancer (const juce::StringArray& arguments, int& code)
    {
        // The module path always follows the program path, so callers pass only options. Only
        // standard output is captured and parsed as JSON; output that is not JSON gives a void
        // var, whose lookups come back empty.
        juce::StringArray ligne { R2V_CHEMIN_HOTE, essai::moduleR2V().getFullPathName() };
        ligne.addArray (arguments);
        const auto e = essai::executer (ligne, juce::ChildProcess::wantStdOut);
        code = e.code;
        return juce::JSON::parse (e.sortie);
    }

    juce::String texteDe (const juce::var& rapport, const char* nom)
    {
        // Finds the parameter by its "nom" field inside "parametres". The "<absent>" placeholder
        // makes a failing comparison show that the parameter was missing rather than blank.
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
    // Mix is set through its normalised value 0.25, so its display text is expected as "25";
    // Threshold and Mode go through their text form.
    const auto rapport = lancer ({ "--signal", "sinus:997:-6", "--duree", "0.5", "--frequence", "44100",
                                   "--regler", "Threshold=-12.5", "--regler", "Mode=Fixed", "--normalise", "Mix=0.25",
                                   "--sortie", wav.getFile().getFullPathName(),
                                   "--sauver", etat.getFile().getFullPathName() }, code);
    ASSERT_EQ (code, 0) << juce::JSON::toString (rapport);
    EXPECT_EQ (rapport["identite"]["nom"].toString(), "R2V");
    // 0.5 s at 44100 Hz gives 22050 samples; the sine was asked at -6 dB, so the input peak reads
    // -6.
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

    // With no sound to play, the run still loads the saved state and reports every parameter,
    // which shows all three settings survived the save.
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
    // A file that exists but holds text, not a module state, so the restore gets as far as the
    // module and is refused there.
    ASSERT_TRUE (rebut.getFile().replaceWithText ("pas un état"));
    const auto etatRebut = rebut.getFile().getFullPathName();

    const auto t = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    // Each case gives the arguments, the expected code and the exact message. In the duration-cap
    // case, 3600 s at 96000 Hz is 345600000 samples, over the limit of 3600 × 48000 = 172800000.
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
            // Standard output and standard error come back merged. The first line must be the
            // prefixed message and the usage must follow. The absence of "{" shows that no JSON
            // report was printed.
            const auto tout = essai::executer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
            EXPECT_EQ (tout.code, 2) << vu;
            EXPECT_EQ (tout.sortie.upToFirstOccurrenceOf ("\n", false, false), "r2v-hote : " + c.message) << vu;
            EXPECT_TRUE (tout.sortie.contains ("\nusage : r2v-hote MODULE.vst3 [options]\n")) << vu;
            EXPECT_FALSE (tout.sortie.contains ("{")) << vu;
        }
        else
        {
            // For play errors only standard output is read, and it must parse as a report whose
            // "erreur" equals the message exactly and which has no "lecture" section.
            const auto sortie = essai::executer (ligne, juce::ChildProcess::wantStdOut);
            EXPECT_EQ (sortie.code, 1) << vu;
            const auto rapport = juce::JSON::parse (sortie.sortie);
            EXPECT_EQ (rapport["erreur"].toString(), c.message) << vu;
            EXPECT_FALSE (rapport.hasProperty ("lecture")) << vu;
        }
    }
}

TEST (LigneDeCommande, FichiersPrisTelsQuils)
{
    // Des WAV qui ne vont pas avec l'appel : l'hôte ne rééchantillonne pas, ne jette aucun canal, ne
    // complète pas un fichier tronqué ; des échantillons non finis sont comptés à part des niveaux.
    const auto t = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    juce::TemporaryFile a44 (".wav"), stereo (".wav"), trois (".wav"), tronque (".wav"), nonFinis (".wav"),
                        r4000 (".wav"), sortie (".wav"), reference (".wav");
    // Every file holds 0.5 s of signal, so 24000 frames at 48000 Hz and 22050 at 44100 Hz.
    const auto ecrire = [] (const juce::TemporaryFile& f, const char* signal, double frequence, int canaux)
    {
        juce::AudioBuffer<float> son;
        juce::String erreur;
        EXPECT_TRUE (hote::genererSignal (signal, frequence, 0.5, canaux, son, erreur)) << erreur;
        EXPECT_TRUE (hote::ecrireWav (f.getFile(), son, frequence));
    };
    ecrire (a44, "sinus:1000:-6", 44100.0, 1);
    ecrire (stereo, "sinus:997:-6", 48000.0, 2);
    ecrire (trois, "sinus:997:-6", 48000.0, 3);
    // 4000 Hz is below the 8000 Hz floor the host accepts, so that file is refused when played
    // (code 1), not when parsed.
    ecrire (r4000, "sinus:100:-6", 4000.0, 1);

    // 24000 trames annoncées, 10000 et un bout présentes.
    ecrire (tronque, "sinus:997:-6", 48000.0, 2);
    juce::MemoryBlock octets;
    ASSERT_TRUE (tronque.getFile().loadFileAsData (octets));
    // At 8 bytes per stereo frame, removing 14000 × 8 − 5 = 111995 bytes leaves 10000 whole frames
    // plus 5 stray bytes. The expected message counts only the 10000 whole frames.
    octets.setSize (octets.getSize() - (14000 * 8 - 5));
    ASSERT_TRUE (tronque.getFile().replaceWithData (octets.getData(), octets.getSize()));

    // Un NaN à gauche, +Inf à droite, -Inf des deux côtés : quatre, dans un sinus de crête 0,5.
    {
        juce::AudioBuffer<float> son;
        juce::String erreur;
        // -6.0206 dB is a gain of exactly 0.5 (20·log10 0.5), which gives the crest and RMS values
        // checked later.
        ASSERT_TRUE (hote::genererSignal ("sinus:997:-6.0206", 48000.0, 0.5, 2, son, erreur)) << erreur;
        son.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
        son.setSample (1, 2000, std::numeric_limits<float>::infinity());
        son.setSample (0, 3000, -std::numeric_limits<float>::infinity());
        son.setSample (1, 3000, -std::numeric_limits<float>::infinity());
        ASSERT_TRUE (hote::ecrireWav (nonFinis.getFile(), son, 48000.0));
    }

    const auto chemin = [] (const juce::TemporaryFile& f) { return f.getFile().getFullPathName(); };
    const auto lire = [] (const juce::TemporaryFile& f)
    {
        juce::AudioBuffer<float> son;
        double frequence = 0.0;
        juce::String erreur;
        EXPECT_TRUE (hote::lireWav (f.getFile(), son, frequence, erreur)) << erreur;
        return std::pair { son, frequence };
    };

    // Written by the non-finite case with --sortie and read by the text-summary case after it, so
    // those two table entries must keep their order.
    int nonFinisSortie = -1;
    using Verification = std::function<void (const juce::var& rapport, const juce::String& sortieTexte)>;
    // `verifier` is used only for code 0 cases, and each code 0 entry supplies one; code 1 and
    // code 2 entries compare `ligne` instead.
    const struct { juce::StringArray arguments; int code; juce::String ligne; Verification verifier = {}; } cas[] = {
        // Joué et écrit à la fréquence du fichier, comme si --frequence la donnait ; le fichier mono va
        // aux deux canaux.
        { { "--entree", chemin (a44), "--sortie", chemin (sortie) }, 0, {}, [&] (const juce::var& r, const juce::String&)
          {
              // The module reports 49 samples of latency at 44100 Hz as well.
              EXPECT_EQ ((int) r["latence"], 49);
              int code = -1;
              // A second run with --frequence 44100 given explicitly writes a reference file; byte
              // equality below shows the file's own rate was used exactly as if passed.
              lancer ({ "--entree", chemin (a44), "--frequence", "44100", "--sortie", chemin (reference) }, code);
              ASSERT_EQ (code, 0);
              const auto [son, frequence] = lire (sortie);
              EXPECT_EQ (frequence, 44100.0);
              // The mono input was sent to both channels, so left and right must match sample for
              // sample. The magnitude check rules out a silent output.
              ASSERT_EQ (son.getNumSamples(), 22050);
              ASSERT_EQ (son.getNumChannels(), 2);
              EXPECT_GT (son.getMagnitude (0, 0, son.getNumSamples()), 0.1f);
              for (int i = 0; i < son.getNumSamples(); ++i)
                  ASSERT_EQ (son.getSample (0, i), son.getSample (1, i)) << i;
              juce::MemoryBlock ecrit, attendu;
              ASSERT_TRUE (sortie.getFile().loadFileAsData (ecrit) && reference.getFile().loadFileAsData (attendu));
              EXPECT_TRUE (ecrit == attendu);
          } },
        { { "--entree", chemin (a44), "--frequence", "48000" }, 2,
          "--frequence 48000 : --entree " + chemin (a44) + t (" est à 44100 Hz ; l'hôte ne rééchantillonne pas") },
        { { "--signal", "sinus:997:-6", "--sidechain", "mono", "--cle", chemin (a44) }, 2,
          "--cle " + chemin (a44) + t (" : 44100 Hz, le son principal à 48000 Hz ; l'hôte ne rééchantillonne pas") },
        { { "--entree", chemin (a44), "--sidechain", "stereo", "--cle", chemin (stereo) }, 2,
          "--cle " + chemin (stereo) + t (" : 48000 Hz, le son principal à 44100 Hz ; l'hôte ne rééchantillonne pas") },
        // La clé générée l'est à la fréquence du fichier.
        { { "--entree", chemin (a44), "--sidechain", "mono", "--signal-cle", "sinus:23000:-6" }, 2,
          t ("--signal-cle sinus:23000:-6 : champ HZ refusé : « 23000 » ; une fréquence en Hz au-dessus de 0 et sous "
             "22050 (la moitié de la fréquence d'échantillonnage)") },
        { { "--entree", chemin (r4000) }, 1,
          t ("fichier WAV à 4000 Hz : l'hôte joue de 8000 à 384000 Hz (") + chemin (r4000) + ")" },

        { { "--entree", chemin (stereo), "--disposition", "mono" }, 2,
          "--entree " + chemin (stereo) + " : 2 canaux, la disposition mono en a 1" },
        { { "--entree", chemin (trois) }, 2, "--entree " + chemin (trois) + " : 3 canaux, la disposition stereo en a 2" },
        { { "--signal", "impulsion", "--sidechain", "mono", "--cle", chemin (stereo) }, 2,
          "--cle " + chemin (stereo) + " : 2 canaux, la sidechain mono en a 1" },

        { { "--entree", chemin (tronque) }, 1,
          t ("fichier WAV tronqué : 24000 échantillons annoncés, 10000 présents (") + chemin (tronque) + ")" },

        // Les niveaux ne comptent que les échantillons finis, ceux de la sortie relus dans le fichier.
        { { "--entree", chemin (nonFinis), "--sortie", chemin (sortie) }, 0, {}, [&] (const juce::var& r, const juce::String&)
          {
              EXPECT_EQ ((int) r["latence"], 49);
              const auto& l = r["lecture"];
              // Four samples were made non-finite. A sine of peak 0.5 has crest -6.0206 dB and RMS
              // 0.5/√2, that is -9.0309 dB, and the non-finite samples must not disturb either
              // value.
              EXPECT_EQ ((int) l["nonFinisEntree"], 4);
              EXPECT_NEAR ((double) l["creteEntreeDb"], -6.0206, 0.001);
              EXPECT_NEAR ((double) l["efficaceEntreeDb"], -9.0309, 0.001);

              const auto [son, frequence] = lire (sortie);
              int n = 0;
              double crete = 0.0, somme = 0.0;
              // Recomputes the output levels from the written file over finite samples only,
              // counting the others apart; the report must agree to 1e-9.
              for (int c = 0; c < son.getNumChannels(); ++c)
                  for (int i = 0; i < son.getNumSamples(); ++i)
                      if (const auto v = (double) son.getSample (c, i); std::isfinite (v))
                      {
                          crete = juce::jmax (crete, std::abs (v));
                          somme += v * v;
                      }
                      else
                          ++n;
              const auto finis = son.getNumChannels() * son.getNumSamples() - n;
              EXPECT_EQ ((int) l["nonFinisSortie"], n);
              // -200 dB is the floor used both when no sample is finite and, through
              // gainToDecibels, for a zero crest.
              EXPECT_NEAR ((double) l["creteSortieDb"], finis > 0 ? juce::Decibels::gainToDecibels (crete, -200.0) : -200.0, 1e-9);
              EXPECT_NEAR ((double) l["efficaceSortieDb"],
                           finis > 0 ? juce::Decibels::gainToDecibels (std::sqrt (somme / finis), -200.0) : -200.0, 1e-9);
              nonFinisSortie = n;
          } },
        { { "--entree", chemin (nonFinis), "--resume", "texte" }, 0, {}, [&] (const juce::var&, const juce::String& texte)
          {
              // The text summary rounds to one decimal (-6.0, -9.0). Its output count of
              // non-finite samples is taken from the JSON run above it.
              EXPECT_TRUE (texte.contains ("\nLatence : 49 "));
              EXPECT_TRUE (texte.contains (t ("\nEntrée : crête -6.0 dBFS, efficace -9.0 dBFS\n")));
              EXPECT_TRUE (texte.contains (t ("\nNon finis : 4 échantillons NaN ou infinis à l'entrée, ") + juce::String (nonFinisSortie)
                                           + t (" à la sortie, hors des niveaux\n"))) << texte;
          } },

        // La latence est celle que le module annonce une fois préparé, sans son aussi.
        { {}, 0, {}, [] (const juce::var& r, const juce::String&) { EXPECT_EQ ((int) r["latence"], 49); } },
        { { "--help" }, 0, {}, [] (const juce::var&, const juce::String& texte)
          {
              // Help runs without any sound; it must start with the usage line and end with the
              // example line.
              EXPECT_TRUE (texte.startsWith ("usage : r2v-hote MODULE.vst3 [options]\n"));
              EXPECT_TRUE (texte.endsWith ("--sortie sortie.wav\n"));
          } },
    };

    for (const auto& c : cas)
    {
        juce::StringArray ligne { R2V_CHEMIN_HOTE, essai::moduleR2V().getFullPathName() };
        ligne.addArray (c.arguments);
        const auto vu = c.arguments.joinIntoString (" ");
        SCOPED_TRACE (vu);

        // Standard error is merged in only for code 2 cases; for the others, standard output alone
        // must be pure JSON.
        const auto e = essai::executer (ligne, juce::ChildProcess::wantStdOut
                                                   | (c.code == 2 ? juce::ChildProcess::wantStdErr : 0));
        EXPECT_EQ (e.code, c.code) << e.sortie;
        // On a wrong exit code, the remaining checks are skipped instead of parsing output meant
        // for another path.
        if (e.code != c.code)
            continue;
        if (c.code == 2)
        {
            EXPECT_EQ (e.sortie.upToFirstOccurrenceOf ("\n", false, false), "r2v-hote : " + c.ligne);
            EXPECT_TRUE (e.sortie.endsWith ("--sortie sortie.wav\n"));
            continue;
        }

        const auto rapport = juce::JSON::parse (e.sortie);
        if (c.code == 1)
        {
            EXPECT_EQ (rapport["erreur"].toString(), c.ligne);
            EXPECT_FALSE (rapport.hasProperty ("lecture"));
        }
        else
        {
            // Receives both the parsed report and the raw text, since the text-summary case checks
            // the raw output.
            c.verifier (rapport, e.sortie);
        }
    }
}

TEST (LigneDeCommande, AideEtLigneFausse)
{
    // L'aide part sur la sortie standard, code 0 ; une ligne fausse donne une ligne d'erreur qui la
    // nomme, puis l'aide, code 2, et aucun rapport.
    const auto module = essai::moduleR2V().getFullPathName();
    // Here the module is not added automatically, so each case places it itself. That is how
    // "--bloc 64" alone yields "module manquant" and how "-h" works with no module.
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
        // Both streams merged: the help text and the example must appear whether the run succeeds
        // or fails, and no "{" may appear.
        const auto tout = essai::executer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        const auto vu = c.arguments.joinIntoString (" ");

        EXPECT_EQ (tout.code, c.code) << vu;
        EXPECT_EQ (tout.sortie.upToFirstOccurrenceOf ("\n", false, false), juce::String::fromUTF8 (c.premiereLigne)) << vu;
        EXPECT_TRUE (tout.sortie.contains ("\n  --frequence HZ ")) << vu;
        EXPECT_TRUE (tout.sortie.contains ("exemple :\n  r2v-hote R2V.vst3 --signal sinus:997:-6")) << vu;
        EXPECT_FALSE (tout.sortie.contains ("{")) << vu;

        // Seule l'aide demandée va sur la sortie standard.
        const auto sortie = essai::executer (ligne, juce::ChildProcess::wantStdOut).sortie;
        // Only requested help reaches standard output; after a bad line, standard output stays
        // empty because the error and the usage go elsewhere.
        EXPECT_EQ (sortie.isNotEmpty(), c.code == 0) << vu;
    }
}

TEST (LigneDeCommande, FenetreOuvertePendantLaLectureEtCapturee)
{
    juce::TemporaryFile png (".png");
    int code = -1;
    // 1 s at the default 48000 Hz gives 48000 samples. A -30 dB threshold must compress the bursts
    // enough to bring the output RMS below the input RMS.
    const auto rapport = lancer ({ "--signal", "rafales:220:-6", "--duree", "1", "--regler", "Threshold=-30",
                                   "--fenetre", png.getFile().getFullPathName() }, code);
    ASSERT_EQ (code, 0) << juce::JSON::toString (rapport);
    EXPECT_EQ ((int) rapport["fenetre"]["largeur"], 1180);
    EXPECT_EQ ((int) rapport["fenetre"]["hauteur"], 364);
    EXPECT_EQ ((int) rapport["lecture"]["echantillons"], 48000);
    EXPECT_LT ((double) rapport["lecture"]["efficaceSortieDb"], (double) rapport["lecture"]["efficaceEntreeDb"]);

    // The capture must have the editor's fixed 1180 × 364 size; the pixel probes then show the
    // editor was actually drawn.
    const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
    ASSERT_EQ (image.getWidth(), 1180);
    ASSERT_EQ (image.getHeight(), 364);
    // Ce que l'écran montre, pas une fenêtre vide : le fond clair de l'écran virtuel, la plaque
    // bleue entre deux boutons, le cadran ambre du VU-mètre.
    EXPECT_EQ (image.getPixelAt (4, 330).getARGB(), 0xfff4f3f8u);
    const auto plaque = image.getPixelAt (338, 170);
    // A blue-dominant pixel where the plate lies between two buttons.
    EXPECT_GT (plaque.getBlue(), plaque.getRed() + 20) << plaque.toDisplayString (false);
    const auto cadran = image.getPixelAt (960, 130);
    // A red-over-blue margin of 60 marks the amber VU dial.
    EXPECT_GT (cadran.getRed(), cadran.getBlue() + 60) << cadran.toDisplayString (false);
}
