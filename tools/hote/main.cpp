// r2v-hote : hôte VST3 en ligne de commande. Ses options sont dans `aide` ci-dessous
// (r2v-hote --help). Le rapport part sur la sortie standard ; code de sortie 1 en cas d'erreur,
// 2 quand la ligne de commande est fausse.

#include "hote/Fenetre.h"
#include "hote/Hote.h"
#include "hote/Signaux.h"

#include <iostream>

namespace
{
    const char* const aide =
        "usage : r2v-hote MODULE.vst3 [options]\n"
        "\n"
        "Charge la première classe audio du module VST3, la prépare, lui fait jouer un son\n"
        "et écrit sur la sortie standard ce qu'un hôte en voit (rapport JSON).\n"
        "\n"
        "options :\n"
        "  --frequence HZ              fréquence d'échantillonnage (48000)\n"
        "  --bloc N                    échantillons par bloc (512)\n"
        "  --disposition mono|stereo   entrée et sortie principales (stereo)\n"
        "  --sidechain mono|stereo     bus de sidechain (coupé sans cette option)\n"
        "  --restaurer FICHIER         état à restaurer avant de jouer\n"
        "  --sauver FICHIER            état à écrire après avoir joué\n"
        "  --regler NOM=TEXTE          paramètre réglé par son texte, lu par le plug-in (répétable)\n"
        "  --normalise NOM=V           paramètre réglé par sa valeur de 0 à 1 (répétable)\n"
        "  --piste NOM                 nom de piste signalé au plug-in\n"
        "  --entree FICHIER.wav        son à jouer\n"
        "  --signal DESCRIPTION        ou son généré : silence, impulsion, sinus:HZ:DB, rafales:HZ:DB, bruit:DB\n"
        "  --duree S                   durée du son généré, en secondes (2)\n"
        "  --cle FICHIER.wav           son de la sidechain\n"
        "  --signal-cle DESCRIPTION    ou son généré pour la sidechain\n"
        "  --sortie FICHIER.wav        sortie principale à écrire\n"
        "  --fenetre FICHIER.png       ouvre l'éditeur pendant la lecture, jouée au rythme réel,\n"
        "                              et en enregistre la capture (il faut un écran)\n"
        "  --resume json|texte         forme du rapport (json)\n"
        "  -h, --help                  cette aide\n"
        "\n"
        "exemple :\n"
        "  r2v-hote R2V.vst3 --signal sinus:997:-6 --duree 1 --regler Threshold=-30 --sortie sortie.wav\n";

    // Nos littéraux sont de l'UTF-8 ; juce::String (const char*) les lirait octet par octet.
    juce::String utf8 (const char* octets) { return juce::String::fromUTF8 (octets); }

    struct Options
    {
        juce::File module;
        double frequence = 48000.0;
        int bloc = 512;
        hote::Disposition disposition;
        juce::String restaurer, sauver, piste, entree, signal, cle, signalCle, sortie, fenetre;
        bool texte = false;
        double duree = 2.0;
        juce::StringArray reglages, normalises;
    };

    enum class Lecture { bonne, aide, fausse };

