#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brevald::autoreglage
{
    // Classe d'une piste d'après son nom. Les codes sont figés : l'analyse, le classement et le
    // modèle de masquage les testent par valeur (5 et 6 voix, 12 bus, 11 rien de reconnu).
    enum class TypePiste : std::uint32_t
    {
        Kick           = 0,
        CaisseClaire   = 1,
        Percussions    = 2,
        Basse          = 3,
        Sub            = 4,
        VoixLead       = 5,
        Choeurs        = 6,
        InstrumentLead = 7,
        Nappes         = 8,
        Effets         = 9,
        Batterie       = 10,
        Inconnu        = 11,
        Bus            = 12
    };

    using ListeMots = std::initializer_list<std::string_view>;

    // Le nom arrive en UTF-8 ; on compare des octets, sans locale ni repli Unicode.
    TypePiste classerNom (std::string_view nom);

    // Seules les capitales ASCII baissent : « É » ou « Œ » restent tels quels.
    std::string enMinuscules (std::string_view texte);

    // Recherche brute, sans frontière de mot : « that » contient « hat ».
    bool contientUn (std::string_view texte, ListeMots mots);
    bool commencePar (std::string_view texte, ListeMots mots);

    // Fait sa propre copie en minuscules.
    bool estBus (std::string_view nom);

    // « rim » seul exige une frontière à gauche, sinon « trim » ou « prim » passeraient pour une
    // caisse claire. Attend un nom déjà en minuscules.
    bool regleRim (std::string_view nomMinuscule);
}
