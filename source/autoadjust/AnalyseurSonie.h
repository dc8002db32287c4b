#pragma once

#include "autoadjust/Reechantillonneur.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Mesures d'un extrait : sonie, crête, stéréo et spectre. Chaque champ garde sa valeur par
// défaut quand la mesure qui le remplit n'a pas eu lieu (extrait trop court, silence, mono).
struct MesuresSonie
{
    static constexpr int nombreBandes = 6;

    bool valide = false;                                                    // au moins un bloc et une sonie finie
    double duree = 0.0;                                                     // s, au débit de travail
    bool stereo = false;
    double sonieIntegree = -std::numeric_limits<double>::infinity();        // LUFS, avec portes
    double sonieCourtDerniere = -std::numeric_limits<double>::infinity();   // LUFS, dernière fenêtre de 3 s
    double sonieMomentDerniere = -std::numeric_limits<double>::infinity();  // LUFS, dernier bloc de 400 ms
    double crete = -std::numeric_limits<double>::infinity();                // dB, crête interpolée
    double creteSurSonie = std::numeric_limits<double>::quiet_NaN();        // dB
    double plageSonie = std::numeric_limits<double>::quiet_NaN();           // LU
    double coteSurMilieu = -std::numeric_limits<double>::infinity();        // dB, énergie côté / milieu
    double correlation = 1.0;
    bool spectreValide = false;
    std::array<double, nombreBandes> bandes { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; // dB, part de chaque bande du milieu
    bool spectreTotalValide = false;
    double coteGraves = -40.0;                                              // dB, côté / milieu de 20 à 150 Hz
    double part200a500 = 0.0;                                               // dB, dans milieu + côté
    double part2000a5000 = 0.0;                                             // dB, dans milieu + côté
    bool stereoSpectreValide = false;
    std::array<double, nombreBandes> coteParBande { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; // dB, plancher -60
};

// Une cellule du second ordre, y = b0·x + b1·x1 + b2·x2 - a1·y1 - a2·y2 en double ; neuve, elle
// laisse passer le signal tel quel. (L'analyseur la calcule dans sa boucle, deux canaux de front.)
struct FiltreBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void effacer() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};

// Ce que rendent les portes : la sonie retenue et les blocs qui sont passés, dans l'ordre.
struct ResultatPortes
{
    double sonie = -std::numeric_limits<double>::infinity();   // LUFS
    std::vector<int> indices;
};

// Sonie d'une puissance moyenne et décibels d'un rapport d'énergies, planchers compris.
double sonieDePuissance (double puissance);
double decibelsEnergie (double rapport);

// Portes absolue (-70 LUFS) et relative (porteRelative LU sous la sonie des blocs retenus).
ResultatPortes sonieAvecPortes (const std::vector<double>& puissances, double porteRelative);

// Centile p (0 à 1) par interpolation linéaire entre les valeurs triées ; NaN sur une liste vide.
double centile (std::vector<double> valeurs, double p);

// Sonie (pondération K, blocs de 400 ms, portes), plage de sonie sur fenêtres de 3 s, crête
// interpolée, mesures stéréo et spectres moyens du milieu et du côté d'un extrait. Le travail se
// fait à 48 kHz fois une puissance de deux dès que l'entrée s'y ramène par un petit rapport L/M.
class AnalyseurSonie
{
public:
    AnalyseurSonie() = default;

    void preparer (double sampleRate, int channels);
    void reinitialiser();

    // Convertit d'abord au débit de travail quand il le faut, puis analyse.
    void traiterAvecConversion (const float* gauche, const float* droite, int nombre);

    // Analyse au débit de travail ; sans droite (ou en mono), la droite est la gauche.
    void traiter (const float* gauche, const float* droite, int nombre);

    MesuresSonie resultat() const;

    double debitTravail() const noexcept        { return fsTravail; }
    bool convertit() const noexcept             { return conversion; }
    int montee() const noexcept                 { return conversion ? convertisseurs[0].montee() : 0; }
    int descente() const noexcept               { return conversion ? convertisseurs[0].descente() : 0; }
    int longueurBloc() const noexcept           { return bloc; }
    int pasBloc() const noexcept                { return pasDeBloc; }
    int longueurFenetre() const noexcept        { return fenetre; }
    int pasFenetre() const noexcept             { return pasDeFenetre; }
    int tailleFft() const noexcept              { return nFft; }
    int nombreTrames() const noexcept           { return trames; }
    const std::vector<double>& puissancesBlocs() const noexcept    { return blocs; }
    const std::vector<double>& puissancesFenetres() const noexcept { return fenetres; }
    const FiltreBiquad& etage1() const noexcept { return prefiltre[0]; }
    const FiltreBiquad& etage2() const noexcept { return passeHaut[0]; }

private:
    double puissanceMoyenne (int longueur) const;
    template <int nombreCanaux>
    void traiterSansEvenement (const float* gauche, const float* droite, int nombre);
    void trameSpectrale (const std::vector<float>& anneau, std::vector<double>& spectre);
    void mesuresSpectrales (MesuresSonie& m, const std::vector<double>& spectreMilieu,
                            const std::vector<double>& spectreCote, double nombreDeTrames) const;

    double fsAppelant = 48000.0;
    bool conversion = false;
    Reechantillonneur convertisseurs[2];
    std::vector<float> convertis[2];

    std::vector<double> tableCosinus, tableSinus;

    double fsTravail = 48000.0;
    int canaux = 2;

    FiltreBiquad prefiltre[2];   // étage 1 : plateau haut
    FiltreBiquad passeHaut[2];   // étage 2 : passe-haut RLB

    int bloc = 0, pasDeBloc = 0, fenetre = 0, pasDeFenetre = 0;

    std::vector<float> pondere[2];   // échantillons pondérés K, une fenêtre de long
    int positionPondere = 0;

    std::vector<double> blocs, fenetres;

    float historiqueCrete[2][4] {};
    double crete = 0.0;   // linéaire

    double sommeMilieu2 = 0.0, sommeCote2 = 0.0, sommeGaucheDroite = 0.0,
           sommeGauche2 = 0.0, sommeDroite2 = 0.0;

    int nFft = 0, pasTrame = 0;
    std::vector<float> hann;
    std::vector<float> anneauMilieu, anneauCote;
    int positionAnneau = 0;
    std::vector<double> travailReel, travailImaginaire;
    std::vector<double> spectreMilieu, spectreCote;
    int trames = 0;

    std::int64_t echantillons = 0;

    // Compte auquel tombent le prochain bloc, la prochaine fenêtre et la prochaine trame : entre
    // deux, la boucle par échantillon ne teste rien.
    std::int64_t prochainBloc = 0, prochaineFenetre = 0, prochaineTrame = 0;
};

// Analyse complète d'un tampon (canaux 0 et 1 ; les suivants sont ignorés).
MesuresSonie analyserSon (const juce::AudioBuffer<float>& tampon, double sampleRate);
