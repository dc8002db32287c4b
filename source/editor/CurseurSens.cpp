#include "editor/CurseurSens.h"

CurseurSens::~CurseurSens() = default;

// Le glissé rotatif du framework et la peinture du bouton passent tous deux par ces deux
// conversions : les retourner ici retourne l'arc, le glissé et l'échelle d'un seul coup.
double CurseurSens::proportionOfLengthToValue (double proportion)
{
    if (inverse)
        proportion = 1.0 - proportion;

    return juce::Slider::proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion));
}

double CurseurSens::valueToProportionOfLength (double valeur)
{
    const auto proportion = juce::Slider::valueToProportionOfLength (valeur);
    return inverse ? 1.0 - proportion : proportion;
}
