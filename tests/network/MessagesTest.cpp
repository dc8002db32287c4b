/*
 * Checks the message text layer: numbers and strings turned into JSON text, objects built from
 * name/value lists, the six message types written to UTF-8 blocks and read back, refusal of
 * unreadable or too deeply nested blocks, and the entries made from the processor's eleven
 * parameters. Every test compares exact text, so spacing, key order and number form are all pinned
 * down. A change to any writer shows up as a string mismatch, not as a parse failure somewhere
 * else.
 */
#include "network/Messages.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brevald::reseau;

namespace
{
    // Reads exactly getSize bytes as UTF-8, so a block with no terminating zero is still read
    // correctly.
    juce::String texteDuBloc (const juce::MemoryBlock& bloc)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (bloc.getData()), (int) bloc.getSize());
    }

    // Wraps the list in a juce::Array so the var holds an array; an empty list gives an empty
    // array, written "[]", not a void var.
    juce::var tableau (std::initializer_list<juce::var> elements)
    {
        return juce::Array<juce::var> (elements);
    }
}

TEST (TexteJson, NombresSelonLaFormeDuReseau)
{
    const double inf = std::numeric_limits<double>::infinity();

    // The expected texts show the rules. Integral values keep a ".0". Small magnitudes such as
    // 2.5e-7, and large ones from 1.0e6 up, switch to exponent form with no plus sign or padded
    // exponent, and an integral mantissa there keeps its ".0" (1.0e6, 1.0e-5). 999999.9375 stays
    // plain. Infinities and NaN become null. Float inputs are widened first, so 0.3f is checked as
    // the double it becomes, not as 0.3.
    const struct { double valeur; const char* attendu; } cas[] = {
        { 0.0,                       "0.0" },
        { 4.0,                       "4.0" },
        { -40.0,                     "-40.0" },
        { 100.0,                     "100.0" },
        { 6.0,                       "6.0" },
        { 0.25,                      "0.25" },
        { 0.5,                       "0.5" },
        { (double) 0.3f,             "0.300000011920929" },
        { (double) 0.1f,             "0.100000001490116" },
        { (double) -12.7f,           "-12.699999809265137" },
        { 2.5e-7,                    "2.5e-7" },
        { 1.0e-5,                    "1.0e-5" },
        { -3.0e-6,                   "-3.0e-6" },
        { 1.5e-10,                   "1.5e-10" },
        { 1.0e6,                     "1.0e6" },
        { 1234567.0,                 "1.234567e6" },
        { 1.0e300,                   "1.0e300" },
        { 999999.9375,               "999999.9375" },
        { inf,                       "null" },
        { -inf,                      "null" },
        { std::nan (""),             "null" },
    };

    // The streamed value names the failing case in the test output.
    for (const auto& c : cas)
        EXPECT_EQ (texteNombreJson (c.valeur), c.attendu) << c.valeur;
}

TEST (TexteJson, ChainesEchappeesEnUtf8Brut)
{
    const struct { juce::String texte; const char* attendu; } cas[] = {
        { "Voix lead",                                   "\"Voix lead\"" },
        { "a\"b\\c",                                     "\"a\\\"b\\\\c\"" },
        { "\b\t\n\f\r",                                  "\"\\b\\t\\n\\f\\r\"" },
        { juce::String::charToString (1) + "x" + juce::String::charToString (0x1f), "\"\\u0001x\\u001f\"" },
        { juce::String::fromUTF8 ("Guitare acoustique — é ü 日本"), "\"Guitare acoustique — é ü 日本\"" },
        { "/<>'",                                        "\"/<>'\"" },
    };

    for (const auto& c : cas)
        EXPECT_EQ (texteJson (c.texte), juce::String::fromUTF8 (c.attendu)) << c.texte;
}

TEST (TexteJson, ValeursDiverses)
{
    // Empty containers print with no inner space, while filled ones separate items with ", " and
    // names from values with ": ", as the nested cases below show.
    EXPECT_EQ (texteJson (creerObjet ({})), "{}");
    EXPECT_EQ (texteJson (tableau ({})), "[]");
    EXPECT_EQ (texteJson (juce::var()), "null");
    EXPECT_EQ (texteJson (juce::var (true)), "true");
    EXPECT_EQ (texteJson (juce::var (2147483647)), "2147483647");
    // A 64-bit integer beyond the int range is written as an integer, with no ".0" and no
    // exponent, unlike values that take the double path.
    EXPECT_EQ (texteJson (juce::var ((juce::int64) -5000000000)), "-5000000000");
    EXPECT_EQ (texteJson (tableau ({ 1, "deux", 3.5, juce::var(), tableau ({}) })),
               "[1, \"deux\", 3.5, null, []]");
    EXPECT_EQ (texteJson (creerObjet ({ { "a", creerObjet ({ { "b", tableau ({ creerObjet ({}) }) } }) } })),
               "{\"a\": {\"b\": [{}]}}");
}

