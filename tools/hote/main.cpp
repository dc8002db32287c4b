// r2v-hote : hôte VST3 en ligne de commande. Ses options sont dans `aide` ci-dessous
// (r2v-hote --help). Le rapport part sur la sortie standard ; code de sortie 1 en cas d'erreur,
// 2 quand la ligne de commande est fausse.

#include "commun/Console.h"
#include "hote/Fenetre.h"
#include "hote/Hote.h"
#include "hote/Signaux.h"

#include <cmath>
#include <iostream>

namespace
{
    // Bornes de ce que l'hôte sait honorer.
    constexpr double frequenceMin = 8000.0, frequenceMax = 384000.0, dureeMax = 3600.0;
    // This bound, the frequency bounds and dureeMax are repeated as literal numbers in aide and in
    // the messages of lireValeur, so changing one means editing those texts too.
    constexpr int blocMax = 8192;

    // Printed to standard output for --help and to standard error after every refused command
    // line, via ligneFausse.
    const char* const aide =
        "usage : r2v-hote MODULE.vst3 [options]\n"
        "\n"
        "Charge la première classe audio du module VST3, la prépare, lui fait jouer un son\n"
        "et écrit sur la sortie standard ce qu'un hôte en voit (rapport JSON).\n"
        "\n"
        "options :\n"
        "  --frequence HZ              fréquence d'échantillonnage, de 8000 à 384000 (48000, ou celle du WAV\n"
        "                              de --entree, qui doit être la même si elle est donnée)\n"
        "  --bloc N                    échantillons par bloc, entier de 1 à 8192 (512)\n"
        "  --disposition mono|stereo   entrée et sortie principales (stereo)\n"
        "  --sidechain mono|stereo     bus de sidechain (coupé sans cette option)\n"
        "  --restaurer FICHIER         état à restaurer avant de jouer (refusé s'il n'est pas pris)\n"
        "  --sauver FICHIER            état à écrire après avoir joué\n"
        "  --regler NOM=TEXTE          paramètre réglé par son texte, lu par le plug-in (répétable) ;\n"
        "                              un texte qu'il ne prend pas tel quel, ou hors plage, est refusé\n"
        "  --normalise NOM=V           paramètre réglé par sa valeur, de 0 à 1 (répétable)\n"
        "  --piste NOM                 nom de piste signalé au plug-in, qui en reçoit au plus 127 caractères\n"
        "                              UTF-16, comme par tout hôte VST3\n"
        "  --entree FICHIER.wav        son à jouer, mono ou d'autant de canaux que la disposition\n"
        "  --signal DESCRIPTION        ou son généré : silence, impulsion, sinus:HZ:DB, rafales:HZ:DB, bruit:DB ;\n"
        "                              HZ au-dessus de 0 et sous la moitié de la fréquence, DB de -120 à 24 dBFS\n"
        "  --duree S                   durée du son généré, en secondes, au-dessus de 0 et jusqu'à 3600 (2) ;\n"
        "                              un son joué compte au plus 172800000 échantillons (une heure à 48 kHz)\n"
        "  --cle FICHIER.wav           son de la sidechain (avec --sidechain), à la fréquence du son principal,\n"
        "                              mono ou d'autant de canaux que la sidechain\n"
        "  --signal-cle DESCRIPTION    ou son généré pour la sidechain\n"
        "  --sortie FICHIER.wav        sortie principale à écrire (avec --entree ou --signal), en flottants\n"
        "                              de 32 bits à la fréquence jouée\n"
        "  --fenetre FICHIER.png       ouvre l'éditeur pendant la lecture, jouée au rythme réel,\n"
        "                              et en enregistre la capture (il faut un écran)\n"
        "  --resume json|texte         forme du rapport (json)\n"
        "  -h, --help                  cette aide\n"
        "\n"
        "Une option ou une valeur fausse, ou un WAV qui n'a pas la fréquence ou les canaux demandés : code 2,\n"
        "une ligne d'erreur et cette aide sur la sortie d'erreur. L'hôte ne rééchantillonne rien.\n"
        "Une erreur en jouant (fichier illisible ou tronqué, état refusé) : code 1 et « erreur » dans le rapport.\n"
        "\n"
        "exemple :\n"
        "  r2v-hote R2V.vst3 --signal sinus:997:-6 --duree 1 --regler Threshold=-30 --sortie sortie.wav\n";

