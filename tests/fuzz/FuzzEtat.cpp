// L'état sauvegardé vient de l'hôte, donc du disque de l'utilisateur : n'importe quels octets.
// Aucun ne doit faire tomber l'instance, et un bloc refusé ne touche à aucun paramètre.

#include "fuzz/Commun.h"

#include <cstdint>

namespace
{
    // Les règles de refus, telles que l'hôte peut les constater sans le processeur : en-tête de
    // plus de 8 octets, magie VC2!, longueur positive, texte UTF-8 valide sans DTD ni instruction après la déclaration, XML lisible, racine TOLVA à la casse près.
    bool refuse (const uint8_t* donnees, size_t taille)
    {
        if (taille <= 8 || juce::ByteOrder::littleEndianInt (donnees) != 0x21324356)
            return true;

        const auto longueur = (juce::int32) juce::ByteOrder::littleEndianInt (donnees + 4);
        if (longueur <= 0)
            return true;

        const auto octets = juce::jmin ((int) (taille - 8), (int) longueur);
        if (! brevald::reseau::utf8Valide (donnees + 8, (size_t) octets))
            return true;
        const auto texte = juce::String::fromUTF8 (reinterpret_cast<const char*> (donnees) + 8, octets);
        if (texte.containsIgnoreCase ("<!DOCTYPE"))
            return true;
        const auto corps = texte.trimStart();
        const auto finDeclaration = corps.startsWith ("<?xml") ? corps.indexOf ("?>") + 2 : 0;
        if (corps.indexOf (juce::jmax (1, finDeclaration), "<?") >= 0)
            return true;
        // Une référence « & » incomplète (ni &nom;, ni &#chiffres;, ni &#xhexa;) est refusée.
        for (int i = corps.indexOfChar ('&'); i >= 0; i = corps.indexOfChar (i + 1, '&'))
        {
            const auto fin = corps.indexOfChar (i + 1, ';');
            if (fin < 0)
                return true;
            const auto nom = corps.substring (i + 1, fin);
            const bool hexa = nom.startsWithIgnoreCase ("#x");
            const auto chiffres = nom.substring (hexa ? 2 : 1);
            if (nom.startsWithChar ('#') ? (chiffres.isEmpty() || chiffres.length() > (hexa ? 8 : 12)
                                            || ! chiffres.containsOnly (hexa ? "0123456789abcdefABCDEF" : "0123456789"))
                                         : (nom.isEmpty() || ! nom.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")))
                return true;
        }
        auto xml = juce::parseXML (texte);
        return xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("TOLVA");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    // Le processeur reste d'une entrée à l'autre : chaque bloc accepté prépare l'état du suivant.
    auto& p = essai::processeurIsole();

    if (taille > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto avant = essai::valeurs (p);
    p.setStateInformation (donnees, (int) taille);
    const auto apres = essai::valeurs (p);

    if (refuse (donnees, taille) && ! essai::memesValeurs (avant, apres))
        essai::faute ("un bloc refusé a changé un paramètre");

    if (! essai::valeursDansLeursPlages (apres))
        essai::faute ("un paramètre est sorti de sa plage");

    return 0;
}
