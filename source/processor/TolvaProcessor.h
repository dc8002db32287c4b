#pragma once

#include "autoadjust/Auto.h"
#include "engine/Compresseur.h"
#include "network/Membre.h"
#include "processor/Contournement.h"
#include "processor/EtatRestaurable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Racine d'une instance : paramètres, état sauvegardé, bus, et tout ce que l'instance possède.
class TolvaProcessor : public juce::AudioProcessor,
                       public EtatRestaurable
{
public:
    // Toutes les 300 ms, relève la crête de réduction et l'envoie au chef tant que l'instance
    // est connectée et entend du son.
    class FilReduction : public juce::Thread
    {
    public:
        explicit FilReduction (TolvaProcessor& p);
        void run() override;

        // Le processeur arrête et détruit ce fil avant tout ce qu'il y lit.
        TolvaProcessor& processeur;
    };

    TolvaProcessor();
    ~TolvaProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout creerParametres();

    const juce::String getName() const override;

    void prepareToPlay (double frequence, int blocMax) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // Contourné par le paramètre du client VST3 : l'entrée ressort retardée de la latence annoncée,
    // sans quoi l'hôte, qui compense toujours cette latence, la jouerait en avance. Le moteur, lui,
    // continue de traiter : la bascule se fait en fondu, et au retour il est où il aurait été.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported (const BusesLayout& disposition) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& bloc) override;
    void setStateInformation (const void* donnees, int taille) override;
    bool restaurerEtat (const void* donnees, int taille) override;

    // Instantané des dix paramètres du moteur, lu sans verrou dans leurs cellules.
    ReglagesCompresseur lireReglages() const;
    void updateTrackProperties (const TrackProperties& proprietes) override;

    // Donne au membre la description de l'hôte et les trois fonctions par lesquelles le chef lit
    // et règle les paramètres de `etat`, puis démarre son fil.
    static void brancherReseau (brevald::reseau::Membre& membre, juce::AudioProcessorValueTreeState& etat);

    // Le calcul d'Auto, sur son fil : le nom de piste est copié sous le verrou du membre, puis
    // l'analyse tourne sans rien tenir (elle dure près d'une seconde, le réseau et l'hôte attendraient).
    brevald::autoreglage::Resultat analyser (const juce::AudioBuffer<float>& capture, double sampleRate);

    // Membres lus directement par l'éditeur, le fil de mesure, le réseau et Auto.
    juce::AudioProcessorValueTreeState etat;
    Compresseur compresseur;

    brevald::reseau::Membre membreReseau { "Tolva", "plugin", "1.0.1" };

    // Plus forte réduction (dB) depuis le dernier relevé du fil de mesure : montée par le fil audio,
    // remise à 0 par le fil de mesure.
    std::atomic<float> creteReduction { 0.0f };
    // Horloge haute résolution (ms) du dernier bloc dont l'entrée dépassait -60 dB.
    std::atomic<double> derniereActivite { 0.0 };

    std::unique_ptr<FilReduction> filReduction;

    // Cellules de valeur de l'état, prises une fois au constructeur : le fil audio les lit sans verrou.
    std::atomic<float>* seuilBrut = nullptr;
    std::atomic<float>* ratioBrut = nullptr;
    std::atomic<float>* attaqueBrut = nullptr;
    std::atomic<float>* relacheBrut = nullptr;
    std::atomic<float>* gainBrut = nullptr;
    std::atomic<float>* modeBrut = nullptr;
    std::atomic<float>* compressionBrut = nullptr;
    std::atomic<float>* mixBrut = nullptr;
    std::atomic<float>* filtreBrut = nullptr;
    std::atomic<float>* externeBrut = nullptr;

    // Dernier membre, donc détruit le premier : son fil de calcul est rejoint avant tout le reste.
    brevald::autoreglage::Auto reglageAuto;

private:
    static BusesProperties busDeTolva();

    // Le bloc, traité ou contourné : les deux rappels audio ne diffèrent que par ce drapeau.
    void traiterBloc (juce::AudioBuffer<float>& tampon, bool contourne);

    // Vue du bus principal du bloc ; ses canaux au-delà du second y sont effacés.
    juce::AudioBuffer<float> busPrincipal (juce::AudioBuffer<float>& tampon);
    void capturerPourAuto (const juce::AudioBuffer<float>& principal);
    void noterActivite();

    // Fil audio seulement, préparé avec le moteur.
    Contournement contournement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaProcessor)
};