    // Une ligne fausse (option inconnue, valeur manquante, module absent) est dite dans `erreur` ;
    // des valeurs hors limites restent une erreur du rapport.
    Lecture lireOptions (int argc, char** argv, Options& o, juce::String& erreur)
    {
        bool avecModule = false;

        for (int i = 1; i < argc; ++i)
        {
            const auto nom = juce::String::fromUTF8 (argv[i]);
            bool manquante = false;
            auto valeur = [&]
            {
                if (i + 1 >= argc)
                {
                    manquante = true;
                    return juce::String();
                }
                return juce::String::fromUTF8 (argv[++i]);
            };

            if (nom == "--help" || nom == "-h") return Lecture::aide;
            else if (nom == "--frequence")     o.frequence = valeur().getDoubleValue();
            else if (nom == "--bloc")          o.bloc = valeur().getIntValue();
            else if (nom == "--disposition")   o.disposition.canaux = valeur() == "mono" ? 1 : 2;
            else if (nom == "--sidechain")     o.disposition.canauxSidechain = valeur() == "mono" ? 1 : 2;
            else if (nom == "--restaurer")     o.restaurer = valeur();
            else if (nom == "--sauver")        o.sauver = valeur();
            else if (nom == "--regler")        o.reglages.add (valeur());
            else if (nom == "--normalise")     o.normalises.add (valeur());
            else if (nom == "--piste")         o.piste = valeur();
            else if (nom == "--entree")        o.entree = valeur();
            else if (nom == "--signal")        o.signal = valeur();
            else if (nom == "--duree")         o.duree = valeur().getDoubleValue();
            else if (nom == "--cle")           o.cle = valeur();
            else if (nom == "--signal-cle")    o.signalCle = valeur();
            else if (nom == "--sortie")        o.sortie = valeur();
            else if (nom == "--fenetre")       o.fenetre = valeur();
            else if (nom == "--resume")        o.texte = valeur() == "texte";
            else if (! nom.startsWith ("-") && ! avecModule)
            {
                o.module = juce::File::getCurrentWorkingDirectory().getChildFile (nom);
                avecModule = true;
            }
            else
            {
                erreur = (nom.startsWith ("-") ? "option inconnue : " : "argument en trop : ") + nom;
                return Lecture::fausse;
            }

            if (manquante)
            {
                erreur = utf8 ("valeur manquante après ") + nom;
                return Lecture::fausse;
            }
        }

        if (! avecModule)
        {
            erreur = "module manquant";
            return Lecture::fausse;
        }
        return Lecture::bonne;
    }

    bool valeursPossibles (const Options& o, juce::String& erreur)
    {
        if (o.frequence <= 0.0 || o.bloc <= 0)
        {
            erreur = utf8 ("fréquence et bloc doivent être positifs");
            return false;
        }
        return true;
    }

