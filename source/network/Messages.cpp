#include "network/Messages.h"

#include <cmath>
#include <cstdio>

namespace brevald::reseau
{
    juce::var creerObjet (std::initializer_list<ProprieteJson> proprietes)
    {
        auto* objet = new juce::DynamicObject();
        juce::var message (objet);

        for (const auto& p : proprietes)
        {
            const auto nom = (p.nom == nullptr || *p.nom == 0) ? juce::Identifier() : juce::Identifier (p.nom);
            objet->setProperty (nom, p.valeur);
        }

        return message;
    }

    namespace
    {
        // Retire les zéros de fin d'une partie décimale, en gardant au moins un chiffre après le point.
        std::string sansZerosDeFin (std::string mantisse)
        {
            const auto point = mantisse.find ('.');
            if (point == std::string::npos)
                return mantisse;

            auto fin = mantisse.find_last_not_of ('0');
            if (fin == point)
                ++fin;

            mantisse.erase (fin + 1);
            return mantisse;
        }
    }

    juce::String texteNombreJson (double valeur)
    {
        if (! std::isfinite (valeur))
            return "null";

        char tampon[64];
        const auto grandeur = std::abs (valeur);

        if (grandeur >= 1.0e6 || grandeur <= 1.0e-5)
        {
            std::snprintf (tampon, sizeof (tampon), "%.15e", valeur);
            const std::string brut (tampon);
            const auto e = brut.find ('e');
            auto mantisse = sansZerosDeFin (brut.substr (0, e));

            // Exposant : ni « + » ni zéros de tête ; un exposant nul disparaît.
            auto exposant = brut.substr (e + 1);
            const bool negatif = exposant[0] == '-';
            exposant.erase (0, exposant.find_first_not_of ("+-0"));

            if (! exposant.empty())
                mantisse += (negatif ? "e-" : "e") + exposant;

            return juce::String (mantisse);
        }

        if (valeur == std::floor (valeur))
        {
            std::snprintf (tampon, sizeof (tampon), "%.1f", valeur);
            return juce::String (tampon);
        }

        std::snprintf (tampon, sizeof (tampon), "%.15f", valeur);
        return juce::String (sansZerosDeFin (tampon));
    }

    namespace
    {
        void ecrireChaine (juce::MemoryOutputStream& sortie, const juce::String& texte)
        {
            sortie << '"';

            // Le texte est déjà en UTF-8 : les octets non ASCII passent tels quels, sans \u.
            for (auto* c = texte.toRawUTF8(); *c != 0; ++c)
            {
                const auto octet = (unsigned char) *c;

                switch (octet)
                {
                    case '"':  sortie << "\\\""; break;
                    case '\\': sortie << "\\\\"; break;
                    case '\b': sortie << "\\b"; break;
                    case '\t': sortie << "\\t"; break;
                    case '\n': sortie << "\\n"; break;
                    case '\f': sortie << "\\f"; break;
                    case '\r': sortie << "\\r"; break;
                    default:
                        if (octet < 0x20)
                            sortie << "\\u" << juce::String::toHexString ((int) octet).paddedLeft ('0', 4);
                        else
                            sortie.writeByte ((char) octet);
                }
            }

            sortie << '"';
        }

        void ecrireValeur (juce::MemoryOutputStream& sortie, const juce::var& v)
        {
            if (v.isString())
            {
                ecrireChaine (sortie, v.toString());
            }
            else if (v.isBool())
            {
                sortie << ((bool) v ? "true" : "false");
            }
            else if (v.isInt() || v.isInt64())
            {
                sortie << juce::String ((juce::int64) v);
            }
            else if (v.isDouble())
            {
                sortie << texteNombreJson ((double) v);
            }
            else if (auto* tableau = v.getArray())
            {
                sortie << '[';
                for (int i = 0; i < tableau->size(); ++i)
                {
                    if (i > 0)
                        sortie << ", ";
                    ecrireValeur (sortie, tableau->getReference (i));
                }
                sortie << ']';
            }
            else if (auto* objet = v.getDynamicObject())
            {
                sortie << '{';
                const auto& proprietes = objet->getProperties();
                for (int i = 0; i < proprietes.size(); ++i)
                {
                    if (i > 0)
                        sortie << ", ";
                    ecrireChaine (sortie, proprietes.getName (i).toString());
                    sortie << ": ";
                    ecrireValeur (sortie, proprietes.getValueAt (i));
                }
                sortie << '}';
            }
            else
            {
                // void, indéfini, et ce que JSON ne sait pas dire (méthodes, blocs binaires).
                sortie << "null";
            }
        }
    }

