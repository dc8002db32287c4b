/*
 * Tests the track-name classifier: `classerNom` maps a raw name to a `TypePiste`, and the helpers
 * it relies on (`enMinuscules`, `contientUn`, `commencePar`, `estBus`, `regleRim`) are each
 * checked on their own. Two tables feed `verifier`. The first holds each keyword alone, so a typo
 * in one keyword list fails on its row. The second holds realistic names that pin down which list
 * wins when several match (a bus word beats everything, "kick" beats "snare"), that matches are
 * plain substrings, that prefixes count only at the start, and that only ASCII capitals are
 * lowered.
 */
#include "autoadjust/ClasseurNom.h"

#include <gtest/gtest.h>

using namespace brevald::autoreglage;

namespace
{
    // The name is given as raw bytes, with case and spacing untouched, so each row also exercises
    // the lowering done inside `classerNom`.
    struct CasNom { const char* nom; TypePiste attendu; };

    // Short constexpr aliases keep each table row to a few characters; they are plain enumerator
    // values, not new types.
    constexpr auto kick = TypePiste::Kick, caisse = TypePiste::CaisseClaire, perc = TypePiste::Percussions,
                   basse = TypePiste::Basse, sub = TypePiste::Sub, voix = TypePiste::VoixLead,
                   choeurs = TypePiste::Choeurs, lead = TypePiste::InstrumentLead, nappes = TypePiste::Nappes,
                   effets = TypePiste::Effets, batterie = TypePiste::Batterie, inconnu = TypePiste::Inconnu,
                   bus = TypePiste::Bus;

    // Chaque mot clé seul, liste par liste : une faute de frappe dans une table ressort ici.
    const CasNom motsSeuls[] = {
        { "st out", bus }, { "stereo out", bus }, { "master", bus }, { "/", bus }, { "bus", bus },
        { "aux", bus }, { "somme", bus }, { "sum", bus }, { "stack", bus }, { "group", bus },
        { "out ", bus }, { "out1", bus }, { "output", bus }, { "grp", bus }, { "fx bus", bus },
        { "kick", kick }, { "kck", kick }, { "kic", kick }, { "bd", kick },
        { "snare", caisse }, { "snr", caisse }, { "clap", caisse }, { "clp", caisse }, { "snap", caisse },
        { "rim", caisse }, { "sn", caisse },
        { "kit", batterie }, { "drum", batterie }, { "drm", batterie }, { "batterie", batterie },
        { "loop", batterie }, { "break", batterie },
        { "hh", perc }, { "h-h", perc }, { "hat", perc }, { "cym", perc }, { "ride", perc }, { "crash", perc },
        { "shak", perc }, { "shk", perc }, { "tamb", perc }, { "perc", perc }, { "conga", perc },
        { "bongo", perc }, { "toms", perc },
        { "sub", sub }, { "808", sub },
        { "bass", basse }, { "bss", basse },
        { "choir", choeurs }, { "choeur", choeurs }, { "ch\xC5\x93" "ur", choeurs }, { "bvox", choeurs },
        { "bgv", choeurs }, { "back", choeurs }, { "adlib", choeurs }, { "ad lib", choeurs }, { "harmo", choeurs },
        { "vox", voix }, { "voc", voix }, { "voix", voix }, { "vocal", voix }, { "chant", voix }, { "rap", voix },
        { "fx", effets }, { "riser", effets }, { "sweep", effets }, { "impact", effets }, { "noise", effets },
        { "uplift", effets }, { "downlift", effets }, { "whoosh", effets }, { "atmo", effets }, { "amb", effets },
        { "pad", nappes }, { "string", nappes }, { "str", nappes }, { "violin", nappes }, { "viol", nappes },
        { "cello", nappes }, { "chord", nappes }, { "piano", nappes }, { "pno", nappes }, { "keys", nappes },
        { "organ", nappes }, { "orgue", nappes }, { "harp", nappes }, { "glsp", nappes }, { "glock", nappes },
        { "bell", nappes }, { "orch", nappes }, { "rhodes", nappes },
        { "lead", lead }, { "trmpt", lead }, { "trump", lead }, { "trp", lead }, { "sax", lead }, { "flute", lead },
        { "flsolo", lead }, { "solo", lead }, { "gtr", lead }, { "guit", lead }, { "pluck", lead },
        { "brass", lead }, { "brs", lead }, { "horn", lead }, { "tbn", lead }, { "trombone", lead },
        { "melo", lead }, { "arp", lead },
    };

