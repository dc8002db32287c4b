#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// Instantané des dix paramètres qui pilotent le moteur, copié une fois par bloc. Le moteur prend
// le défaut d'un champ à la place d'une valeur non finie : un défaut changé ici change aussi cela.
struct ReglagesCompresseur
{
    float seuil = -20.0f;       // dB
    float ratio = 4.0f;         // r de r:1
    float attaque = 10.0f;      // ms, enveloppe manuelle
    float relache = 0.5f;       // s, enveloppe manuelle
    float gain = 0.0f;          // dB de rattrapage
    int mode = 1;               // 0 Fixed (optique), 1 Manual, 2 Fixed-Manual
    bool compression = true;
    float mix = 100.0f;         // % du signal traité
    float filtre = 20.0f;       // Hz ; 20,5 et moins : coupé
    bool externe = false;       // clé prise sur le sidechain
};

// Biquad passe-haut de la clé : coefficients normalisés (a0 divisé), état en forme directe II transposée.
struct PasseHaut
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

// Bloqueur de continu à un pôle : y = (x - x1) + r y1.
struct BloqueurContinu
{
    double r = 0.0, x1 = 0.0, y1 = 0.0;
};

// Plafond d'un échantillon, +60 dBFS : bien au-dessus de tout signal réel, assez bas pour que ses
// carrés et ses gains restent finis partout. Un filtre qui s'emballe en amont passe par 1e20..3e38
// avant l'infini ; au-delà du plafond, un échantillon pèse comme le plafond, de son signe.
constexpr float plafondEchantillon = 1000.0f;

// La porte de tout échantillon qui entre, entrée, clé ou capture d'Auto, pour que tous entendent le
// même : un non fini (NaN, infini) compte pour un silence, un fini trop grand pour le plafond.
inline float echantillonSain (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -plafondEchantillon, plafondEchantillon) : 0.0f;
}

// ln 10 / 20 en simple précision : exp (dB × ce facteur) = 10^(dB/20).
constexpr float facteurDecibels = 0.115129255f;

// Courbe statique à genou de 10 dB : réduction (dB) pour un dépassement d (dB au-dessus du seuil).
inline float courbeReduction (float d, float ratio) noexcept
{
    const float pente = 1.0f - 1.0f / std::max (ratio, 1.0f);

    if (d <= -5.0f)
        return 0.0f;

    if (d >= 5.0f)
        return pente * d;

    return (d + 5.0f) * pente * (d + 5.0f) / 20.0f;
}

// Passe-haut du second ordre, Q = 1/√2, borné à 0,45 de la fréquence d'échantillonnage.
// L'état (z1, z2) n'est pas touché : un changement de fréquence ne claque pas.
void coefficientsPasseHaut (PasseHaut& filtre, double fc, double fs) noexcept;

// Courbe de la lampe : 2 tanh (0,5 (x + 0,08 x²)), pente 1 en 0, alternances négatives plus écrasées.
inline float saturer (float x) noexcept
{
    return 2.0f * std::tanh ((x * 0.08f * x + x) * 0.5f);
}

// Chemin du signal d'une instance : compresseur optique puis étage de lampe suréchantillonné,
// mélange sec/traité aligné sur la latence. Classe simple : le processeur en possède un, la
// simulation d'Auto en construit un par passe sur son propre fil.
class Compresseur
{
public:
    Compresseur() = default;
    Compresseur (const Compresseur&) = delete;
    Compresseur& operator= (const Compresseur&) = delete;

    // Hors du fil audio : alloue le suréchantillonneur et les tampons, remet le signal à zéro.
    void preparer (double frequenceEchantillonnage, int tailleBlocMax, int nombreCanaux);

