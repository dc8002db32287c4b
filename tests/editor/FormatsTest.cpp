/*
 * Checks the editor's text formatters and tooltips. The first test runs a table of cases: each row
 * names a formatter, gives an input value and the exact text expected, and that text must use a
 * comma as decimal point and never a dot. The second test installs a global C++ locale with a
 * foreign decimal point and thousands grouping, and shows that texteDecimal output does not
 * change. The third test compares every tooltip string with its expected UTF-8 bytes, and rejects
 * typographic apostrophes and no-break spaces.
 */
#include "editor/Formats.h"

#include <gtest/gtest.h>

#include <locale>

namespace
{
    using Format = juce::String (*) (double);

    // One table row: nom only labels failure messages, format is the function under test, valeur
    // its input and attendu the exact expected text.
    struct Cas { const char* nom; Format format; double valeur; const char* attendu; };

    // Fixes the decimal count so texteDecimal fits the one-argument Format pointer type used by
    // the table.
    juce::String decimal1 (double v) { return texteDecimal (v, 1); }
    juce::String decimal2 (double v) { return texteDecimal (v, 2); }

    // Several rows sit on switching points. Attaque 9.96 gives "10,0 ms" but 10.0 gives "10 ms",
    // so the choice of format follows the raw value, not the rounded one. Relache keeps two
    // decimals below 1.0 and one from 1.0 upward. Filtre reads "off" up to 20.5 and "21 Hz" from
    // 20.6.
    const Cas cas[] = {
        { "decimal", decimal1, 3.2, "3,2" },
        { "decimal", decimal2, 0.5, "0,50" },
        { "decimal", decimal1, -20.0, "-20,0" },
        { "decimal", decimal1, 1234567.0, "1234567,0" },       // ni séparateur de milliers ni exposant
        { "decimal", decimal1, 1.25, "1,2" },                  // milieu exact : au pair, comme la bibliothèque C
        { "decimal", decimal1, 0.05, "0,1" },                  // 0,05 en double vaut un peu plus que 0,05
        { "seuil", formatSeuil, -20.0, "-20,0 dB" },
        { "seuil", formatSeuil, 0.0, "0,0 dB" },
        { "ratio", formatRatio, 4.0, "4,0:1" },
        { "ratio", formatRatio, 10.0, "10,0:1" },
        { "attaque", formatAttaque, 0.5, "0,5 ms" },
        { "attaque", formatAttaque, 9.9, "9,9 ms" },
        { "attaque", formatAttaque, 9.96, "10,0 ms" },         // la bascule se fait sur la valeur
        { "attaque", formatAttaque, 10.0, "10 ms" },
        { "attaque", formatAttaque, 10.4, "10 ms" },
        { "attaque", formatAttaque, 12.5, "13 ms" },           // moitiés loin de zéro
        { "attaque", formatAttaque, 300.0, "300 ms" },
        { "relache", formatRelache, 0.05, "0,05 s" },
        { "relache", formatRelache, 0.5, "0,50 s" },
        { "relache", formatRelache, 0.996, "1,00 s" },
        { "relache", formatRelache, 1.0, "1,0 s" },
        { "relache", formatRelache, 1.25, "1,2 s" },
        { "relache", formatRelache, 10.0, "10,0 s" },
        { "gain", formatGain, 0.0, "+0,0 dB" },
        { "gain", formatGain, 12.3, "+12,3 dB" },
        { "gain", formatGain, 30.0, "+30,0 dB" },
        { "mix", formatMix, 100.0, "100 %" },
        { "mix", formatMix, 49.5, "50 %" },
        { "mix", formatMix, 0.5, "1 %" },
        { "mix", formatMix, 0.0, "0 %" },
        { "filtre", formatFiltre, 20.0, "off" },
        { "filtre", formatFiltre, 20.5, "off" },
        { "filtre", formatFiltre, 20.6, "21 Hz" },
        { "filtre", formatFiltre, 21.0, "21 Hz" },
        { "filtre", formatFiltre, 80.0, "80 Hz" },
        { "filtre", formatFiltre, 300.0, "300 Hz" },
    };
}

// All rows run in one test, so a failure does not stop the remaining rows from being checked.
TEST (Formats, TableDesExemplesEtDesBascules)
{
    for (const auto& c : cas)
    {
        const auto texte = c.format (c.valeur);
        // The streamed name and value identify which row failed, since every row shares this
        // single test.
        EXPECT_EQ (texte.toStdString(), c.attendu) << c.nom << " " << c.valeur;
        // The no-dot check catches a formatter that falls back to C-style output even when its
        // digits are right.
        EXPECT_FALSE (texte.containsChar ('.')) << c.nom << " " << c.valeur;
    }
}

