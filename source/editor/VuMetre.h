#pragma once

// Loi du VU-mètre, commune à l'échelle, aux repères et à l'aiguille. Linéaire en amplitude :
// −20 VU au bout gauche de l'échelle, +3 VU (pleine échelle) au bout droit, 0 VU un peu à droite
// de la verticale. Angles en radians depuis la verticale, sens horaire, jamais bornés.

// Fraction d'amplitude d'une lecture en dB VU : 1 à +3 VU.
float fractionVu (float lecture);

// Angle d'une fraction d'amplitude.
float angleFraction (float fraction);

// Angle d'une lecture en dB VU.
float angleVu (float lecture);
