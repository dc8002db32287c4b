#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace brevald::reseau
{
    // « BRVL » : en-tête de chaque trame, dans les deux sens.
    constexpr juce::uint32 magieTrame = 0x4252564C;

    // Une propriété d'un message, dans l'ordre où elle sera écrite.
    struct ProprieteJson
    {
        const char* nom;   // littéral, non possédé
        juce::var valeur;
    };

    // Objet dont les propriétés gardent l'ordre de la liste ; un nom répété garde sa première place.
    juce::var creerObjet (std::initializer_list<ProprieteJson> proprietes);

    // Texte JSON du réseau : une ligne, « , » et « : » suivis d'un blanc, UTF-8 brut, nombres au
    // format que le chef attend. juce::JSON::toString ne donne pas ces nombres : on l'écrit nous-mêmes.
    juce::String texteJson (const juce::var& valeur);
    juce::String texteNombreJson (double valeur);

    // Charge utile d'une trame : les octets UTF-8 du texte, sans terminateur.
    juce::MemoryBlock jsonVersBloc (const juce::var& message);

    // UTF-8 strict : séquences complètes, ni forme trop longue, ni moitié de paire, ni au-delà de
    // U+10FFFF. Les chaînes de JUCE supposent un tel texte ; des octets venus du dehors se vérifient.
    bool utf8Valide (const void* octets, size_t taille);

    // Charge utile reçue vers message ; vide (void) si ce n'est ni un objet ni un tableau JSON.
    juce::var blocVersJson (const juce::MemoryBlock& bloc);

    // Un élément des listes de paramètres de « bonjour » et « parametres ».
    juce::var creerElementParametre (const juce::RangedAudioParameter& parametre);

    // Demandes du chef : valeur dans les unités du paramètre, ou normalisée 0 à 1.
    juce::var creerReglerBrut (const juce::String& parametre, float brut);
    juce::var creerReglerValeur (const juce::String& parametre, float valeur);
}