TEST (CreerObjet, OrdreDeLaListeEtNomRepete)
{
    // Un nom répété garde sa première place et prend la dernière valeur.
    EXPECT_EQ (texteJson (creerObjet ({ { "type", "x" }, { "b", 2 }, { "type", "y" }, { "a", 1 } })),
               "{\"type\": \"y\", \"b\": 2, \"a\": 1}");
    // A null name and an empty name end up as one "" key, which then follows the repeat rule and
    // keeps the later value 2.
    EXPECT_EQ (texteJson (creerObjet ({ { nullptr, 1 }, { "", 2 } })), "{\"\": 2}");

    // L'objet rendu ne partage rien avec la liste.
    juce::var liste = tableau ({ 1 });
    const auto message = creerObjet ({ { "l", liste } });
    liste = juce::var();
    EXPECT_EQ (texteJson (message), "{\"l\": [1]}");
}

TEST (Messages, TextesDesSixTypes)
{
    const auto accents = juce::String::fromUTF8 ("Chœur \"lead\"\tà droite");
    const auto parametre = creerObjet ({ { "id", "seuil" }, { "nom", "Threshold" }, { "valeur", 0.5 },
                                         { "brut", -20.0 }, { "texte", "-20.0 dB" }, { "pas", 2147483647 } });

    // regler appears twice, once through creerReglerBrut and once through creerReglerValeur, so
    // the six types give seven cases. Both helpers take a float, which is why 0.3f prints with its
    // widened digits.
    const struct { juce::var message; const char* attendu; } cas[] = {
        { creerObjet ({ { "type", "bonjour" }, { "id", "0123456789abcdef0123456789abcdef" }, { "plugin", "Tolva" },
                        { "role", "plugin" }, { "version", "1.0.1" }, { "piste", "" }, { "logiciel", "Unknown" },
                        { "parametres", tableau ({}) } }),
          "{\"type\": \"bonjour\", \"id\": \"0123456789abcdef0123456789abcdef\", \"plugin\": \"Tolva\", "
          "\"role\": \"plugin\", \"version\": \"1.0.1\", \"piste\": \"\", \"logiciel\": \"Unknown\", \"parametres\": []}" },
        { creerObjet ({ { "type", "parametres" }, { "parametres", tableau ({ parametre }) } }),
          "{\"type\": \"parametres\", \"parametres\": [{\"id\": \"seuil\", \"nom\": \"Threshold\", \"valeur\": 0.5, "
          "\"brut\": -20.0, \"texte\": \"-20.0 dB\", \"pas\": 2147483647}]}" },
        { creerObjet ({ { "type", "piste" }, { "piste", accents } }),
          "{\"type\": \"piste\", \"piste\": \"Chœur \\\"lead\\\"\\tà droite\"}" },
        { creerObjet ({ { "type", "mesures" }, { "reduction", (double) 0.0f }, { "reductionCrete", (double) 6.0f } }),
          "{\"type\": \"mesures\", \"reduction\": 0.0, \"reductionCrete\": 6.0}" },
        { creerObjet ({ { "type", "bienvenue" } }), "{\"type\": \"bienvenue\"}" },
        { creerReglerBrut ("seuil", -30.0f), "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30.0}" },
        { creerReglerValeur ("mix", 0.3f), "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.300000011920929}" },
    };

    for (const auto& c : cas)
    {
        const auto bloc = jsonVersBloc (c.message);
        const auto attendu = juce::String::fromUTF8 (c.attendu);

        // Exactement les octets UTF-8 du texte, sans terminateur.
        EXPECT_EQ (bloc.getSize(), attendu.getNumBytesAsUTF8());
        EXPECT_EQ (texteDuBloc (bloc), attendu);
        // Reading the block back and writing it again must give the same text, which checks that
        // parsing keeps key order and number values.
        EXPECT_EQ (texteJson (blocVersJson (bloc)), attendu);
    }
}

