#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace brevald::autoreglage
{
    // Ce que l'analyse rend au contrôleur. Un résultat en erreur ne porte ni valeurs ni message.
    struct Resultat
    {
        // (identifiant, valeur dans les unités du paramètre), dans l'ordre où on les applique.
        std::vector<std::pair<juce::String, float>> valeurs;
        // Ligne de compte rendu affichée telle quelle ; vide quand l'analyse a échoué.
        juce::String message;
        // Raison d'un échec, sans « Auto : » ni point final ; vide en cas de succès.
        juce::String erreur;
    };

    // La fonction Auto d'une instance : écoute, calcul sur un fil à part, application et annulation.
    // Tout se passe sur le fil des messages, sauf `calculer` (fil de calcul) et le remplissage de
    // `capture` par le fil audio, qui ne prend jamais `verrou` : il ne touche que `capture`,
    // `echantillonsCaptures` et `enCapture`.
    class Auto : public juce::Timer
    {
    public:
        using Valeurs = std::vector<std::pair<juce::String, float>>;

        Auto() = default;
        ~Auto() override;

        void timerCallback() override;

        // Clic relâché sur le bouton AUTO : l'étape suivante selon l'état.
        void clic (juce::AudioProcessorValueTreeState& parametres);

        // Part captée des six secondes, de 0 à 1 ; sans verrou, l'éditeur l'appelle à chaque image.
        float progression() const;

        // Copie du texte d'état publié, prise sous `verrou`.
        juce::String messageCourant() const;

        // Préparation, `verrou` tenu : `capture` à `canaux` (1 ou 2) × `longueur`, contenu perdu.
        void dimensionnerCapture (int canaux, int longueur);

        // Installée une fois par le processeur ; vide tant que l'analyse n'existe pas.
        std::function<Resultat (const juce::AudioBuffer<float>&, double)> analyse;

        // Protège `messagePublie`, et `capture` et `frequence` quand on les redimensionne ou les copie.
        mutable std::mutex verrou;

        // Dimensionnée par la préparation : 1 ou 2 canaux, six secondes à `frequence`.
        juce::AudioBuffer<float> capture;
        // Ses canaux, pris à chaque dimensionnement : le fil audio y écrit par eux. getWritePointer
        // écrirait à chaque bloc le drapeau isClear du tampon, que la copie du minuteur lit au même moment.
        float* canauxCapture[2] = { nullptr, nullptr };
        // Ce que le fil de calcul lit : seulement la part captée. Le fil des messages n'y touche plus
        // entre le lancement du calcul et sa jonction.
        juce::AudioBuffer<float> copieAnalyse;
        double frequence = 0.0;
        double debutEcouteMs = 0.0;

        std::atomic<int> echantillonsCaptures { 0 };
        std::atomic<bool> enCapture { false };
        std::atomic<bool> calculTermine { false };
        // 0 repos, 1 écoute, 2 calcul, 3 appliqué, 4 message.
        std::atomic<int> etatAuto { 0 };

        juce::AudioProcessorValueTreeState* etatParametres = nullptr;
        std::thread filCalcul;
        Resultat dernierResultat;
        // Valeurs remplacées par le dernier Auto appliqué ; vide hors de l'état 3.
        Valeurs valeursAvant;
        juce::String messagePublie;

        // Valeurs de `etatAuto`.
        enum : int { etatRepos = 0, etatEcoute = 1, etatCalcul = 2, etatApplique = 3, etatMessage = 4 };

        // L'écoute finit 25 s après le clic même si la capture n'est pas pleine : seuls les blocs qui
        // portent du signal y entrent, et l'utilisateur peut ne jamais lancer la lecture.
        static constexpr double secondesEcouteMax = 25.0;
        // En dessous de deux secondes de signal il n'y a rien à analyser.
        static constexpr double secondesMinimum = 2.0;
        static constexpr int intervalleMs = 100;

    private:
        // Tout ceci tourne sur le fil des messages, sauf `calculer`, le corps du fil de calcul.
        void commencerEcoute();
        void arreterEcoute();
        void remettreReglages();
        void calculer (double frequenceCalcul);
        void appliquerValeurs (const Valeurs& valeurs);
        void signalerErreur (const juce::String& raison);
        void publierMessage (const juce::String& texte);
        void suivreEcoute();
        void suivreCalcul();
        int longueurCapture() const;

        JUCE_DECLARE_NON_COPYABLE (Auto)
    };
}
