#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Hôte VST3 sans fenêtre : charge un module, le prépare, lui fait jouer un signal et rend compte
// de ce qu'un hôte voit. Sert d'outil en ligne de commande et de base aux tests d'intégration.
namespace hote
{
    struct Disposition
    {
        int canaux = 2;            // 1 mono, 2 stéréo, pour l'entrée et la sortie principales
        int canauxSidechain = 0;   // 0 : bus de sidechain coupé
        int canauxSortie = -1;     // -1 : autant que l'entrée principale
    };

    class Hote
    {
    public:
        // Charge la première classe audio du module ; `erreur` dit pourquoi en cas d'échec.
        bool charger (const juce::File& module, double frequence, int bloc, juce::String& erreur);

        juce::AudioPluginInstance& plugin() const { return *instance; }
        const juce::PluginDescription& description() const { return desc; }

        juce::var identite() const;
        juce::var bus() const;
        juce::var parametres() const;

        // Dispose les bus puis prépare ; faux si le plug-in refuse la disposition.
        bool preparer (double frequence, int bloc, Disposition disposition);
        double frequence() const { return frequenceCourante; }
        int bloc() const { return blocCourant; }
        // Celle que le module annonce : preparer la lui demande une fois le composant actif.
        int latence() const { return instance->getLatencySamples(); }

        // Paramètres par nom (un hôte VST3 ne voit que des identifiants numériques).
        juce::AudioProcessorParameter* parametre (const juce::String& nom) const;

        // Pourquoi le plug-in ne prendrait pas `texte` tel quel pour ce paramètre (nom inconnu, texte
        // qui n'est pas un des siens, nombre hors de sa plage) ; vide s'il le prend.
        juce::String refusTexte (const juce::String& nom, const juce::String& texte) const;

        // Comme un hôte : le texte va au plug-in tel quel, qui en fait ce qu'il veut. Faux pour un nom inconnu.
        bool reglerTexte (const juce::String& nom, const juce::String& texte);
        bool reglerNormalise (const juce::String& nom, float valeur);

        // Joue `entree` par blocs de la taille préparée ; `sidechain` (facultatif) doit avoir
        // autant d'échantillons. Rend la sortie principale.
        juce::AudioBuffer<float> jouer (const juce::AudioBuffer<float>& entree,
                                        const juce::AudioBuffer<float>* sidechain = nullptr);

        // Un bloc de `n` échantillons (au plus la taille préparée) pris à `debut`, sa sortie principale
        // écrite au même endroit de `sortie`. N'alloue rien : c'est le rappel audio d'un hôte.
        void traiterBloc (const juce::AudioBuffer<float>& entree, const juce::AudioBuffer<float>* sidechain,
                          int debut, int n, juce::AudioBuffer<float>& sortie);

        juce::MemoryBlock sauverEtat() const;

        // Faux quand le module n'a pas pris le bloc : l'état relu n'est pas le bloc et n'a pas bougé.
        bool restaurerEtat (const juce::MemoryBlock& bloc);

        // Comme un hôte qui nomme la piste : passe par le fil des messages.
        void signalerPiste (const juce::String& nom);

    private:
        juce::AudioPluginFormatManager formats;
        juce::PluginDescription desc;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        double frequenceCourante = 0.0;
        int blocCourant = 0;
        juce::AudioBuffer<float> tampon;
        juce::MidiBuffer midi;
    };

    // Ce qu'un son joué peut compter d'échantillons par canal : une heure à 48 kHz. Entrée, sortie
    // et clé tiennent en mémoire ensemble, et le compte dans un int.
    constexpr int echantillonsMax = 172800000;

    // Lecture et écriture de fichiers WAV en flottants. Un WAV de plus d'echantillonsMax est refusé,
    // comme un WAV dont les données sont plus courtes que ce que son en-tête annonce.
    bool lireWav (const juce::File& fichier, juce::AudioBuffer<float>& son, double& frequence, juce::String& erreur);
    bool ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& son, double frequence);

    // Crête (dBFS) et niveau efficace (dBFS) des échantillons finis du tampon, -200 s'il n'y en a pas.
    double creteDb (const juce::AudioBuffer<float>& son);
    double efficaceDb (const juce::AudioBuffer<float>& son);

    // Les échantillons NaN ou infinis du tampon, tous canaux comptés.
    int nonFinis (const juce::AudioBuffer<float>& son);

    // Fait tourner la boucle de messages du fil courant pendant `ms` millisecondes.
    void pomperMessages (int ms);
}