    juce::String texteJson (const juce::var& valeur)
    {
        juce::MemoryOutputStream sortie;
        ecrireValeur (sortie, valeur);
        return sortie.toUTF8();
    }

    juce::MemoryBlock jsonVersBloc (const juce::var& message)
    {
        const auto texte = texteJson (message);
        return juce::MemoryBlock (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
    }

    namespace
    {
        // Nos messages ont trois niveaux (message, liste, élément) ; bien au-delà, c'est un pair fautif.
        constexpr int profondeurMaxJson = 64;

        // Le lecteur JSON de JUCE descend d'un appel par « [ » ou « { » ouvert, sans limite : une
        // trame de 1 Mo de « [ » épuise la pile du fil des messages. On mesure la profondeur de la
        // première valeur, là seulement où le lecteur la lira (hors chaînes), avant de le lui confier.
        bool tropProfond (const juce::String& texte)
        {
            int profondeur = 0;
            juce::juce_wchar guillemet = 0;

            for (auto p = texte.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                if (guillemet != 0)
                {
                    if (c == '\\' && ! p.isEmpty())
                        p.getAndAdvance();
                    else if (c == guillemet)
                        guillemet = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    guillemet = c;
                }
                else if (c == '[' || c == '{')
                {
                    if (++profondeur > profondeurMaxJson)
                        return true;
                }
                else if ((c == ']' || c == '}') && --profondeur <= 0)
                {
                    return false;   // fin de la première valeur : le lecteur ne va pas plus loin
                }
            }

            return false;
        }
    }

    bool utf8Valide (const void* donnees, size_t taille)
    {
        const auto* o = static_cast<const juce::uint8*> (donnees);

        for (size_t i = 0; i < taille;)
        {
            const auto c = o[i];
            size_t suite;
            juce::uint8 bas = 0x80, haut = 0xbf;   // bornes du premier octet de suite

            if (c < 0x80)       { ++i; continue; }
            else if (c < 0xc2)  return false;                       // suite isolée ou forme trop longue
            else if (c < 0xe0)  suite = 1;
            else if (c < 0xf0)  { suite = 2; if (c == 0xe0) bas = 0xa0; if (c == 0xed) haut = 0x9f; }
            else if (c < 0xf5)  { suite = 3; if (c == 0xf0) bas = 0x90; if (c == 0xf4) haut = 0x8f; }
            else                return false;

            if (taille - i <= suite || o[i + 1] < bas || o[i + 1] > haut)
                return false;
            for (size_t k = 2; k <= suite; ++k)
                if ((o[i + k] & 0xc0) != 0x80)
                    return false;

            i += suite + 1;
        }

        return true;
    }

    juce::var blocVersJson (const juce::MemoryBlock& bloc)
    {
        // Les lecteurs de JUCE suivent les octets de tête UTF-8 sans voir la fin du texte : une
        // séquence coupée les fait lire au-delà du bloc. Ce qui n'est pas de l'UTF-8 est illisible.
        if (! utf8Valide (bloc.getData(), bloc.getSize()))
            return {};

        const auto texte = bloc.toString();
        if (tropProfond (texte))
            return {};

        return juce::JSON::parse (texte);
    }

    juce::var creerElementParametre (const juce::RangedAudioParameter& parametre)
    {
        const auto valeur = parametre.getValue();
        auto texte = parametre.getCurrentValueAsText();
        const auto unite = parametre.getLabel();

        if (unite.isNotEmpty() && ! texte.endsWith (unite))
            texte << ' ' << unite;

        return creerObjet ({ { "id", parametre.getParameterID() },
                             { "nom", parametre.getName (40) },
                             { "valeur", (double) valeur },
                             { "brut", (double) parametre.convertFrom0to1 (valeur) },
                             { "texte", texte },
                             { "pas", parametre.getNumSteps() } });
    }

    juce::var creerReglerBrut (const juce::String& parametre, float brut)
    {
        return creerObjet ({ { "type", "regler" }, { "parametre", parametre }, { "brut", (double) brut } });
    }

    juce::var creerReglerValeur (const juce::String& parametre, float valeur)
    {
        return creerObjet ({ { "type", "regler" }, { "parametre", parametre }, { "valeur", (double) valeur } });
    }
}