    using outils::utf8;

    // Filled one option at a time by lireValeur, then checked as a whole by verifierEnsemble. The
    // defaults give 48000 Hz, 512-sample blocks, stereo, no sidechain, 2 s of generated sound and
    // a JSON report.
    struct Options
    {
        juce::File module;
        double frequence = 48000.0;
        // Distinguishes an explicit --frequence from the default. Without it, an --entree WAV sets
        // the rate; with it, the WAV must match.
        bool frequenceDonnee = false;   // sinon, celle du WAV de --entree s'il y en a un
        int bloc = 512;
        hote::Disposition disposition;
        // An empty string means the option was not given; every later test relies on
        // isEmpty/isNotEmpty.
        juce::String restaurer, sauver, piste, entree, signal, cle, signalCle, sortie, fenetre;
        bool texte = false;
        double duree = 2.0;
        // Raw NOM=VALEUR texts in command-line order. They are applied in that order, so a name
        // given twice ends on its last value.
        juce::StringArray reglages, normalises;
    };

    // Result of reading the command line: run, print help and exit 0, or refuse with code 2.
    enum class Lecture { bonne, aide, fausse };

    // NOM=VALEUR d'un --regler ou d'un --normalise.
    juce::String nomDe (const juce::String& reglage)    { return reglage.upToFirstOccurrenceOf ("=", false, false); }
    // Both split on the first '=' only, so Mix=a=b gives the name Mix and the text a=b.
    juce::String valeurDe (const juce::String& reglage) { return reglage.fromFirstOccurrenceOf ("=", false, false); }

    // Une option suivie de sa valeur, pour les messages.
    juce::String avecValeur (const juce::String& option, const juce::String& valeur)
    {
        // Message prefix such as "--bloc 0 : ", to which the reason is appended.
        return option + " " + valeur + " : ";
    }

    // Ligne de commande fausse : une ligne qui dit pourquoi, l'aide, code 2 ; aucun rapport.
    int ligneFausse (const juce::String& raison)
    {
        // Returns 2 so that callers can return its result directly as the exit code; no report is
        // written in this case.
        console::ecrire (std::cerr, "r2v-hote : " + raison + "\n\n" + utf8 (aide));
        return 2;
    }

    // Zero stands for any word other than mono or stereo, and lireValeur uses it as the refusal
    // signal.
    int canauxDe (const juce::String& texte) { return texte == "mono" ? 1 : texte == "stereo" ? 2 : 0; }