    // Fil audio : traite en place les premiers canaux ; n'alloue rien et ne verrouille rien.
    // Chaque échantillon de l'entrée et de la clé passe par echantillonSain : un non fini ou un
    // énorme empoisonnerait sinon le détecteur, les filtres et les lignes jusqu'à la prochaine
    // préparation. Un réglage non fini compte pour le défaut de son champ (ReglagesCompresseur).
    void traiter (float* const* canauxAudio, int nombreCanaux, int nombreEchantillons,
                  const ReglagesCompresseur& reglages,
                  const float* const* canauxCle, int nombreCanauxCle) noexcept
    {
        traiterMorceau (canauxAudio, nombreCanaux, nombreEchantillons, reglages, canauxCle, nombreCanauxCle);
        publierMesures();
    }

    // Fil audio : un bloc reçu en plusieurs morceaux (le processeur coupe ceux que l'hôte donne
    // plus longs que son contournement). Chaque morceau sonne comme dans traiter ; ses sommes
    // s'ajoutent à celles des morceaux d'avant, et publierMesures, une fois à la fin du bloc, en
    // fait les mesures du bloc entier : celles d'un seul appel de traiter, au bit près.
    void traiterMorceau (float* const* canauxAudio, int nombreCanaux, int nombreEchantillons,
                         const ReglagesCompresseur& reglages,
                         const float* const* canauxCle, int nombreCanauxCle) noexcept;
    void publierMesures() noexcept;

    // Mesures du dernier bloc, lisibles de n'importe quel fil.
    std::atomic<float> reductionGain { 0.0f };      // dB, positif quand on réduit
    std::atomic<float> niveauEntree { -100.0f };    // dB, moyenne quadratique
    std::atomic<float> niveauSortie { -100.0f };    // dB, moyenne quadratique
    std::atomic<float> mesureLampe { 0.0f };        // 0 à 1
    std::atomic<bool> sidechainActif { false };     // une clé externe est arrivée, même si externe est coupé

    // Écrits seulement par preparer.
    double frequence = 48000.0;
    int canaux = 2;
    int latence = 0;                                // échantillons du chemin traité
    int blocMax = 512;

    std::unique_ptr<juce::dsp::Oversampling<float>> surechantillonneur;
    juce::AudioBuffer<float> tamponTraite;
    std::vector<float> lignesSeches[2];             // les deux existent même en mono
    int positionLigne = 0;

    PasseHaut passeHaut[2];
    float dernierFiltre = -1.0f;                    // -1 : coefficients jamais calculés
    BloqueurContinu bloqueursContinu[4];            // traité 0, traité 1, sec 0, sec 1

    double detecteurCarre = 0.0;
    double detecteurCoef = 0.0;
    // En double : les coefficients de relâche descendent à 5e-7 (5 s à 384 kHz) ; en simple
    // précision, un pas sous le demi-écart des flottants ne bouge plus l'enveloppe, qui s'arrête
    // avant sa cible et laisse la réduction trop forte pour toujours.
    double enveloppeManuelle = 0.0;
    double optoRapide = 0.0;
    double optoLente = 0.0;
    double optoMemoire = 0.0;
    float lissageMarche = 1.0f;
    float lissageGain = -1.0f;                      // négatif : prendre la prochaine cible d'un coup
    float lissageMix = -1.0f;                       // idem
    float coefLissage = 0.0f;
    float etatLampe = 0.0f;

    // Sommes du bloc en cours, prises d'un morceau au suivant dans l'ordre d'un seul appel : les
    // énergies en double s'additionnent alors dans la même suite et donnent les mêmes bits.
    struct SommesBloc
    {
        double energieEntree = 0.0;
        double energieSortie = 0.0;
        long long echantillons = 0;                 // canaux × échantillons
        float derniereReduction = 0.0f;             // dB, au dernier échantillon
        float crete = 0.0f;                         // suréchantillonnée, avant la lampe
    };
    SommesBloc sommes;

    // Plug-in contourné : le moteur continue d'écouter pour être prêt au retour, mais ne montre
    // aucune réduction (réduction et lampe à 0) et laisse le niveau de sortie au processeur, qui
    // rend alors l'entrée retardée. Écrit par le processeur avant chaque bloc.
    bool mesuresCoupees = false;

private:
    // Un pas de la ligne sèche du canal c : y range x, rend l'entrée d'il y a `latence` échantillons.
    float pasLigne (int c, float x) noexcept;
};
