#pragma once

#include "autoadjust/Auto.h"
#include "autoadjust/ClassementPiste.h"
#include "engine/Compresseur.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace brevald::autoreglage
{
    // Une fenêtre de 0,3 s de la simulation. Réductions en dB, énergie de l'entrée.
    struct StatsFenetre
    {
        double reductionMax = 0.0;
        double reductionSomme = 0.0;
        double energie = 0.0;
        int blocs = 0;
        std::int64_t echantillons = 0;     // échantillons × canaux
    };

    // Moyennes sur les fenêtres actives seulement : le silence et les queues ne comptent pas.
    struct BilanSimulation
    {
        double reductionCreteMoyenne = 0.0;
        double reductionMoyenne = 0.0;
        int fenetresActives = 0;
    };

    // La réduction n'est relevée qu'en fin de bloc : 64 échantillons suivent encore une attaque de 10 ms.
    constexpr int blocSimulation = 64;

    // W = 0,3 s en échantillons, jamais moins d'un bloc.
    int tailleFenetre (double sampleRate);

    // Canaux simulés : ceux de la capture, ramenés à 1..2.
    int canauxSimules (const juce::AudioBuffer<float>& capture);

    // Passe le moteur, neuf, sur toute la capture et rend ses n / W + 1 fenêtres (vide si rien à simuler).
    // Un bloc compte en entier dans la fenêtre où il commence.
    std::vector<StatsFenetre> simulerFenetres (const juce::AudioBuffer<float>& capture, double sampleRate,
                                               const ReglagesCompresseur& reglages);

    // Règle des fenêtres actives : niveau d'entrée d'au moins -60 dB et à 30 dB au plus de la plus forte ;
    // une fenêtre remplie à moins d'un tiers vaut -200 dB.
    BilanSimulation bilanFenetres (const std::vector<StatsFenetre>& fenetres, int canaux, int fenetre);

    BilanSimulation simulerCompresseur (const juce::AudioBuffer<float>& capture, double sampleRate,
                                        const ReglagesCompresseur& reglages);

    // Réglages de simulation d'Auto pour un ratio donné ; seul le seuil change pendant la recherche.
    ReglagesCompresseur reglagesSimulation (float ratio);

    // Réduction crête moyenne en fonction du seuil. Les deux bouts (-40 et 0 dB) sont simulés une fois
    // à la construction : la recherche les demande pour décider avant toute bissection.
    class RechercheSeuil
    {
    public:
        RechercheSeuil (const juce::AudioBuffer<float>& capture, double sampleRate, ReglagesCompresseur reglages);

        double reductionPourSeuil (double seuil);

        double reductionBas() const { return reductionMoins40; }
        double reductionHaut() const { return reductionZero; }

    private:
        const juce::AudioBuffer<float>& capture;
        const double frequence;
        ReglagesCompresseur reglages;
        double reductionMoins40 = 0.0;
        double reductionZero = 0.0;
    };

    constexpr double seuilMin = -40.0;
    constexpr double seuilMax = 0.0;
    constexpr int pasBissection = 12;

    // Seuil qui donne la réduction `cible`, au 0,5 dB près. `reductionPourSeuil` décroît avec le seuil ;
    // `reductionBas` et `reductionHaut` sont ses valeurs à -40 et 0 dB.
    double chercherSeuil (double cible, double reductionBas, double reductionHaut,
                          const std::function<double (double)>& reductionPourSeuil);

    // x arrondi au demi-dB, virgule décimale, « − » typographique, « + » sur demande.
    juce::String texteDecibels (double valeurDb, bool avecPlus);

    // Le calcul d'Auto, sur le fil de calcul : classe la piste, cherche le seuil, en tire le gain.
    Resultat analyserPiste (const juce::AudioBuffer<float>& capture, double sampleRate, const juce::String& nomPiste);
}