    juce::File fichier (const juce::String& chemin)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (chemin);
    }

    bool sourceSonore (const juce::String& wav, const juce::String& description, const Options& o, int canaux,
                       juce::AudioBuffer<float>& son, juce::String& erreur)
    {
        if (wav.isNotEmpty())
        {
            double frequence = 0.0;
            return hote::lireWav (fichier (wav), son, frequence, erreur);
        }
        return hote::genererSignal (description, o.frequence, o.duree, canaux, son, erreur);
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
            std::unique_ptr<hote::LectureTempsReel> lecture;
            if (son != nullptr)
                lecture = std::make_unique<hote::LectureTempsReel> (h, *son, cle, false);

            const auto fin = juce::Time::getMillisecondCounterHiRes() + o.duree * 1000.0;
            while (lecture != nullptr ? ! lecture->finie() : juce::Time::getMillisecondCounterHiRes() < fin)
                hote::pomperMessages (10);

            // Les dernières images partent vers l'écran.
            hote::pomperMessages (300);
            capture = fenetre.capturer();

            if (lecture != nullptr)
            {
                lecture->arreter();
                sortie = lecture->sortie();
            }
        }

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

    int executer (const Options& o, juce::DynamicObject& rapport)
    {
        juce::String erreur;
        hote::Hote h;
        if (! h.charger (o.module, o.frequence, o.bloc, erreur))
        {
            rapport.setProperty ("erreur", erreur);
            return 1;
        }

        if (o.restaurer.isNotEmpty())
        {
            juce::MemoryBlock bloc;
            if (! fichier (o.restaurer).loadFileAsData (bloc))
            {
                rapport.setProperty ("erreur", utf8 ("état illisible : ") + o.restaurer);
                return 1;
            }
            h.restaurerEtat (bloc);
        }

        for (const auto& r : o.reglages)
            if (! h.reglerTexte (r.upToFirstOccurrenceOf ("=", false, false), r.fromFirstOccurrenceOf ("=", false, false)))
            {
                rapport.setProperty ("erreur", utf8 ("paramètre inconnu : ") + r);
                return 1;
            }

        for (const auto& r : o.normalises)
            if (! h.reglerNormalise (r.upToFirstOccurrenceOf ("=", false, false),
                                     r.fromFirstOccurrenceOf ("=", false, false).getFloatValue()))
            {
                rapport.setProperty ("erreur", utf8 ("paramètre inconnu : ") + r);
                return 1;
            }

        if (o.piste.isNotEmpty())
            h.signalerPiste (o.piste);

        if (! h.preparer (o.frequence, o.bloc, o.disposition))
        {
            rapport.setProperty ("erreur", utf8 ("disposition de bus refusée"));
            return 1;
        }

        rapport.setProperty ("identite", h.identite());
        rapport.setProperty ("bus", h.bus());
        rapport.setProperty ("latence", h.latence());

        const bool avecSon = o.entree.isNotEmpty() || o.signal.isNotEmpty();
        const bool avecCle = o.cle.isNotEmpty() || o.signalCle.isNotEmpty();
        juce::AudioBuffer<float> son, cle, sortie;
        if (avecSon)
        {
            if (! sourceSonore (o.entree, o.signal, o, o.disposition.canaux, son, erreur))
            {
                rapport.setProperty ("erreur", erreur);
                return 1;
            }
            if (avecCle && ! sourceSonore (o.cle, o.signalCle, o, juce::jmax (1, o.disposition.canauxSidechain), cle, erreur))
            {
                rapport.setProperty ("erreur", erreur);
                return 1;
            }
            if (avecCle)
                cle.setSize (cle.getNumChannels(), son.getNumSamples(), true, true);
        }

        if (o.fenetre.isNotEmpty())
        {
            if (! jouerEnFenetre (h, o, avecSon ? &son : nullptr, avecSon && avecCle ? &cle : nullptr, sortie, rapport))
                return 1;
        }
        else if (avecSon)
        {
            sortie = h.jouer (son, avecCle ? &cle : nullptr);
        }

        if (avecSon)
        {
            auto* lecture = new juce::DynamicObject();
            lecture->setProperty ("echantillons", son.getNumSamples());
            lecture->setProperty ("creteEntreeDb", hote::creteDb (son));
            lecture->setProperty ("efficaceEntreeDb", hote::efficaceDb (son));
            lecture->setProperty ("creteSortieDb", hote::creteDb (sortie));
            lecture->setProperty ("efficaceSortieDb", hote::efficaceDb (sortie));
            rapport.setProperty ("lecture", juce::var (lecture));

            if (o.sortie.isNotEmpty() && ! hote::ecrireWav (fichier (o.sortie), sortie, o.frequence))
            {
                rapport.setProperty ("erreur", utf8 ("écriture impossible : ") + o.sortie);
                return 1;
            }
        }

        rapport.setProperty ("parametres", h.parametres());

        if (o.sauver.isNotEmpty())
        {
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
        if (r["erreur"].toString().isNotEmpty())
            return "Erreur : " + r["erreur"].toString() + "\n";

        const auto& id = r["identite"];
        juce::String t;
        t << "Module : " << id["nom"].toString() << " (" << id["fabricant"].toString() << ", version "
          << id["version"].toString() << ", " << id["categorie"].toString() << ")\n";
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

    switch (lireOptions (argc, argv, options, erreur))
    {
        case Lecture::aide:
            std::cout << aide;
            return 0;
        case Lecture::fausse:
            std::cerr << "r2v-hote : " << erreur.toRawUTF8() << "\n\n" << aide;
            return 2;
        case Lecture::bonne:
            break;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    auto* rapport = new juce::DynamicObject();
    juce::var garde (rapport);

    int code = 1;
    if (valeursPossibles (options, erreur))
        code = executer (options, *rapport);
    else
        rapport->setProperty ("erreur", erreur);

    if (options.texte)
        std::cout << resume (garde).toStdString();
    else
        std::cout << juce::JSON::toString (garde).toStdString() << std::endl;
    return code;
}