    // La valeur d'une option lue et vérifiée à son arrivée : vide si elle est bonne, sinon ce qu'elle
    // devrait être. Un signal se vérifie à la fin, la fréquence connue.
    juce::String lireValeur (const juce::String& nom, const juce::String& v, Options& o)
    {
        double x = 0.0;
        // Parsed once for every option; only the numeric options look at nombre and x.
        const bool nombre = outils::lireNombre (v, x);

        if (nom == "--frequence")
        {
            // Both bounds are inclusive, and an accepted value also marks the frequency as given.
            if (! nombre || x < frequenceMin || x > frequenceMax)
                return utf8 ("une fréquence en Hz de 8000 à 384000");
            o.frequence = x;
            o.frequenceDonnee = true;
        }
        else if (nom == "--bloc")
        {
            // Digits only and at most five characters, so getIntValue cannot overflow before the
            // range test. +512, 512.0 and 1e3 are refused, while 00512 is accepted as 512.
            if (! v.containsOnly ("0123456789") || v.length() > 5 || v.getIntValue() < 1 || v.getIntValue() > blocMax)
                return utf8 ("un nombre entier d'échantillons de 1 à 8192");
            o.bloc = v.getIntValue();
        }
        else if (nom == "--duree")
        {
            // The zero bound is exclusive and the 3600 bound inclusive.
            if (! nombre || x <= 0.0 || x > dureeMax)
                return utf8 ("une durée en secondes, au-dessus de 0 et jusqu'à 3600");
            o.duree = x;
        }
        else if (nom == "--disposition" || nom == "--sidechain")
        {
            // The conditional picks which field of the disposition receives the channel count.
            if (canauxDe (v) == 0)
                return "mono ou stereo";
            (nom == "--disposition" ? o.disposition.canaux : o.disposition.canauxSidechain) = canauxDe (v);
        }
        else if (nom == "--resume")
        {
            if (v != "json" && v != "texte")
                return "json ou texte";
            o.texte = v == "texte";
        }
        else if (nom == "--regler" || nom == "--normalise")
        {
            const bool normalise = nom == "--normalise";
            // Requires a '=' and a non-empty name, so =5 is refused. An empty text after '='
            // passes here for --regler; the module judges it later through refusTexte.
            if (! v.contains ("=") || nomDe (v).isEmpty())
                return normalise ? "NOM=V attendu" : "NOM=TEXTE attendu";
            // The number is only checked here. The raw text is stored, and executer parses it
            // again with getFloatValue when applying it.
            if (normalise && (! outils::lireNombre (valeurDe (v), x) || x < 0.0 || x > 1.0))
                return utf8 ("une valeur de 0 à 1 : « ") + valeurDe (v) + utf8 (" » n'en est pas une");
            (normalise ? o.normalises : o.reglages).add (v);
        }
        else if (nom == "--restaurer")  o.restaurer = v;
        else if (nom == "--sauver")     o.sauver = v;
        else if (nom == "--piste")      o.piste = v;
        else if (nom == "--entree")     o.entree = v;
        else if (nom == "--signal")     o.signal = v;
        else if (nom == "--cle")        o.cle = v;
        else if (nom == "--signal-cle") o.signalCle = v;
        else if (nom == "--sortie")     o.sortie = v;
        else if (nom == "--fenetre")    o.fenetre = v;
        // File and text options are stored unchecked; their files are opened only in executer.
        return {};
    }

    // Les sons générés, à la fréquence jouée.
    juce::String verifierAFrequence (const Options& o, double frequence)
    {
        // Checks both generated sounds against the given rate; an absent description is skipped.
        for (const auto& [option, description] : { std::pair { "--signal", o.signal }, std::pair { "--signal-cle", o.signalCle } })
        {
            hote::DescriptionSignal d;
            juce::String raison;
            if (description.isNotEmpty() && ! hote::lireSignal (description, frequence, d, raison))
                return avecValeur (option, description) + raison;
        }

        // The product stays a double, so no int overflows. 3600 s at 384000 Hz gives 1382400000
        // samples and is refused, while 3600 s at 48000 Hz gives exactly 172800000 and passes.
        // Only generated sounds are limited here; lireWav applies the limit to a WAV file.
        if ((o.signal.isNotEmpty() || o.signalCle.isNotEmpty()) && o.duree * frequence > hote::echantillonsMax)
            return avecValeur ("--duree", juce::String (o.duree)) + juce::String ((juce::int64) std::ceil (o.duree * frequence))
                 + utf8 (" échantillons à ") + juce::String (frequence) + utf8 (" Hz ; au plus 172800000, une heure à 48 kHz");
        return {};
    }

