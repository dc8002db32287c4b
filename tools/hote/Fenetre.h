#pragma once

#include "hote/Hote.h"

#include <atomic>
#include <memory>
#include <thread>

// Ce qu'un hôte fait quand on ouvre le plug-in : sa fenêtre sur le bureau, pendant que le son joue
// sur un fil à part.
namespace hote
{
    // Le fil audio d'un hôte : joue un signal bloc par bloc au rythme du temps réel, pendant que le
    // fil des messages sert les fenêtres. En boucle, jusqu'à l'arrêt ; sinon une fois, et la sortie
    // principale est gardée. Le fil n'alloue rien une fois lancé.
    class LectureTempsReel
    {
    public:
        // `cle` (facultative) doit avoir autant d'échantillons que `entree` ; les deux doivent vivre
        // jusqu'à l'arrêt.
        LectureTempsReel (Hote& h, const juce::AudioBuffer<float>& entree, const juce::AudioBuffer<float>* cle,
                          bool enBoucle);
        ~LectureTempsReel();

        bool finie() const { return termine.load(); }
        void arreter();

        // Lue après finie() ou arreter().
        const juce::AudioBuffer<float>& sortie() const { return sortiePrincipale; }
        int blocsJoues() const { return blocs.load(); }

    private:
        void jouer();

        Hote& hote;
        const juce::AudioBuffer<float>& entree;
        const juce::AudioBuffer<float>* cle;
        const bool enBoucle;
        juce::AudioBuffer<float> sortiePrincipale;
        std::atomic<bool> arret { false }, termine { false };
        std::atomic<int> blocs { 0 };
        std::thread fil;
    };

    // L'éditeur du module ouvert par sa vue VST3 dans une vraie fenêtre du bureau, fermé à la
    // destruction. Fil des messages seulement.
    class Fenetre
    {
    public:
        explicit Fenetre (Hote& h);
        ~Fenetre();

        bool ouverte() const { return editeur != nullptr; }
        // Le composant de l'hôte qui porte la vue ; sa taille est celle que la vue annonce.
        juce::AudioProcessorEditor* vue() const { return editeur.get(); }
        juce::Rectangle<int> zoneEcran() const;

        // Ce que l'écran montre de la fenêtre. La vue est une fenêtre X à part : un instantané des
        // composants de l'hôte la laisserait vide. Image nulle quand l'écran ne peut être lu.
        juce::Image capturer() const;

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editeur;
        std::unique_ptr<juce::Component> cadre;
    };

    // Une erreur X ne doit pas terminer l'hôte (BadAtom d'une propriété posée sans gestionnaire de
    // fenêtres) : JUCE ne pose ses gestionnaires discrets que pour une JUCEApplication. À appeler
    // avant la première fenêtre.
    void ignorerErreursX();

    // Ce que l'écran montre de `zone`, en pixels de l'écran (coupée à ses bords). Image nulle quand
    // l'écran ne peut être lu.
    juce::Image lireEcran (juce::Rectangle<int> zone);

    // L'image en PNG ; faux si le fichier ne peut être écrit.
    bool ecrirePng (const juce::Image& image, const juce::File& fichier);
}
