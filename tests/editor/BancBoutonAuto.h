#pragma once

#include "Repeintes.h"
#include "Souris.h"
#include "autoadjust/AutoBanc.h"
#include "commun/Messages.h"
#include "editor/BoutonAuto.h"
#include "processor/TolvaProcessor.h"

#include <memory>
#include <vector>

// Le bouton AUTO d'une vraie instance, posé dans une vraie fenêtre. Le contrôleur n'avance que
// comme chez l'utilisateur : des clics par le pair de la fenêtre, des blocs joués par processBlock,
// son minuteur sur la boucle de messages et l'analyse sur son fil de calcul.
namespace essai
{
    class BancBoutonAuto
    {
    public:
        static constexpr double frequence = 48000.0;
        // Six secondes à 48 kHz.
        static constexpr int capacite = 288000;

        // La taille que la fenêtre du plug-in lui donne. quandClic note le libellé du moment où
        // il est appelé.
        BancBoutonAuto()
        {
            bouton.setSize (196, 30);
            bouton.quandClic = [this] { libellesAuClic.push_back (bouton.libelle); };
            fenetre = std::make_unique<FenetreEssai> (bouton);
        }

        void preparer (double f = frequence) { processeur.prepareToPlay (f, 512); }

        int etat() const { return processeur.reglageAuto.etatAuto.load(); }
        int captes() const { return processeur.reglageAuto.echantillonsCaptures.load(); }

        // Chaque bloc de la voix passe la porte de la capture : le compte suit ce qui est joué.
        void jouerJusqua (int n) { autoreglage::jouer (processeur, signal, captes(), n); }

        // Le minuteur d'Auto ne tourne que sur la boucle de messages : hors d'ici, l'état ne bouge pas.
        bool attendreEtat (int e)
        {
            return pomperJusqua ([&] { return etat() == e; }, attenteCalcul (20000.0));
        }

        juce::Point<float> centre() const { return bouton.getLocalBounds().getCentre().toFloat(); }
        void cliquer() { fenetre->cliquer (centre()); }

        // Clic, six secondes de voix, puis l'analyse jusqu'au résultat appliqué.
        bool allerJusquAuResultat()
        {
            cliquer();
            jouerJusqua (capacite);
            return attendreEtat (autoreglage::Auto::etatApplique);
        }

        juce::Image rendu (float echelle = 1.0f)
        {
            return bouton.createComponentSnapshot (bouton.getLocalBounds(), true, echelle);
        }

        TolvaProcessor processeur;
        TolvaEditor::BoutonAuto bouton { processeur };
        // Les demandes de repeinte du bouton.
        EspionRepeinte& repeintes = espionner (bouton);
        std::unique_ptr<FenetreEssai> fenetre;
        const juce::AudioBuffer<float> signal = autoreglage::voix (frequence);
        std::vector<juce::String> libellesAuClic;
    };
}