    // Ce qui ne se voit qu'une fois toute la ligne lue. La fréquence d'un WAV de --entree n'est
    // connue qu'à sa lecture : ses sons générés se vérifient alors.
    juce::String verifierEnsemble (const Options& o)
    {
        // With --entree and no --frequence the rate is unknown until the WAV is read, so executer
        // runs verifierAFrequence at that point instead.
        if (o.entree.isEmpty() || o.frequenceDonnee)
            if (const auto raison = verifierAFrequence (o, o.frequence); raison.isNotEmpty())
                return raison;

        if (o.entree.isNotEmpty() && o.signal.isNotEmpty())
            return utf8 ("--entree et --signal ensemble : un seul son à jouer");
        if (o.cle.isNotEmpty() && o.signalCle.isNotEmpty())
            return utf8 ("--cle et --signal-cle ensemble : un seul son de sidechain");
        // A key sound needs a sidechain bus, which only --sidechain turns on.
        if ((o.cle.isNotEmpty() || o.signalCle.isNotEmpty()) && o.disposition.canauxSidechain == 0)
            return juce::String (o.cle.isNotEmpty() ? "--cle" : "--signal-cle") + utf8 (" sans --sidechain : le bus de sidechain est coupé");
        // --sortie needs a sound to play; it is the only output it can write.
        if (o.sortie.isNotEmpty() && o.entree.isEmpty() && o.signal.isEmpty())
            return avecValeur ("--sortie", o.sortie) + utf8 ("rien à écrire sans --entree ni --signal");
        return {};
    }

    // Une ligne fausse (option inconnue, valeur manquante ou fausse, module absent) est dite dans
    // `erreur`.
    Lecture lireOptions (const juce::StringArray& mots, Options& o, juce::String& erreur)
    {
        // Options that consume the next word. Any other word starting with '-' is an unknown
        // option.
        static const juce::StringArray avecUneValeur { "--frequence", "--bloc", "--disposition", "--sidechain",
                                                       "--restaurer", "--sauver", "--regler", "--normalise", "--piste",
                                                       "--entree", "--signal", "--duree", "--cle", "--signal-cle",
                                                       "--sortie", "--fenetre", "--resume" };
        bool avecModule = false;

        // Starts at index 1, skipping the first word, and reads words strictly left to right. A
        // bad option placed before --help is therefore refused before help is reached.
        for (int i = 1; i < mots.size(); ++i)
        {
            const auto nom = mots[i];

            if (nom == "--help" || nom == "-h")
                return Lecture::aide;

            // The next word is taken as the value even when it starts with '-': --piste -x names
            // the track -x.
            if (avecUneValeur.contains (nom))
            {
                if (i + 1 >= mots.size())
                {
                    erreur = utf8 ("valeur manquante après ") + nom;
                    return Lecture::fausse;
                }
                const auto valeur = mots[++i];
                const auto attendu = lireValeur (nom, valeur, o);
                if (attendu.isNotEmpty())
                {
                    erreur = avecValeur (nom, valeur) + attendu;
                    return Lecture::fausse;
                }
            }
            else if (! nom.startsWith ("-") && ! avecModule)
            {
                // The first bare word is the module, resolved against the working directory; any
                // later bare word is refused as superfluous.
                o.module = juce::File::getCurrentWorkingDirectory().getChildFile (nom);
                avecModule = true;
            }
            else
            {
                erreur = (nom.startsWith ("-") ? "option inconnue : " : "argument en trop : ") + nom;
                return Lecture::fausse;
            }
        }

        if (! avecModule)
        {
            erreur = "module manquant";
            return Lecture::fausse;
        }

        // Combinations are checked only once every word is read, so the order of options does not
        // matter to them.
        erreur = verifierEnsemble (o);
        return erreur.isEmpty() ? Lecture::bonne : Lecture::fausse;
    }

    juce::File fichier (const juce::String& chemin)
    {
        // A relative path resolves against the working directory; an absolute path is kept as
        // given.
        return juce::File::getCurrentWorkingDirectory().getChildFile (chemin);
    }

    juce::String hz (double frequence) { return juce::String (frequence) + " Hz"; }

