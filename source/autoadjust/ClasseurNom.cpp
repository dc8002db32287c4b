/*
 * Sorts a track name into a TypePiste by lowercasing its ASCII capitals and testing the word lists
 * below in a fixed order, where the first match wins. Bus words come first, then kick, snare, kit,
 * percussion, sub, bass, backing vocals, lead vocal, effects, pads and lead instruments, with
 * Inconnu when nothing matches. Containment tests ignore word boundaries, and prefix tests look
 * only at the start of the whole name.
 */
#include "autoadjust/ClasseurNom.h"

namespace brevald::autoreglage
{
    namespace
    {
        // Les listes gardent des mots couverts par d'autres (« kic » et « kick ») : l'ordre à
        // l'intérieur d'une liste ne change rien, l'ordre des listes décide.
        const ListeMots busContient   { "st out", "stereo out", "master", "/", "bus", "aux", "somme", "sum", "stack", "group" };
        // The trailing space in "out " keeps names such as "Outro Pad" out of the bus class, so
        // that name falls through to Nappes through "pad".
        const ListeMots busDebut      { "out ", "out1", "output", "grp", "fx bus" };
        const ListeMots kickContient  { "kick", "kck", "kic" };
        const ListeMots kickDebut     { "bd" };
        const ListeMots caisseContient { "snare", "snr", "clap", "clp", "snap" };
        const ListeMots caisseDebut   { "sn" };
        const ListeMots batterie      { "kit", "drum", "drm", "batterie", "loop", "break" };
        const ListeMots percussions   { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk", "tamb",
                                        "perc", "conga", "bongo", "toms" };
        const ListeMots sub           { "sub", "808" };
        const ListeMots basse         { "bass", "bss" };
        const ListeMots choeurs       { "choir", "choeur", "ch\xC5\x93" "ur", "bvox", "bgv", "back", "adlib",
                                        "ad lib", "harmo" };
        const ListeMots voixLead      { "vox", "voc", "voix", "vocal", "chant", "rap" };
        const ListeMots effets        { "fx", "riser", "sweep", "impact", "noise", "uplift", "downlift",
                                        "whoosh", "atmo", "amb" };
        const ListeMots nappes        { "pad", "string", "str", "violin", "viol", "cello", "chord", "piano",
                                        "pno", "keys", "organ", "orgue", "harp", "glsp", "glock", "bell",
                                        "orch", "rhodes" };
        const ListeMots instrumentLead { "lead", "trmpt", "trump", "trp", "sax", "flute", "flsolo", "solo",
                                         "gtr", "guit", "pluck", "brass", "brs", "horn", "tbn", "trombone",
                                         "melo", "arp" };

        // Digits, spaces, punctuation and UTF-8 bytes all count as non-letters, so each of them
        // marks a word boundary for regleRim.
        bool lettreAscii (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }

        // Expects a name that is already lowercased; any name holding "/" counts as a bus.
        bool busMinuscule (std::string_view n)
        {
            return contientUn (n, busContient) || commencePar (n, busDebut);
        }
    }

    std::string enMinuscules (std::string_view texte)
    {
        std::string copie (texte);
        for (auto& c : copie)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c + ('a' - 'A'));
        return copie;
    }

    // Returns false for an empty list.
    bool contientUn (std::string_view texte, ListeMots mots)
    {
        for (auto mot : mots)
            if (texte.find (mot) != std::string_view::npos)
                return true;
        return false;
    }

    // substr clamps to the text's length, so a word longer than the name compares unequal instead
    // of reading past the end.
    bool commencePar (std::string_view texte, ListeMots mots)
    {
        for (auto mot : mots)
            if (texte.substr (0, mot.size()) == mot)
                return true;
        return false;
    }

    bool estBus (std::string_view nom)
    {
        return busMinuscule (enMinuscules (nom));
    }

    // The search restarts one byte after each hit, so "trim rim" is still accepted at its second
    // "rim".
    bool regleRim (std::string_view n)
    {
        // Les octets d'une suite UTF-8 ne sont pas des lettres : « érim » passe.
        for (auto pos = n.find ("rim"); pos != std::string_view::npos; pos = n.find ("rim", pos + 1))
            if (pos == 0 || ! lettreAscii (n[pos - 1]))
                return true;
        return false;
    }

    // Bus is tested first, so "Kick Bus" is a Bus. "Vocal Mix" is a VoixLead, because "mix" is in
    // no list here.
    TypePiste classerNom (std::string_view nom)
    {
        const auto copie = enMinuscules (nom);
        const std::string_view n (copie);

        if (busMinuscule (n))                                          return TypePiste::Bus;
        // "BD 1" counts as a kick only through its prefix, which keeps "bd" inside a longer name
        // from matching.
        if (contientUn (n, kickContient) || commencePar (n, kickDebut)) return TypePiste::Kick;
        if (contientUn (n, caisseContient))                            return TypePiste::CaisseClaire;
        // Après les mots de caisse claire mais avant la liste batterie : « Drum Rim » est un rim.
        if (regleRim (n))                                              return TypePiste::CaisseClaire;
        // "sn" counts only at the start, after every wider snare test has failed, so "SN 2"
        // becomes CaisseClaire.
        if (commencePar (n, caisseDebut))                              return TypePiste::CaisseClaire;
        if (contientUn (n, batterie))                                  return TypePiste::Batterie;
        if (contientUn (n, percussions))                               return TypePiste::Percussions;
        // Sub is tested before bass, so "Sub Bass" is a Sub and not a Basse.
        if (contientUn (n, sub))                                       return TypePiste::Sub;
        if (contientUn (n, basse))                                     return TypePiste::Basse;
        // Backing vocals come before the lead words, so "Backing Vox" is a Choeurs even though it
        // contains "vox".
        if (contientUn (n, choeurs))                                   return TypePiste::Choeurs;
        if (contientUn (n, voixLead))                                  return TypePiste::VoixLead;
        if (contientUn (n, effets))                                    return TypePiste::Effets;
        if (contientUn (n, nappes))                                    return TypePiste::Nappes;
        if (contientUn (n, instrumentLead))                            return TypePiste::InstrumentLead;
        return TypePiste::Inconnu;
    }
}