TEST (BlocVersJson, TextesIllisiblesOuTronques)
{
    const auto lire = [] (const char* texte)
    {
        return blocVersJson (juce::MemoryBlock (texte, std::strlen (texte)));
    };

    // A default-constructed empty block also gives a void var. Only an object or an array is
    // accepted at the top level, so a bare number or string is void too, as is text that is cut
    // off or missing a colon.
    EXPECT_TRUE (blocVersJson ({}).isVoid());
    EXPECT_TRUE (lire ("pas du json").isVoid());
    EXPECT_TRUE (lire ("42").isVoid());
    EXPECT_TRUE (lire ("\"bonjour\"").isVoid());
    EXPECT_TRUE (lire ("{\"type\": \"pis").isVoid());
    EXPECT_TRUE (lire ("{\"type\" \"piste\"}").isVoid());
    // Reading stops after the first complete value, so the trailing words and the unmatched brace
    // are never looked at.
    EXPECT_EQ (lire ("{\"type\": \"piste\", \"piste\": \"A\"} suite ignorée {")["piste"].toString(), "A");
    EXPECT_TRUE (lire ("[1, 2]").isArray());

    // Pas de l'UTF-8 (séquence coupée, octet de suite seul) : illisible, sans lire au-delà du bloc.
    EXPECT_TRUE (lire ("{\"type\": \"piste\", \"piste\": \"\xF0").isVoid());
    EXPECT_TRUE (lire ("{\"type\": \"piste\", \"piste\": \"a\x80\"}").isVoid());
    EXPECT_TRUE (lire ("[\"\xE2\x82").isVoid());
    EXPECT_TRUE (lire ("[\"\xC0\xBE\"]").isVoid());
    EXPECT_TRUE (lire ("[\"\xF4\x90\x80\x80\"]").isVoid());
    EXPECT_TRUE (lire ("[\"\xED\xA0\x80\"]").isVoid());
    // A well-formed multibyte sequence still parses, so the refusals above come from malformed
    // bytes, not from non-ASCII input.
    EXPECT_TRUE (lire ("[\"\xF0\x9F\x8E\xB8\"]").isArray());
    EXPECT_EQ (lire ("{\"piste\": \"Pi\xC3\xA8" "ce\"}")["piste"].toString(), juce::String (juce::CharPointer_UTF8 ("Pi\xC3\xA8" "ce")));

    // Un message illisible n'a pas de type : aucun destinataire ne le reconnaît.
    EXPECT_EQ (lire ("{{{")["type"].toString(), "");
}

// Une charge utile d'un pair fautif peut imbriquer autant qu'une trame le permet : elle est refusée
// sans épuiser la pile ; nos messages et le texte qui suit la première valeur restent lus.
TEST (BlocVersJson, ImbricationProfonde)
{
    const auto lire = [] (const std::string& texte)
    {
        return blocVersJson (juce::MemoryBlock (texte.data(), texte.size()));
    };

    // A frame-sized run of opening brackets, and a deep run inside an object, are both turned into
    // a void result rather than descended into.
    EXPECT_TRUE (lire (std::string ((size_t) tailleMaxTrame, '[')).isVoid());
    EXPECT_TRUE (lire ("{\"a\": " + std::string (500000, '{')).isVoid());

    const auto imbrique = [] (int n) { return std::string ((size_t) n, '[') + std::string ((size_t) n, ']'); };
    // Depth 64 is the deepest accepted; one more level makes the whole value void.
    EXPECT_TRUE (lire (imbrique (64)).isArray());
    EXPECT_TRUE (lire (imbrique (65)).isVoid());

    // Crochets dans les chaînes, échappements, et suite après la première valeur : rien ne compte.
    const auto chaine = "{\"piste\": \"" + std::string (200, '[') + "\\\" [\", \"type\": \"piste\"} "
                      + std::string (200000, '[');
    // Brackets inside the string value and the escaped quote do not count as nesting. The 200000
    // brackets after the closing brace lie past the first value, so the message still parses.
    const auto m = lire (chaine);
    EXPECT_EQ (m["type"].toString(), "piste");
    // The escape is undone in the result, giving the 200 brackets, a quote, a space and one more
    // bracket.
    EXPECT_EQ (m["piste"].toString(), juce::String (std::string (200, '[')) + "\" [");
}