// Un hôte peut installer une locale globale française ou à séparateur de milliers ;
// les textes de la fenêtre n'en dépendent pas.
TEST (Formats, IndependantDeLaLocaleDeLHote)
{
    // Facet with '#' as decimal point, an apostrophe as thousands separator and groups of three.
    // Any locale-aware formatting inside texteDecimal would turn 1234567.25 into grouped text with
    // '#'.
    struct LocaleGroupee : std::numpunct<char>
    {
        char do_decimal_point() const override { return '#'; }
        char do_thousands_sep() const override { return '\''; }
        std::string do_grouping() const override { return "\3"; }
    };

    // std::locale::global returns the previous global locale, and the new locale takes ownership
    // of the facet created with new.
    const auto ancienne = std::locale::global (std::locale (std::locale::classic(), new LocaleGroupee));
    // 1234567.25 is exact in binary, so the expected "1234567,25" involves no rounding choice.
    const auto texte = texteDecimal (1234567.25, 2);
    // The host locale is restored before the assertion, so later tests run under the old global
    // locale whatever the result.
    std::locale::global (ancienne);

    EXPECT_EQ (texte.toStdString(), "1234567,25");
}

// Some expected strings are split into adjacent literals after a hex escape. Without the split,
// escapes such as \xa9 would swallow a following letter like 'a', 'c' or 'e', because those are
// hex digits too.
TEST (Formats, InfobullesOctetPourOctet)
{
    // Textes attendus, octet pour octet (UTF-8) ; le moins du VU est U+2212.
    const std::pair<juce::String (*)(), const char*> attendues[] = {
        { infobulleSeuil, "Threshold : le niveau \xc3\xa0 partir duquel la cellule optique commence \xc3\xa0 comprimer. Comme sur l'appareil, tourne-le vers la droite pour comprimer davantage." },
        { infobulleRatio, "Ratio : la force de la compression au-dessus du seuil (de 2:1, doux, \xc3\xa0 10:1, presque un limiteur)." },
        { infobulleAttaque, "Attack : la vitesse \xc3\xa0 laquelle il r\xc3\xa9" "agit (modes Manual et Fixed-Manual)." },
        { infobulleRelache, "Release : la vitesse \xc3\xa0 laquelle il rel\xc3\xa2" "che (modes Manual et Fixed-Manual)." },
        { infobulleGain, "Gain : le volume rendu par la lampe, de 0 \xc3\xa0 +30 dB. Pouss\xc3\xa9" "e, la lampe chauffe et colore le son." },
        { infobulleMix, "Mix : le son d'origine m\xc3\xaal\xc3\xa9 au son compress\xc3\xa9 (compression parall\xc3\xa8le). 100 % = tout compress\xc3\xa9." },
        { infobulleFiltre, "SC Filter : coupe le grave de ce que le compresseur \xc3\xa9" "coute, pour que le kick ou la basse ne fassent pas tout comprimer. Le son, lui, garde son grave." },
        { infobulleMode, "Fixed : les temps d'une vraie cellule optique (rel\xc3\xa2" "chement en deux temps, qui s'adapte \xc3\xa0 la musique). Manual : tes r\xc3\xa9glages Attack et Release. Fixed/Man. : les deux \xc3\xa0 la fois." },
        { infobulleVu, "Ce que montre le VU-m\xc3\xa8tre : compression = la r\xc3\xa9" "duction de gain, output = le niveau de sortie (0 VU = \xe2\x88\x92" "18 dBFS)." },
        { infobulleCompression, "La compression en marche (IN) ou coup\xc3\xa9" "e (OUT). Coup\xc3\xa9" "e, la lampe et le Gain restent : tu entends ce que fait la compression seule." },
        { infobulleExterne, "Le sidechain : INT = il \xc3\xa9" "coute son propre son ; EXT = l'entr\xc3\xa9" "e sidechain externe (une autre piste, branch\xc3\xa9" "e dans ton logiciel). Le petit voyant vert s'allume quand une entr\xc3\xa9" "e est branch\xc3\xa9" "e." },
        { infobulleAuto, "Auto : lance la lecture et clique. Il \xc3\xa9" "coute ta piste 6 secondes, puis r\xc3\xa8gle les boutons d'apr\xc3\xa8s le son. Clique encore pour revenir aux r\xc3\xa9glages d'avant." },
    };

    for (const auto& [infobulle, attendu] : attendues)
    {
        const auto texte = infobulle();
        // EXPECT_STREQ compares raw bytes, so a decomposed accent or a different dash fails even
        // if the text looks identical.
        EXPECT_STREQ (texte.toRawUTF8(), attendu);

        // Ni apostrophe typographique ni espace insécable glissée par un éditeur de texte.
        EXPECT_FALSE (texte.containsChar (0x2019)) << attendu;
        EXPECT_FALSE (texte.containsChar (0x00a0)) << attendu;
        // U+202F is the narrow no-break space that French typography puts before a colon, as in
        // "Threshold :". Here an ordinary space is required.
        EXPECT_FALSE (texte.containsChar (0x202f)) << attendu;
    }

    EXPECT_TRUE (infobulleVu().containsChar (0x2212));
    // The hyphen-minus check is separate from the U+2212 check, so both mistakes are reported on
    // their own.
    EXPECT_FALSE (infobulleVu().contains ("-18"));
}