    // Noms réels : ordre des listes, correspondances sans frontière de mot, règle « rim »,
    // préfixes, octets UTF-8 et minuscules ASCII seulement.
    const CasNom nomsDePistes[] = {
        { "", inconnu }, { "Audio 1", inconnu },
        { "Kick In", kick }, { "BD 1", kick }, { "BDrum", kick }, { "Kick Drum", kick }, { "KICK", kick },
        { "Snare Kick", kick },
        { "Snare Top", caisse }, { "SN2", caisse }, { "Snow Pad", caisse }, { "Drum Rim", caisse },
        { "Rim Shot", caisse }, { "Snare-Rim", caisse }, { "\xC3\xA9 Rim", caisse }, { "\xC3\xA9Rim", caisse },
        { "\xC3\x89RIM", caisse }, { "Prim Rim", caisse },
        { "Trim FX", effets }, { "Trim", inconnu }, { "Prim", inconnu }, { "PrimRim", inconnu },
        { "Grim Lead", lead },
        { "Drums", batterie }, { "Breakdown FX", batterie },
        { "Hi-Hat", perc }, { "That Synth", perc }, { "Tambourine", perc }, { "Tom 1", inconnu },
        { "Sub Bass", sub }, { "808 Bass", sub }, { "Subtle Pad", sub }, { "Bass DI", basse }, { "BASS", basse },
        { "Backing Vox", choeurs }, { "Backing Vocals", choeurs }, { "Bvox", choeurs },
        { "Choeur", choeurs }, { "Ch\xC5\x93ur", choeurs },
        { "CH\xC5\x92UR", inconnu }, { "ch\xC5\x92ur", inconnu },
        { "Lead Vox", voix }, { "Vocal Mix", voix }, { "Trap Beat", voix },
        { "Strat Gtr", nappes }, { "Harp", nappes }, { "PIANO", nappes }, { "Lead Pad", nappes },
        { "Fx Return", effets },
        { "Outro Guitar", lead },
        { "Mix Bus", bus }, { "Vox Bus", bus }, { "Kick Bus", bus }, { "Drums/Perc", bus }, { "Sum", bus },
        { "Sumo Lead", bus }, { "Aux 1", bus }, { "out 1", bus }, { "Output L", bus }, { "Master", bus },
        { "Group 1", bus }, { "Grp Drums", bus }, { "FX Bus", bus }, { "Stereo Out", bus },
        // Les préfixes ne valent qu'en tête du nom.
        { "Out", inconnu }, { "My Output", inconnu }, { "xBD", inconnu }, { "ASN", inconnu },
        { "Drum Mix", batterie }, { "MIX", inconnu },
    };

    // Walks the half-open range [debut, fin). Both sides are cast to int, so a mismatch is
    // reported as two plain numbers.
    void verifier (const CasNom* debut, const CasNom* fin)
    {
        // The name is printed between quotes so that leading or trailing spaces in a failing row
        // stay visible.
        for (auto* c = debut; c != fin; ++c)
            EXPECT_EQ (static_cast<int> (classerNom (c->nom)), static_cast<int> (c->attendu)) << "'" << c->nom << "'";
    }
}

TEST (ClasseurNom, ChaqueMotCleSeulDonneSaClasse)
{
    verifier (std::begin (motsSeuls), std::end (motsSeuls));
}

TEST (ClasseurNom, NomsDePistes)
{
    verifier (std::begin (nomsDePistes), std::end (nomsDePistes));
}

// Other tests compare these codes as raw integers. Inserting or reordering enumerators before Bus
// would shift them, and the change would show here first.
TEST (ClasseurNom, CodesFigesQueLesAutresPartiesTestentParValeur)
{
    EXPECT_EQ (static_cast<std::uint32_t> (TypePiste::VoixLead), 5u);
    EXPECT_EQ (static_cast<std::uint32_t> (TypePiste::Choeurs), 6u);
    EXPECT_EQ (static_cast<std::uint32_t> (TypePiste::Batterie), 10u);
    EXPECT_EQ (static_cast<std::uint32_t> (TypePiste::Inconnu), 11u);
    EXPECT_EQ (static_cast<std::uint32_t> (TypePiste::Bus), 12u);
}

