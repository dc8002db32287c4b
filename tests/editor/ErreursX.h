#pragma once

namespace essai
{
    // JUCE n'installe ses gestionnaires d'erreurs X discrets que pour une JUCEApplication ; un
    // programme d'essai qui ouvre des fenêtres les pose lui-même, avant la première.
    void ignorerErreursX();
}
