#pragma once

// Sous sanitiseur, tout tourne plusieurs fois plus lentement. Les essais les plus lourds y font
// moins de tours, de cas ou d'échantillons, là où cela ne change pas ce qu'ils prouvent : le
// sanitiseur juge chaque accès du trajet parcouru, pas le nombre de fois qu'on le parcourt.
// La construction ordinaire fait tout. R2V_ESSAIS_ALLEGES vient de cmake/Sanitiseurs.cmake.
namespace essai
{
   #if defined (R2V_ESSAIS_ALLEGES)
    constexpr bool essaisAlleges = true;
   #else
    constexpr bool essaisAlleges = false;
   #endif

    template <typename T>
    constexpr T ordinaireOuAllege (T ordinaire, T allege) { return essaisAlleges ? allege : ordinaire; }
}