// The test name states the rule: only 'A' to 'Z' are lowered.
TEST (ClasseurNom, SeulesLesCapitalesAsciiBaissent)
{
    // Les octets voisins de A-Z (@ [ ` {) et ceux des suites UTF-8 restent tels quels.
    EXPECT_EQ (enMinuscules ("AZ@[`{azM1"), "az@[`{azm1");
    // É and Œ in UTF-8, plus the lone bytes 0x80 and 0xFF, are all above 0x7F and must come back
    // unchanged, so a multibyte sequence is never split or altered.
    EXPECT_EQ (enMinuscules ("\xC3\x89\xC5\x92\x80\xFF"), "\xC3\x89\xC5\x92\x80\xFF");
    EXPECT_EQ (enMinuscules (""), "");
    // The view carries an explicit length of 3 around an embedded NUL. The expected string keeps
    // that NUL and the third byte, so the conversion follows the view's length, not a terminator.
    EXPECT_EQ (enMinuscules (std::string_view ("A\0B", 3)), std::string ("a\0b", 3));
}

// `contientUn` accepts the word at any offset, while `commencePar` accepts it only at offset 0.
// Neither one changes case.
TEST (ClasseurNom, ContientEtCommenceParSurOctets)
{
    struct Cas { const char* texte; const char* mot; bool contient; bool debut; };
    const Cas cas[] = {
        { "xbd",  "bd",   true,  false },
        { "bdx",  "bd",   true,  true },
        { "ab",   "abc",  false, false },   // mot plus long que le texte
        { "ab",   "",     true,  true },    // un mot vide correspond toujours
        { "",     "",     true,  true },
        { "",     "a",    false, false },
        { "that", "hat",  true,  false },
        { "Kick", "kick", false, false },   // aucune conversion ici
    };
    // Each row checks both helpers with a one-word list, so the two columns of a row differ only
    // where the word sits in the text.
    for (const auto& c : cas)
    {
        EXPECT_EQ (contientUn (c.texte, { c.mot }), c.contient) << c.texte << " / " << c.mot;
        EXPECT_EQ (commencePar (c.texte, { c.mot }), c.debut) << c.texte << " / " << c.mot;
    }

    // Le premier mot qui correspond suffit, quelle que soit sa place dans la liste.
    EXPECT_TRUE (contientUn ("snare top", { "zzz", "top" }));
    // "out " fails on "grp 2" but "grp" matches, so the position of the matching word in the list
    // does not matter.
    EXPECT_TRUE (commencePar ("grp 2", { "out ", "grp" }));
    // An empty list has no word that can match, so the result is false even for a non-empty text.
    EXPECT_FALSE (contientUn ("snare", {}));
}

// `estBus` receives mixed-case names and still matches, so it lowers its own copy. "Outro Guitar"
// begins with "out" but with none of the listed prefixes "out ", "out1" or "output".
TEST (ClasseurNom, EstBusFaitSaPropreCopieEnMinuscules)
{
    EXPECT_TRUE (estBus ("MASTER"));
    EXPECT_TRUE (estBus ("OUTPUT L"));
    // "/" is a bus keyword on its own, matched anywhere in the name.
    EXPECT_TRUE (estBus ("Drums/Perc"));
    EXPECT_FALSE (estBus ("Outro Guitar"));
    EXPECT_FALSE (estBus ("Kick"));
    EXPECT_FALSE (estBus (""));
}

// An occurrence of "rim" counts only at the start of the name or after a byte that is not an ASCII
// letter.
TEST (ClasseurNom, RegleRimExigeUneFrontiereAGauche)
{
    struct Cas { const char* nom; bool attendu; };
    // Digits, punctuation and the UTF-8 bytes of é all act as boundaries. "Prim" is rejected even
    // though its first letter is a capital, because a capital still counts as a letter on the
    // left.
    const Cas cas[] = {
        { "rim", true }, { "rim shot", true }, { "snare-rim", true }, { "drum rim", true },
        { "\xC3\xA9 rim", true }, { "\xC3\xA9rim", true }, { "1rim", true },
        // octets juste à côté des plages de lettres
        { "@rim", true }, { "[rim", true }, { "`rim", true }, { "{rim", true },
        { "prim", false }, { "trim", false }, { "grim", false }, { "Prim", false }, { "Zrim", false },
        // une occurrence refusée n'arrête pas la recherche
        { "prim rim", true }, { "primrim", false },
        { "ri", false }, { "", false }, { "rin", false },
    };
    // In "prim rim" the first occurrence is refused and the search goes on to the second.
    // "primrim" has no occurrence with a boundary on its left, so it is false.
    for (const auto& c : cas)
        EXPECT_EQ (regleRim (c.nom), c.attendu) << "'" << c.nom << "'";
}
