// r2v-graines DOSSIER : écrit les corpus de départ des fuzzers depuis le vrai code, pour qu'ils partent
// d'entrées que l'hôte et le chef produisent vraiment : états sauvegardés, messages, trames.

#include "fuzz/Commun.h"
#include "network/Messages.h"
#include "network/Trames.h"

#include <iostream>

namespace
{
    using namespace brevald::reseau;

    void ecrire (const juce::File& dossier, const juce::String& nom, const juce::MemoryBlock& octets)
    {
        dossier.createDirectory();
        if (! dossier.getChildFile (nom).replaceWithData (octets.getData(), octets.getSize()))
        {
            std::cerr << "écriture impossible : " << dossier.getChildFile (nom).getFullPathName() << std::endl;
            std::exit (1);
        }
    }

    juce::MemoryBlock trame (const juce::MemoryBlock& charge)
    {
        juce::MemoryOutputStream sortie;
        sortie.writeInt ((int) magieTrame);
        sortie.writeInt ((int) charge.getSize());
        sortie.write (charge.getData(), charge.getSize());
        return sortie.getMemoryBlock();
    }

    void regler (TolvaProcessor& p, const char* id, float brut)
    {
        auto* param = p.etat.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (brut));
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage : r2v-graines DOSSIER" << std::endl;
        return 2;
    }

    const juce::File racine (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto& p = essai::processeurIsole();

    // États : celui d'une instance neuve, puis d'une instance réglée.
    const auto etats = racine.getChildFile ("etat");
    juce::MemoryBlock bloc;
    p.getStateInformation (bloc);
    ecrire (etats, "neuf", bloc);

    regler (p, "seuil", -31.5f);
    regler (p, "mode", 2.0f);
    regler (p, "externe", 1.0f);
    regler (p, "mix", 63.0f);
    p.getStateInformation (bloc);
    ecrire (etats, "regle", bloc);

    // Messages, dans les deux sens : ceux du membre et ceux du chef.
    p.membreReseau.definirPiste ("Voix lead");
    const juce::var messages[] = {
        p.membreReseau.creerBonjour(),
        creerObjet ({ { "type", "parametres" }, { "parametres", p.membreReseau.listerParametres() } }),
        creerObjet ({ { "type", "piste" }, { "piste", "Caisse claire \"haut\"" } }),
        creerObjet ({ { "type", "mesures" }, { "reduction", 3.5 }, { "reductionCrete", 6.0 } }),
        creerObjet ({ { "type", "bienvenue" } }),
        creerReglerBrut ("seuil", -12.0f),
        creerReglerValeur ("ratio", 0.3f),
    };

    const auto charges = racine.getChildFile ("message");
    const auto trames = racine.getChildFile ("trames");
    juce::MemoryBlock flux;
    int i = 0;

    for (const auto& m : messages)
    {
        const auto charge = jsonVersBloc (m);
        const auto nom = m["type"].toString() + juce::String (i++);
        ecrire (charges, nom, charge);
        ecrire (trames, nom, trame (charge));
        flux.append (trame (charge).getData(), trame (charge).getSize());
    }

    // Plusieurs trames à la suite, comme le chef les envoie sur une liaison.
    ecrire (trames, "suite", flux);

    // Des flux qui cessent de se lire en trames après une trame correcte : le lecteur ferme la liaison.
    const auto bienvenue = trame (jsonVersBloc (messages[4]));
    const auto casse = [&] (const char* nom, juce::uint32 magie, juce::uint32 longueur, size_t octetsDEntete)
    {
        juce::MemoryBlock octets (bienvenue);
        juce::MemoryOutputStream entete;
        entete.writeInt ((int) magie);
        entete.writeInt ((int) longueur);
        octets.append (entete.getData(), juce::jmin (octetsDEntete, entete.getDataSize()));
        ecrire (trames, nom, octets);
    };
    casse ("magie-etrangere", 0x50545448, 18, 8);   // « HTTP »
    casse ("entete-coupe", magieTrame, 18, 4);
    casse ("longueur-hors-borne", magieTrame, (juce::uint32) tailleMaxTrame + 1, 8);

    std::cout << "graines écrites dans " << racine.getFullPathName() << std::endl;
    return 0;
}
