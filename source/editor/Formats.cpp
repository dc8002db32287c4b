/*
 * Turns parameter values into the text shown on hover, using a comma decimal and a space before
 * the unit. It also supplies the fixed tooltip texts. Every numeric formatter goes through
 * texteDecimal, or through entierArrondi where a whole number is wanted. Tooltip literals pass
 * through utf8 so that their accented letters survive.
 */
#include "editor/Formats.h"

#include <cmath>
#include <locale>
#include <sstream>

juce::String texteDecimal (double valeur, int decimales)
{
    // Même écriture que juce::String (double, n), mais sur la locale "C" quoi que l'hôte ait
    // installé comme locale globale : ni séparateur de milliers, ni virgule déjà posée.
    std::ostringstream flux;
    // The classic locale adds no thousands grouping, so the only "." in the output is the decimal
    // point that the next line replaces.
    flux.imbue (std::locale::classic());
    flux.setf (std::ios_base::fixed, std::ios_base::floatfield);
    flux.precision (decimales);
    flux << valeur;
    // For example, 12.34 with 1 decimal gives "12.3", which is returned as "12,3".
    return juce::String (flux.str()).replace (".", ",");
}

namespace
{
    juce::String entierArrondi (double valeur)
    {
        // llround rounds halves away from zero, so 12.5 becomes "13" and −0.5 becomes "-1".
        return juce::String ((juce::int64) std::llround (valeur));
    }

    juce::String utf8 (const char* texte)
    {
        // The literals are UTF-8 bytes. Reading them as UTF-8 keeps letters such as "à" and "é"
        // from being split into separate bytes.
        return juce::String (juce::CharPointer_UTF8 (texte));
    }
}

juce::String formatSeuil (double v)   { return texteDecimal (v, 1) + " dB"; }
juce::String formatRatio (double v)   { return texteDecimal (v, 1) + ":1"; }

// Le changement d'écriture se fait sur la valeur, pas sur le texte : 9,96 ms s'écrit "10,0 ms".
juce::String formatAttaque (double v) { return (v < 10.0 ? texteDecimal (v, 1) : entierArrondi (v)) + " ms"; }
// Values under 1 s keep two decimals: 0.35 becomes "0,35 s", and 1.2 becomes "1,2 s".
juce::String formatRelache (double v) { return texteDecimal (v, v < 1.0 ? 2 : 1) + " s"; }

// The "+" is always prepended, so a value of 0 shows as "+0,0 dB".
juce::String formatGain (double v)    { return "+" + texteDecimal (v, 1) + " dB"; }
// For example, 99.6 becomes "100 %".
juce::String formatMix (double v)     { return entierArrondi (v) + " %"; }

// 20 Hz est la butée basse du filtre, qui veut dire « coupé » ; la marge de 0,5 Hz absorbe l'arrondi.
juce::String formatFiltre (double v)  { return v <= 20.5 ? juce::String ("off") : entierArrondi (v) + " Hz"; }

juce::String infobulleSeuil()
{
    return utf8 ("Threshold : le niveau à partir duquel la cellule optique commence à comprimer. "
                 "Comme sur l'appareil, tourne-le vers la droite pour comprimer davantage.");
}

juce::String infobulleRatio()
{
    return utf8 ("Ratio : la force de la compression au-dessus du seuil (de 2:1, doux, à 10:1, presque un limiteur).");
}

juce::String infobulleAttaque()
{
    return utf8 ("Attack : la vitesse à laquelle il réagit (modes Manual et Fixed-Manual).");
}

juce::String infobulleRelache()
{
    return utf8 ("Release : la vitesse à laquelle il relâche (modes Manual et Fixed-Manual).");
}

juce::String infobulleGain()
{
    return utf8 ("Gain : le volume rendu par la lampe, de 0 à +30 dB. Poussée, la lampe chauffe et colore le son.");
}

juce::String infobulleMix()
{
    return utf8 ("Mix : le son d'origine mêlé au son compressé (compression parallèle). 100 % = tout compressé.");
}

juce::String infobulleFiltre()
{
    return utf8 ("SC Filter : coupe le grave de ce que le compresseur écoute, pour que le kick ou la basse "
                 "ne fassent pas tout comprimer. Le son, lui, garde son grave.");
}

// The three mode names match the choices described in the attack and release tooltips.
juce::String infobulleMode()
{
    return utf8 ("Fixed : les temps d'une vraie cellule optique (relâchement en deux temps, qui s'adapte à la musique). "
                 "Manual : tes réglages Attack et Release. Fixed/Man. : les deux à la fois.");
}

juce::String infobulleVu()
{
    // Le signe moins est U+2212, pas le trait d'union.
    return utf8 ("Ce que montre le VU-mètre : compression = la réduction de gain, output = le niveau de sortie "
                 "(0 VU = \xe2\x88\x92" "18 dBFS).");
}

juce::String infobulleCompression()
{
    return utf8 ("La compression en marche (IN) ou coupée (OUT). Coupée, la lampe et le Gain restent : "
                 "tu entends ce que fait la compression seule.");
}

juce::String infobulleExterne()
{
    return utf8 ("Le sidechain : INT = il écoute son propre son ; EXT = l'entrée sidechain externe "
                 "(une autre piste, branchée dans ton logiciel). Le petit voyant vert s'allume quand une entrée est branchée.");
}

juce::String infobulleAuto()
{
    return utf8 ("Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons "
                 "d'après le son. Clique encore pour revenir aux réglages d'avant.");
}
