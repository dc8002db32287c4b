/*
 * Tests how the processor saves and restores its parameters. getStateInformation writes a 4-byte
 * magic number, a 4-byte little-endian text length, single-line UTF-8 XML with a TOLVA root and
 * one PARAM child per parameter, then a zero byte. setStateInformation and restaurerEtat read that
 * format; a refused block leaves every parameter as it was, and restaurerEtat reports whether it
 * accepted. Helpers build blocks by hand around chosen text or bytes, read values in plain units
 * and compare whole parameter lists across instances. The tests check that unreadable, infinite or
 * missing values end as defaults or range bounds and are never saved as non-numbers.
 */
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Returns plain-unit values of every ranged parameter, in getParameters order. Tests compare
    // these vectors element by element, so indexes must line up with the expected lists and the id
    // list further down.
    std::vector<float> valeursBrutes (TolvaProcessor& p)
    {
        std::vector<float> v;
        for (auto* param : p.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
                v.push_back (r->convertFrom0to1 (r->getValue()));
        return v;
    }

    // Converts the plain value to the normalized 0..1 range, then sets it the way a host would.
    // The id must exist.
    void regler (TolvaProcessor& p, const char* id, float brut)
    {
        auto* param = p.etat.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (brut));
    }

    // The magic number and the declared length are both free, independent of the text's real size,
    // so header mismatches can be built; zeroFinal adds the trailing byte the real format ends
    // with.
    juce::MemoryBlock blocAvecEntete (uint32_t magique, int32_t longueur, const juce::String& texte, bool zeroFinal)
    {
        juce::MemoryOutputStream sortie;
        sortie.writeInt ((int) magique);
        sortie.writeInt (longueur);
        sortie.write (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
        if (zeroFinal)
            sortie.writeByte (0);
        return sortie.getMemoryBlock();
    }

    // En-tête juste autour d'octets quelconques, zéro final compris.
    juce::MemoryBlock blocOctets (const std::string& octets)
    {
        juce::MemoryOutputStream sortie;
        sortie.writeInt (0x21324356);
        // The length is the real byte count, so only the content varies: 10 bytes of content give
        // a 19-byte block, with 8 header bytes, 10 content bytes and 1 zero.
        sortie.writeInt ((int) octets.size());
        sortie.write (octets.data(), octets.size());
        sortie.writeByte (0);
        return sortie.getMemoryBlock();
    }

    // Un état complet, écrit à la main, qui diffère des valeurs par défaut sur chaque paramètre.
    const char* const xmlComplet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TOLVA>"
        "<PARAM id=\"seuil\" value=\"-31.5\"/><PARAM id=\"ratio\" value=\"6.2\"/>"
        "<PARAM id=\"attaque\" value=\"42.0\"/><PARAM id=\"relache\" value=\"1.25\"/>"
        "<PARAM id=\"gain\" value=\"7.5\"/><PARAM id=\"mode\" value=\"2.0\"/>"
        "<PARAM id=\"compression\" value=\"0.0\"/><PARAM id=\"mix\" value=\"63.0\"/>"
        "<PARAM id=\"filtre\" value=\"120.0\"/><PARAM id=\"externe\" value=\"1.0\"/>"
        "<PARAM value=\"1.0\" id=\"vu\"/></TOLVA>";

    // L'état complet, la valeur du paramètre `id` remplacée par le texte `valeur`.
    juce::MemoryBlock etatAvecValeur (const juce::String& id, const char* valeur)
    {
        // Every child whose id matches gets the new value text, and the tree is serialized again
        // on one line before blocOctets wraps it.
        auto xml = juce::parseXML (xmlComplet);
        for (auto* param : xml->getChildIterator())
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", valeur);
        return blocOctets (xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
    }

    // Le XML d'un bloc sauvé.
    std::unique_ptr<juce::XmlElement> xmlDuBloc (const juce::MemoryBlock& bloc)
    {
        // Skips the 8 header bytes and drops the final zero: a 100-byte block gives the 91 bytes
        // from offset 8.
        return juce::parseXML (juce::String::fromUTF8 ((const char*) bloc.getData() + 8, (int) bloc.getSize() - 9));
    }

    float brut (TolvaProcessor& p, const char* id)
    {
        auto* param = p.etat.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }
}

TEST (Etat, BlocOctetParOctet)
{
    TolvaProcessor p;
    juce::MemoryBlock bloc;
    bloc.append ("reste", 5);
    // The block already holds five unrelated bytes; the checks at offset 0 show that saving
    // replaces the contents rather than appending.
    p.getStateInformation (bloc);

    ASSERT_GT (bloc.getSize(), 9u);
    const auto* octets = static_cast<const uint8_t*> (bloc.getData());
    // The magic number is written least significant byte first.
    EXPECT_EQ (octets[0], 0x56);
    EXPECT_EQ (octets[1], 0x43);
    EXPECT_EQ (octets[2], 0x32);
    EXPECT_EQ (octets[3], 0x21);
    // The declared length counts only the text: total size minus the 8 header bytes and the
    // trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (octets + 4), (uint32_t) bloc.getSize() - 9);
    EXPECT_EQ (octets[bloc.getSize() - 1], 0);

    const auto texte = juce::String::fromUTF8 ((const char*) octets + 8, (int) bloc.getSize() - 9);
    EXPECT_TRUE (texte.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TOLVA>")) << texte;
    EXPECT_FALSE (texte.containsAnyOf ("\r\n"));
    EXPECT_FALSE (texte.containsChar (0));

    auto xml = juce::parseXML (texte);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    // There is one child per parameter, eleven in all, and the root carries no attributes.
    EXPECT_EQ (xml->getNumChildElements(), 11);
    juce::StringArray ids;
    for (auto* enfant : xml->getChildIterator())
    {
        EXPECT_EQ (enfant->getTagName(), "PARAM");
        EXPECT_TRUE (enfant->hasAttribute ("value"));
        ids.add (enfant->getStringAttribute ("id"));
    }
    for (auto id : { "seuil", "ratio", "attaque", "relache", "gain", "mode", "compression", "mix", "filtre", "externe", "vu" })
        EXPECT_TRUE (ids.contains (id)) << id;
}

TEST (Etat, AllerRetourExactEntreDeuxInstances)
{
    TolvaProcessor source;
    // Every value is moved away from its default so the round trip carries real information.
    regler (source, "seuil", -33.3f);
    regler (source, "ratio", 7.3f);
    regler (source, "attaque", 0.6f);
    regler (source, "relache", 9.87f);
    regler (source, "gain", 29.9f);
    regler (source, "mode", 0.0f);
    regler (source, "compression", 0.0f);
    regler (source, "mix", 1.0f);
    regler (source, "filtre", 299.0f);
    regler (source, "externe", 1.0f);
    regler (source, "vu", 1.0f);

    juce::MemoryBlock bloc;
    source.getStateInformation (bloc);

    TolvaProcessor cible;
    cible.setStateInformation (bloc.getData(), (int) bloc.getSize());
    EXPECT_EQ (valeursBrutes (cible), valeursBrutes (source));
    TolvaProcessor neuf;
    // Without this check, the round trip could pass only because nothing differed from a fresh
    // instance.
    EXPECT_NE (valeursBrutes (cible), valeursBrutes (neuf));
}

TEST (Etat, BlocsAcceptes)
{
    const juce::String texte (xmlComplet);
    const int n = (int) texte.getNumBytesAsUTF8();
    // Acceptance needs neither the trailing zero nor an upper-case root, nor a declared length
    // that fits the text. The last case writes the vu id with hex and decimal character
    // references, which makes the text 10 bytes longer, yet it declares 14 more.
    const std::pair<const char*, juce::MemoryBlock> cas[] = {
        { "normal", blocAvecEntete (0x21324356, n, texte, true) },
        { "sans zero final", blocAvecEntete (0x21324356, n, texte, false) },
        { "longueur trop grande", blocAvecEntete (0x21324356, n + 1000, texte, true) },
        { "racine en minuscules", blocAvecEntete (0x21324356, n, texte.replace ("TOLVA", "tolva"), true) },
        { "references completes", blocAvecEntete (0x21324356, n + 14, texte.replace ("\"vu\"", "\"&#x76;&#117;\""), true) },
    };

    for (const auto& [nom, bloc] : cas)
    {
        TolvaProcessor p;
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
        // Expected plain values are in parameter order, the same as the attributes in xmlComplet;
        // EXPECT_NEAR absorbs the float rounding of decimals such as 6.2.
        const std::vector<float> attendu { -31.5f, 6.2f, 42.0f, 1.25f, 7.5f, 2.0f, 0.0f, 63.0f, 120.0f, 1.0f, 1.0f };
        const auto lu = valeursBrutes (p);
        ASSERT_EQ (lu.size(), attendu.size());
        for (size_t i = 0; i < lu.size(); ++i)
            EXPECT_NEAR (lu[i], attendu[i], 1e-5f) << nom << " #" << i;

        // Le client VST3 ne dit l'état pris à l'hôte que sur cette réponse.
        TolvaProcessor q;
        // The result must also match what setStateInformation gave for the same block.
        EXPECT_TRUE (q.restaurerEtat (bloc.getData(), (int) bloc.getSize())) << nom;
        EXPECT_EQ (valeursBrutes (q), lu) << nom;
    }
}

TEST (Etat, BlocsRefusesNeTouchentRien)
{
    const juce::String texte (xmlComplet);
    const int n = (int) texte.getNumBytesAsUTF8();
    const auto bon = blocAvecEntete (0x21324356, n, texte, true);

    // Together with the accepted cases, these show a declared length of zero, a negative one, or
    // one short of the text is refused. At n / 2 the text is cut there, which leaves broken XML,
    // while a length past the real data was read as far as the data goes.
    const std::pair<const char*, juce::MemoryBlock> cas[] = {
        { "vide", juce::MemoryBlock() },
        { "huit octets", juce::MemoryBlock (bon.getData(), 8) },
        { "autre nombre magique", blocAvecEntete (0x21324357, n, texte, true) },
        { "longueur nulle", blocAvecEntete (0x21324356, 0, texte, true) },
        { "longueur negative", blocAvecEntete (0x21324356, -5, texte, true) },
        { "autre racine", blocAvecEntete (0x21324356, n, texte.replace ("TOLVA", "TOLVB"), true) },
        { "pas du XML", blocAvecEntete (0x21324356, 12, "ceci n'est pas", true) },
        { "XML tronque", blocAvecEntete (0x21324356, n / 2, texte, true) },
        // Séquences UTF-8 coupées : le lecteur XML de JUCE les suivrait au-delà du bloc.
        { "UTF-8 coupe dans l'entete", blocOctets ("<?\xF0") },
        { "UTF-8 coupe apres la racine", blocOctets (std::string (xmlComplet) + "\xE2\x82") },
        { "forme trop longue", blocOctets (std::string (xmlComplet).insert (60, "\xC0\xBE")) },
        { "moitie de paire", blocOctets (std::string (xmlComplet).insert (60, "\xED\xA0\x80")) },
        { "octet de suite seul", blocOctets (std::string (xmlComplet).insert (60, "\x80")) },
        // Une DTD : ses entités, développées sans limite par JUCE, peuvent bloquer l'hôte.
        { "DTD", blocOctets ("<?xml version=\"1.0\"?> <!DOCTYPE TOLVA>"
                             "<TOLVA><PARAM id=\"seuil\" value=\"-31.5\"/></TOLVA>") },
        // Une instruction après la déclaration : suivie de texte, le lecteur de JUCE ne s'en sort plus.
        { "instruction dans la racine", blocOctets ("<?xml version=\"1.0\"?> <TOLVA><?pi?>"
                                                    "<PARAM id=\"seuil\" value=\"-31.5\"/></TOLVA>") },
        // « &#x » en fin de texte : le lecteur de JUCE sautait le zéro final.
        { "reference incomplete", blocOctets ("<?xml version=\"1.0\"?> <TOLVA><PARAM id=\"seuil\" value=\"-31.5\"/>&#x") },
        { "reference sans point-virgule", blocOctets (std::string (xmlComplet).insert (60, "&#60")) },
        { "entite de DTD", blocOctets ("<?xml version=\"1.0\"?> <!DOCTYPE TOLVA [<!ENTITY p "
                                       "\"<PARAM id='seuil' value='-31.5'/>\">]><TOLVA>&p;</TOLVA>") },
    };

    for (const auto& [nom, bloc] : cas)
    {
        TolvaProcessor p;
        // Two values are moved off their defaults, so a refused block that reset the instance
        // would show up.
        regler (p, "seuil", -7.0f);
        regler (p, "mode", 0.0f);
        const auto avant = valeursBrutes (p);
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
        EXPECT_EQ (valeursBrutes (p), avant) << nom;
        // restaurerEtat must report the refusal too, and this second attempt must still change
        // nothing.
        EXPECT_FALSE (p.restaurerEtat (bloc.getData(), (int) bloc.getSize())) << nom;
        EXPECT_EQ (valeursBrutes (p), avant) << nom;
    }
}

TEST (Etat, ValeurQuiSeLitNaNDonneLeDefaut)
{
    // Chaque paramètre à son tour : lui prend son défaut (pas sa valeur d'avant), les autres leur
    // valeur enregistrée, et la sauvegarde suivante n'écrit que des nombres.
    TolvaProcessor neuf, complet;
    const auto bonBloc = blocOctets (xmlComplet);
    complet.setStateInformation (bonBloc.getData(), (int) bonBloc.getSize());
    const auto defauts = valeursBrutes (neuf);
    const auto enregistres = valeursBrutes (complet);
    const auto ids = juce::StringArray ({ "seuil", "ratio", "attaque", "relache", "gain", "mode",
                                          "compression", "mix", "filtre", "externe", "vu" });

    for (int k = 0; k < ids.size(); ++k)
        for (const char* valeur : { "nan", "NaN", " -nan" })
        {
            const auto bloc = etatAvecValeur (ids[k], valeur);

            TolvaProcessor p;
            // Loading the full state first gives the parameter a non-default value, so the check
            // proves that NaN yields the default and not the previous value.
            p.setStateInformation (bonBloc.getData(), (int) bonBloc.getSize());
            p.setStateInformation (bloc.getData(), (int) bloc.getSize());

            auto attendus = enregistres;
            // Index k of ids must match index k of valeursBrutes, which relies on the parameter
            // order.
            attendus[(size_t) k] = defauts[(size_t) k];
            EXPECT_EQ (valeursBrutes (p), attendus) << ids[k] << " = « " << valeur << " »";

            juce::MemoryBlock sauve;
            p.getStateInformation (sauve);
            // No spelling of NaN reaches the saved text.
            EXPECT_FALSE (sauve.toString().containsIgnoreCase ("nan")) << ids[k];
        }

    // Le framework applique aussi l'« id » d'un enfant d'une autre balise.
    TolvaProcessor p;
    p.setStateInformation (bonBloc.getData(), (int) bonBloc.getSize());
    const auto etranger = blocOctets ("<?xml version=\"1.0\"?> <TOLVA><ARAM id=\"attaque\" value=\"NaN\"/>"
                                      "<X id=\"seuil\" value=\"inf\"/></TOLVA>");
    p.setStateInformation (etranger.getData(), (int) etranger.getSize());
    // NaN on a foreign tag still gives attaque its default of 10, and inf clamps seuil to the top
    // of its range, 0.
    EXPECT_EQ (brut (p, "attaque"), 10.0f);
    EXPECT_EQ (brut (p, "seuil"), 0.0f);
    juce::MemoryBlock sauve;
    p.getStateInformation (sauve);
    EXPECT_FALSE (sauve.toString().containsIgnoreCase ("nan")) << sauve.toString();
    EXPECT_FALSE (sauve.toString().containsIgnoreCase ("inf")) << sauve.toString();

    // Un attribut répété (le fuzzer de l'état) : le framework lit le premier, et la sauvegarde aussi.
    TolvaProcessor q;
    const auto doublons = blocOctets ("<?xml version=\"1.0\"?> <TOLVA><PARAM id=\"attaque\" value=\"nAn\" value=\"nAn\"/>"
                                      "<PARAM id=\"seuil\" value=\"-12.0\" value=\"-30.0\"/></TOLVA>");
    q.setStateInformation (doublons.getData(), (int) doublons.getSize());
    EXPECT_EQ (brut (q, "attaque"), 10.0f);
    // The first attribute wins: seuil reads -12, not -30.
    EXPECT_EQ (brut (q, "seuil"), -12.0f);
    q.getStateInformation (sauve);
    TolvaProcessor relu;
    relu.setStateInformation (sauve.getData(), (int) sauve.getSize());
    // Reloading the save shows the save wrote -12 as well.
    EXPECT_EQ (brut (relu, "seuil"), -12.0f) << sauve.toString();
}

TEST (Etat, InfinisBornesEtRienDeNonFiniNeSeSauve)
{
    struct Cas { const char* id; const char* valeur; float attendu; };
    // Infinite or overflowing text clamps to the range bound on its side: seuil spans -40 to 0,
    // gain tops out at 30, mode at 2, and mix bottoms out at 0.
    const Cas cas[] = { { "seuil", "inf", 0.0f }, { "seuil", "-inf", -40.0f }, { "gain", "1e999", 30.0f },
                        { "mode", "inf", 2.0f }, { "mix", "-1e999", 0.0f } };

    for (const auto& c : cas)
    {
        const auto bloc = etatAvecValeur (c.id, c.valeur);
        TolvaProcessor p;
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
        EXPECT_EQ (brut (p, c.id), c.attendu) << c.id << " = " << c.valeur;
    }

    // Un hôte qui pose une valeur normalisée NaN : la sauvegarde écrit le défaut, un nombre.
    TolvaProcessor p;
    regler (p, "seuil", -7.0f);
    // A normalized NaN is set directly, bypassing the plain-to-normalized conversion that regler
    // does.
    p.etat.getParameter ("seuil")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    juce::MemoryBlock sauve;
    p.getStateInformation (sauve);
    const auto xml = xmlDuBloc (sauve);
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value")) && ! param->getStringAttribute ("value").containsIgnoreCase ("nan"))
            << param->getStringAttribute ("id") << " = " << param->getStringAttribute ("value");
    TolvaProcessor relu;
    relu.setStateInformation (sauve.getData(), (int) sauve.getSize());
    // The save wrote seuil's default of -20, not the -7 set before the NaN.
    EXPECT_EQ (brut (relu, "seuil"), -20.0f);
}

TEST (Etat, ChaqueParametreSeSauveAvecSaValeurApresUnEtatIncomplet)
{
    // Le framework n'écrit la valeur d'un enfant que si le paramètre a bougé : restauré dans une
    // instance neuve, un seuil sans valeur lisible restait à son défaut et se sauvait sans « value ».
    const std::pair<const char*, const char*> cas[] = {
        { "valeur NaN", "<PARAM id=\"seuil\" value=\"nan\"/>" },
        { "sans valeur", "<PARAM id=\"seuil\"/>" },
        { "sans enfant", "" },
    };

    for (const auto& [nom, enfant] : cas)
    {
        // The seuil child is replaced by one with an unreadable value, one with no value, or
        // nothing at all.
        auto xml = juce::String (xmlComplet).replace ("<PARAM id=\"seuil\" value=\"-31.5\"/>", enfant);
        const auto bloc = blocOctets (xml.toStdString());
        TolvaProcessor p;
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());

        juce::MemoryBlock sauve;
        p.getStateInformation (sauve);
        const auto lu = xmlDuBloc (sauve);
        ASSERT_NE (lu, nullptr) << nom;
        // The save still has all eleven children, seuil included, each with a value attribute.
        EXPECT_EQ (lu->getNumChildElements(), 11) << nom;
        for (auto* param : lu->getChildIterator())
            EXPECT_TRUE (param->hasAttribute ("value")) << nom << " : " << param->getStringAttribute ("id");

        // Relu par une instance réglée ailleurs, l'état rend exactement les valeurs de p.
        TolvaProcessor relu;
        // relu starts at -7, so a seuil missing from the save would leave -7 there and differ from
        // p.
        regler (relu, "seuil", -7.0f);
        relu.setStateInformation (sauve.getData(), (int) sauve.getSize());
        EXPECT_EQ (valeursBrutes (relu), valeursBrutes (p)) << nom;
    }
}