TEST (ElementParametre, LesOnzeParametresDuProcesseur)
{
    // The processor's own parameter layout is used, so this test fails if a parameter is added,
    // removed or reordered, or if its default or text changes.
    TolvaProcessor processeur;

    juce::StringArray textes;
    // Only parameters that are RangedAudioParameter become entries; any other kind is skipped.
    for (auto* p : processeur.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
            textes.add (texteJson (creerElementParametre (*r)));

    // pas is 2147483647 for the continuous parameters and the step count for the discrete ones: 3
    // for mode, 2 for the switches. The two placeholders are filled in below because attack and
    // release use a skewed range whose normalised value is not a round number.
    const char* attendus[] = {
        "{\"id\": \"seuil\", \"nom\": \"Threshold\", \"valeur\": 0.5, \"brut\": -20.0, \"texte\": \"-20.0 dB\", \"pas\": 2147483647}",
        "{\"id\": \"ratio\", \"nom\": \"Ratio\", \"valeur\": 0.5, \"brut\": 4.0, \"texte\": \"4.0:1\", \"pas\": 2147483647}",
        "{\"id\": \"attaque\", \"nom\": \"Attack\", \"valeur\": VALEUR_ATTAQUE, \"brut\": 10.0, \"texte\": \"10.0 ms\", \"pas\": 2147483647}",
        "{\"id\": \"relache\", \"nom\": \"Release\", \"valeur\": VALEUR_RELACHE, \"brut\": 0.5, \"texte\": \"0.50 s\", \"pas\": 2147483647}",
        "{\"id\": \"gain\", \"nom\": \"Gain\", \"valeur\": 0.0, \"brut\": 0.0, \"texte\": \"0.0 dB\", \"pas\": 2147483647}",
        "{\"id\": \"mode\", \"nom\": \"Mode\", \"valeur\": 0.5, \"brut\": 1.0, \"texte\": \"Manual\", \"pas\": 3}",
        "{\"id\": \"compression\", \"nom\": \"Comp\", \"valeur\": 1.0, \"brut\": 1.0, \"texte\": \"On\", \"pas\": 2}",
        "{\"id\": \"mix\", \"nom\": \"Mix\", \"valeur\": 1.0, \"brut\": 100.0, \"texte\": \"100 %\", \"pas\": 2147483647}",
        "{\"id\": \"filtre\", \"nom\": \"SC Filter\", \"valeur\": 0.0, \"brut\": 20.0, \"texte\": \"Off\", \"pas\": 2147483647}",
        "{\"id\": \"externe\", \"nom\": \"SC Ext\", \"valeur\": 0.0, \"brut\": 0.0, \"texte\": \"Off\", \"pas\": 2}",
        "{\"id\": \"vu\", \"nom\": \"VU\", \"valeur\": 0.0, \"brut\": 0.0, \"texte\": \"GR\", \"pas\": 2}",
    };

    // Valeurs normalisées des courbes non linéaires, calculées en simple précision comme la plage.
    const auto attaque = std::pow ((10.0f - 0.5f) / 299.5f, 0.21263699f);
    // Each follows pow((raw - min) / (max - min), skew). For attack, raw 10 in 0.5..300 gives 9.5
    // / 299.5 raised to the skew; for release, raw 0.5 in 0.05..10 gives 0.45 / 9.95.
    const auto relache = std::pow ((0.5f - 0.05f) / 9.95f, 0.25405312f);

    // Checked before the loop, so indexing textes cannot run past its end if fewer entries were
    // made.
    ASSERT_EQ (textes.size(), 11);
    for (int i = 0; i < 11; ++i)
    {
        // Both placeholders go through texteNombreJson after widening to double, matching how the
        // expected float values are written elsewhere in this file.
        const auto attendu = juce::String (attendus[i])
                                 .replace ("VALEUR_ATTAQUE", texteNombreJson ((double) attaque))
                                 .replace ("VALEUR_RELACHE", texteNombreJson ((double) relache));
        EXPECT_EQ (textes[i], attendu);
    }
}

TEST (ElementParametre, UniteAjouteeUneSeuleFois)
{
    // Un texte qui porte déjà son unité ne la reçoit pas deux fois.
    juce::AudioParameterFloat avecUnite (juce::ParameterID { "f", 1 }, "Freq", { 20.0f, 300.0f, 1.0f }, 80.0f,
                                         juce::AudioParameterFloatAttributes().withLabel ("Hz")
                                             .withStringFromValueFunction ([] (float v, int) { return juce::String ((int) v) + " Hz"; }));
    // The label is Hz and the text function already ends in " Hz", so the entry keeps "80 Hz"
    // rather than adding the label a second time.
    EXPECT_EQ (creerElementParametre (avecUnite)["texte"].toString(), "80 Hz");

    juce::AudioParameterFloat nomLong (juce::ParameterID { "n", 1 }, juce::String::repeatedString ("x", 50), { 0.0f, 1.0f }, 0.3f);
    // A 50-character name comes out cut to 40 characters.
    EXPECT_EQ (creerElementParametre (nomLong)["nom"].toString().length(), 40);
    // The default 0.3f on a 0..1 range gives a normalised value that prints with the widened
    // digits of 0.3f.
    EXPECT_EQ (texteNombreJson (creerElementParametre (nomLong)["valeur"]), "0.300000011920929");
}