    // Un WAV de --entree ou de --cle : code 1 (et l'erreur au rapport) s'il ne se lit pas, 2 (et
    // `ligneFausse`) s'il a d'autres canaux que `canaux`, ceux du bus (« la disposition », « la
    // sidechain ») ; un fichier mono va à tous les canaux.
    int lireWavDe (const juce::String& option, const juce::String& chemin, int canaux, const char* bus,
                   juce::AudioBuffer<float>& son, double& frequence, juce::DynamicObject& rapport, juce::String& ligneFausse)
    {
        // Returns 0 when the file is usable, 1 with the error in the report when it cannot be
        // read, and 2 with ligneFausse set when its channel count fits neither mono nor the bus.
        juce::String erreur;
        if (! hote::lireWav (fichier (chemin), son, frequence, erreur))
        {
            rapport.setProperty ("erreur", erreur);
            return 1;
        }
        // Example: a four-channel WAV with a stereo disposition gives "4 canaux, la disposition
        // stereo en a 2".
        if (son.getNumChannels() != 1 && son.getNumChannels() != canaux)
        {
            ligneFausse = avecValeur (option, chemin) + juce::String (son.getNumChannels()) + " canaux, " + bus
                        + (canaux == 1 ? " mono" : " stereo") + " en a " + juce::String (canaux);
            return 2;
        }
        return 0;
    }

    // L'éditeur dans une vraie fenêtre, le son sur un fil audio au rythme réel (ou rien pendant
    // `duree` sans source) ; la capture de l'écran est prise fenêtre ouverte, après la lecture.
    bool jouerEnFenetre (hote::Hote& h, const Options& o, const juce::AudioBuffer<float>* son,
                         const juce::AudioBuffer<float>* cle, juce::AudioBuffer<float>& sortie,
                         juce::DynamicObject& rapport)
    {
        hote::Fenetre fenetre (h);
        if (! fenetre.ouverte())
        {
            rapport.setProperty ("erreur", utf8 ("le module n'ouvre pas d'éditeur"));
            return false;
        }

        juce::Image capture;
        {
            // Declared in a nested block, so playback is destroyed at the end of that block,
            // before the window.
            std::unique_ptr<hote::LectureTempsReel> lecture;
            if (son != nullptr)
                lecture = std::make_unique<hote::LectureTempsReel> (h, *son, cle, false);

            // Without a sound, the editor stays open for duree seconds of wall-clock time.
            const auto fin = juce::Time::getMillisecondCounterHiRes() + o.duree * 1000.0;
            // Pumps messages in 10 ms slices, so the editor stays live while the audio thread
            // plays.
            while (lecture != nullptr ? ! lecture->finie() : juce::Time::getMillisecondCounterHiRes() < fin)
                hote::pomperMessages (10);

            // Les dernières images partent vers l'écran.
            hote::pomperMessages (300);
            // The capture is taken while the window is still open and before playback is stopped,
            // as the function comment requires.
            capture = fenetre.capturer();

            if (lecture != nullptr)
            {
                lecture->arreter();
                sortie = lecture->sortie();
            }
        }

        // The window size and the target path go into the report even when the capture or its
        // writing fails below.
        const auto zone = fenetre.zoneEcran();
        auto* f = new juce::DynamicObject();
        f->setProperty ("largeur", zone.getWidth());
        f->setProperty ("hauteur", zone.getHeight());
        f->setProperty ("capture", fichier (o.fenetre).getFullPathName());
        rapport.setProperty ("fenetre", juce::var (f));

        if (capture.isNull())
        {
            rapport.setProperty ("erreur", utf8 ("l'écran ne peut être lu : pas de capture"));
            return false;
        }
        if (! hote::ecrirePng (capture, fichier (o.fenetre)))
        {
            rapport.setProperty ("erreur", utf8 ("écriture impossible : ") + o.fenetre);
            return false;
        }
        return true;
    }

