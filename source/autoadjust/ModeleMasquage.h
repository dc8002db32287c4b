#pragma once

#include "autoadjust/AnalyseurSonie.h"
#include "autoadjust/ClasseurNom.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace brevald::autoreglage
{
    // Une piste du mix telle que le modèle la voit : ses mesures, sa classe, sa plage de gain.
    struct PisteMix
    {
        juce::String nom;                   // pour l'appelant ; le modèle ne le lit pas
        MesuresSonie mesuresPiste;
        std::int32_t classe = static_cast<std::int32_t> (TypePiste::Inconnu);
        double gainMin = -std::numeric_limits<double>::infinity();   // dB ; sans limite par défaut
        double gainMax = std::numeric_limits<double>::infinity();
    };

    struct PlafondCrete;
    struct CibleSonie;

    // Estime la sonie et la crête d'un mix quand un ensemble de pistes suit une valeur d'essai x
    // (un gain en dB). Aucun état propre : chaque appel lit le contexte tel qu'il est à cet instant.

    class ModeleMasquage
    {
    public:
        // Les tableaux par piste ont au moins nombrePistes entrées (la sélection peut être plus
        // courte : les bits absents valent 0). Sinon le contexte est incohérent, les estimations
        // valent NaN et les prédicats refusent plutôt que de lire hors des tableaux.
        struct Contexte
        {
            int nombrePistes = 0;
            std::vector<PisteMix> pistes;
            std::vector<std::uint32_t> selection;   // piste i : bit i % 32 du mot i / 32
            std::vector<double> decalages;          // dB, ajoutés à x pour chaque piste
            std::vector<double> niveauxCrete;       // dB, niveau d'une piste sélectionnée pour creteMix
            std::vector<double> niveauxSonie;       // dB, niveau d'une piste sélectionnée pour sonieMix
            bool margeActive = false;
            double plafond = 0.0;                   // dB, plafond de crête de la marge
            double decalageSonie = 0.0;             // dB, ajouté au résultat de sonieMix
        };

        explicit ModeleMasquage (const Contexte& c) : contexte (c) {}
        explicit ModeleMasquage (Contexte&&) = delete;   // la référence survivrait au contexte

        // Les prédicats gardent une référence au contexte : il doit vivre plus longtemps qu'eux.
        PlafondCrete sousPlafondCrete (double limite) const;
        CibleSonie sousCibleSonie (double limite, double ajout) const;

        static double versPuissance (double x);

        // Niveau d'une piste pondéré par son spectre, en dB ; -200 sans sonie mesurée.
        static double sonieSpectrale (const MesuresSonie& m);

        // Marge de crête de la piste i en dB ; 1000 quand rien ne la limite.
        double margeCrete (int i) const;

        // Gain que reçoit la piste i à la valeur d'essai x, en dB.
        double gainPiste (int i, double x) const;

        double sonieMix (double x) const;
        double creteMix (double x) const;

        // Somme des niveaux plus le facteur de crête moyen, pondéré par les niveaux.
        static double creteDepuisNiveaux (const std::vector<double>& cretes, const std::vector<double>& niveaux);

        bool selectionnee (int i) const;

    private:
        bool coherent() const;
        bool pisteLisible (int i) const;

        const Contexte& contexte;
    };

    // Prédicat bool (double) : vrai tant que la crête estimée reste strictement sous `limite`.
    struct PlafondCrete
    {
        ModeleMasquage modele;
        double limite;
        bool operator() (double x) const { return limite > modele.creteMix (x); }
    };

    // Prédicat bool (double) : vrai tant que la sonie estimée plus `ajout` reste sous `limite`.
    struct CibleSonie
    {
        ModeleMasquage modele;
        double limite;
        double ajout;
        bool operator() (double x) const { return limite > modele.sonieMix (x) + ajout; }
    };
}
