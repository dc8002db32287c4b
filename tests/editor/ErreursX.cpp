#include "ErreursX.h"

#if defined (__linux__)
 #include <X11/Xlib.h>

namespace
{
    // Une erreur X (BadAtom d'une propriété que JUCE pose sans vérifier, sur un écran sans gestionnaire
    // de fenêtres) n'est pas une faute de l'essai ; le gestionnaire par défaut de Xlib, lui, termine.
    int ignorer (Display*, XErrorEvent*) { return 0; }
}

void essai::ignorerErreursX() { XSetErrorHandler (ignorer); }
#else
void essai::ignorerErreursX() {}
#endif