    // Code 2 et `ligneFausse` remplie quand la ligne ne va pas aux fichiers ou au module : la fréquence
    // et les canaux d'un WAV ne se voient qu'à sa lecture, le nom ou le texte d'un réglage qu'une fois
    // le module chargé.
    int executer (const Options& o, juce::DynamicObject& rapport, juce::String& ligneFausse)
    {
        // The order matters: WAVs are read first because they fix the rate, and the module is
        // loaded at that rate. Every setting is checked before any change. The saved state is
        // restored, then the settings are applied and the track is named. Only then are the buses
        // prepared and the sound played.
        juce::String erreur;
        juce::AudioBuffer<float> son, cle, sortie;

        // Le WAV de --entree joue à sa propre fréquence, et la clé doit l'avoir aussi : l'hôte ne
        // rééchantillonne pas.
        double frequence = o.frequence;
        if (o.entree.isNotEmpty())
        {
            double frequenceFichier = 0.0;
            if (const int code = lireWavDe ("--entree", o.entree, o.disposition.canaux, "la disposition", son,
                                            frequenceFichier, rapport, ligneFausse);
                code != 0)
                return code;
            // An exact comparison: a WAV at 44100 Hz with --frequence 48000 is a command-line
            // error, code 2.
            if (o.frequenceDonnee && frequenceFichier != o.frequence)
            {
                ligneFausse = avecValeur ("--frequence", juce::String (o.frequence)) + "--entree " + o.entree + utf8 (" est à ")
                            + hz (frequenceFichier) + utf8 (" ; l'hôte ne rééchantillonne pas");
                return 2;
            }
            // An unsupported rate inside the file counts as a file problem, code 1, not a
            // command-line error.
            if (frequenceFichier < frequenceMin || frequenceFichier > frequenceMax)
            {
                rapport.setProperty ("erreur", utf8 ("fichier WAV à ") + hz (frequenceFichier)
                                                   + utf8 (" : l'hôte joue de 8000 à 384000 Hz (")
                                                   + fichier (o.entree).getFullPathName() + ")");
                return 1;
            }
            frequence = frequenceFichier;

            // Generated sounds and --duree are checked now that the WAV has fixed the rate.
            if (! o.frequenceDonnee)
                if (const auto raison = verifierAFrequence (o, frequence); raison.isNotEmpty())
                {
                    ligneFausse = raison;
                    return 2;
                }
        }

        if (o.cle.isNotEmpty())
        {
            double frequenceCle = 0.0;
            if (const int code = lireWavDe ("--cle", o.cle, o.disposition.canauxSidechain, "la sidechain", cle,
                                            frequenceCle, rapport, ligneFausse);
                code != 0)
                return code;
            // The key must share the main rate, whether that comes from the WAV or from
            // --frequence.
            if (frequenceCle != frequence)
            {
                ligneFausse = avecValeur ("--cle", o.cle) + hz (frequenceCle) + utf8 (", le son principal à ") + hz (frequence)
                            + utf8 (" ; l'hôte ne rééchantillonne pas");
                return 2;
            }
        }

        hote::Hote h;
        if (! h.charger (o.module, frequence, o.bloc, erreur))
        {
            rapport.setProperty ("erreur", erreur);
            return 1;
        }

        // Tous les réglages sont vérifiés avant que rien ne change.
        for (const auto& r : o.reglages)
            if (const auto refus = h.refusTexte (nomDe (r), valeurDe (r)); refus.isNotEmpty())
            {
                // Every --regler text is checked by the loaded module before any restore or
                // change, so a single bad text leaves the plug-in untouched and ends with code 2.
                ligneFausse = avecValeur ("--regler", r) + refus;
                return 2;
            }

        for (const auto& r : o.normalises)
            if (h.parametre (nomDe (r)) == nullptr)
            {
                // Only the name can be wrong here, since the value was range-checked at reading;
                // refusTexte with an empty text supplies the wording for the unknown name.
                ligneFausse = avecValeur ("--normalise", r) + h.refusTexte (nomDe (r), {});
                return 2;
            }

        // The state is restored before the settings, so --regler and --normalise override values
        // coming from the restored state.
        if (o.restaurer.isNotEmpty())
        {
            juce::MemoryBlock bloc;
            if (! fichier (o.restaurer).loadFileAsData (bloc))
            {
                rapport.setProperty ("erreur", utf8 ("état illisible : ") + o.restaurer);
                return 1;
            }
            if (! h.restaurerEtat (bloc))
            {
                rapport.setProperty ("erreur", utf8 ("état refusé par le module : ") + o.restaurer);
                return 1;
            }
        }

        // Return values are ignored: every name was already found above.
        for (const auto& r : o.reglages)
            h.reglerTexte (nomDe (r), valeurDe (r));

        for (const auto& r : o.normalises)
            h.reglerNormalise (nomDe (r), valeurDe (r).getFloatValue());

        // Naming the track goes through the message thread, as described in Hote.h.
        if (o.piste.isNotEmpty())
            h.signalerPiste (o.piste);

        // Prepared only after restoring and applying the settings, so preparation sees their final
        // values.
        if (! h.preparer (frequence, o.bloc, o.disposition))
        {
            rapport.setProperty ("erreur", utf8 ("disposition de bus refusée"));
            return 1;
        }

        rapport.setProperty ("identite", h.identite());
        rapport.setProperty ("bus", h.bus());
        // Read after preparer, since the module reports its latency once its component is active.
        rapport.setProperty ("latence", h.latence());

        const bool avecSon = o.entree.isNotEmpty() || o.signal.isNotEmpty();
        const bool avecCle = o.cle.isNotEmpty() || o.signalCle.isNotEmpty();
        // Sounds are generated only now, at the final rate and with the disposition's channel
        // counts.
        if (avecSon)
        {
            if (o.signal.isNotEmpty() && ! hote::genererSignal (o.signal, frequence, o.duree, o.disposition.canaux, son, erreur))
            {
                rapport.setProperty ("erreur", erreur);
                return 1;
            }
            if (o.signalCle.isNotEmpty()
                && ! hote::genererSignal (o.signalCle, frequence, o.duree, o.disposition.canauxSidechain, cle, erreur))
            {
                rapport.setProperty ("erreur", erreur);
                return 1;
            }
            // La clé suit le son principal : complétée de silence ou coupée à sa longueur.
            if (avecCle)
                cle.setSize (cle.getNumChannels(), son.getNumSamples(), true, true);
        }

        if (o.fenetre.isNotEmpty())
        {
            // The key is passed only along with a main sound; without one the window simply stays
            // open for duree.
            if (! jouerEnFenetre (h, o, avecSon ? &son : nullptr, avecSon && avecCle ? &cle : nullptr, sortie, rapport))
                return 1;
        }
        else if (avecSon)
        {
            // Offline playback, in blocks of the prepared size, as fast as the plug-in runs.
            sortie = h.jouer (son, avecCle ? &cle : nullptr);
        }

        if (avecSon)
        {
            // Owned by the var it is wrapped in below, which holds it through reference counting.
            auto* lecture = new juce::DynamicObject();
            lecture->setProperty ("echantillons", son.getNumSamples());
            lecture->setProperty ("creteEntreeDb", hote::creteDb (son));
            lecture->setProperty ("efficaceEntreeDb", hote::efficaceDb (son));
            lecture->setProperty ("creteSortieDb", hote::creteDb (sortie));
            lecture->setProperty ("efficaceSortieDb", hote::efficaceDb (sortie));
            // Les niveaux ne comptent que les échantillons finis : ceux-ci sont dits à part.
            lecture->setProperty ("nonFinisEntree", hote::nonFinis (son));
            lecture->setProperty ("nonFinisSortie", hote::nonFinis (sortie));
            rapport.setProperty ("lecture", juce::var (lecture));

            // Written at the played rate: the WAV's own rate, or --frequence.
            if (o.sortie.isNotEmpty() && ! hote::ecrireWav (fichier (o.sortie), sortie, frequence))
            {
                rapport.setProperty ("erreur", utf8 ("écriture impossible : ") + o.sortie);
                return 1;
            }
        }

        // Taken after playing, so the report shows the parameter values in effect at the end of
        // the run.
        rapport.setProperty ("parametres", h.parametres());

        if (o.sauver.isNotEmpty())
        {
            // Saved after playing, so the file holds the state as it stands once the sound has
            // been processed.
            const auto bloc = h.sauverEtat();
            if (! fichier (o.sauver).replaceWithData (bloc.getData(), bloc.getSize()))
            {
                rapport.setProperty ("erreur", utf8 ("écriture impossible : ") + o.sauver);
                return 1;
            }
        }

        h.plugin().releaseResources();
        return 0;
    }

    // Quelques lignes pour un humain, tirées du même rapport.
    juce::String resume (const juce::var& r)
    {
        // A report carrying an error is summarised by that single line.
        if (r["erreur"].toString().isNotEmpty())
            return "Erreur : " + r["erreur"].toString() + "\n";

        const auto& id = r["identite"];
        juce::String t;
        t << "Module : " << id["nom"].toString() << " (" << id["fabricant"].toString() << ", version "
          << id["version"].toString() << ", " << id["categorie"].toString() << ")\n";
        // A bus whose actif field is false is marked as muted.
        if (auto* bus = r["bus"].getArray())
            for (const auto& b : *bus)
                t << "Bus " << b["sens"].toString() << " : " << b["nom"].toString() << ", "
                  << (int) b["canaux"] << " canal(aux)" << ((bool) b["actif"] ? "" : ", coupé") << "\n";
        t << "Latence : " << r["latence"].toString() << " échantillons\n";
        if (auto* params = r["parametres"].getArray())
        {
            juce::StringArray textes;
            for (const auto& p : *params)
                textes.add (p["nom"].toString() + " " + (p["texte"].toString() + " " + p["unite"].toString()).trim());
            t << "Paramètres : " << textes.joinIntoString (", ") << "\n";
        }
        if (r.hasProperty ("lecture"))
        {
            const auto& l = r["lecture"];
            t << "Lu : " << l["echantillons"].toString() << " échantillons\n"
              << "Entrée : crête " << juce::String ((double) l["creteEntreeDb"], 1) << " dBFS, efficace "
              << juce::String ((double) l["efficaceEntreeDb"], 1) << " dBFS\n"
              << "Sortie : crête " << juce::String ((double) l["creteSortieDb"], 1) << " dBFS, efficace "
              << juce::String ((double) l["efficaceSortieDb"], 1) << " dBFS\n";
            // The line appears only when at least one non-finite sample was found.
            if ((int) l["nonFinisEntree"] > 0 || (int) l["nonFinisSortie"] > 0)
                t << "Non finis : " << l["nonFinisEntree"].toString() << " échantillons NaN ou infinis à l'entrée, "
                  << l["nonFinisSortie"].toString() << " à la sortie, hors des niveaux\n";
        }
        if (r.hasProperty ("fenetre"))
            t << "Fenêtre : " << r["fenetre"]["largeur"].toString() << " x " << r["fenetre"]["hauteur"].toString()
              << ", capture " << r["fenetre"]["capture"].toString() << "\n";
        return t;
    }
}

int main (int argc, char** argv)
{
    Options options;
    juce::String erreur;

    // The command line is read before JUCE is initialised, so help and refused lines start
    // nothing.
    switch (lireOptions (console::motsDeLaLigne (argc, argv), options, erreur))
    {
        case Lecture::aide:
            console::ecrire (std::cout, aide);
            return 0;
        case Lecture::fausse:
            return ligneFausse (erreur);
        case Lecture::bonne:
            break;
    }

    // Kept alive until main returns, covering module loading, the editor window and the message
    // loop.
    juce::ScopedJuceInitialiser_GUI juce;

    auto* rapport = new juce::DynamicObject();
    // garde owns the report, so it is released when main returns.
    juce::var garde (rapport);

    const int code = executer (options, *rapport, erreur);
    // A command-line error found during the run prints the reason and the help, and no report.
    if (code == 2)
        return ligneFausse (erreur);

    // Codes 0 and 1 both print a report; with code 1 it carries the erreur field, so the text
    // summary is that one line.
    if (options.texte)
        console::ecrire (std::cout, resume (garde));
    else
        console::ecrire (std::cout, juce::JSON::toString (garde) + "\n");
    return code;
}
