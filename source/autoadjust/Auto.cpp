#include "autoadjust/Auto.h"

#include <cmath>
#include <system_error>

namespace brevald::autoreglage
{
    namespace
    {
        // Les textes sont en UTF-8 dans le source ; juce::String suppose de l'ASCII sans cela.
        juce::String texte (const char* utf8)
        {
            return juce::String (juce::CharPointer_UTF8 (utf8));
        }
    }

    Auto::~Auto()
    {
        stopTimer();

        // Détruire l'instance attend la fin d'une analyse en cours : le fil lit nos membres.
        if (filCalcul.joinable())
            filCalcul.join();
    }

    int Auto::longueurCapture() const
    {
        // La préparation peut redimensionner la capture depuis un autre fil que celui des messages.
        std::lock_guard<std::mutex> garde (verrou);
        return capture.getNumSamples();
    }

    float Auto::progression() const
    {
        // Sans verrou : l'éditeur l'appelle à chaque image, et la longueur ne change qu'à la préparation.
        const auto longueur = capture.getNumSamples();
        if (longueur <= 0)
            return 0.0f;

        return (float) ((double) echantillonsCaptures.load() / (double) longueur);
    }

    juce::String Auto::messageCourant() const
    {
        std::lock_guard<std::mutex> garde (verrou);
        return messagePublie;
    }

    void Auto::clic (juce::AudioProcessorValueTreeState& parametres)
    {
        etatParametres = &parametres;

        switch (etatAuto.load())
        {
            case etatRepos:
            case etatMessage:  commencerEcoute(); break;
            case etatEcoute:   arreterEcoute(); break;
            case etatApplique: remettreReglages(); break;
            default:           break; // pendant le calcul, le clic est ignoré
        }
    }

    void Auto::commencerEcoute()
    {
        if (longueurCapture() <= 0 || analyse == nullptr)
        {
            signalerErreur (texte ("le plugin n'est pas encore prêt : relance la lecture"));
            return;
        }

        echantillonsCaptures.store (0);
        publierMessage ({});
        debutEcouteMs = juce::Time::getMillisecondCounterHiRes();
        etatAuto.store (etatEcoute);

        // En dernier : le fil audio ne doit jamais ajouter à un compte périmé.
        enCapture.store (true);
        startTimer (intervalleMs);
    }

    void Auto::arreterEcoute()
    {
        enCapture.store (false);
        etatAuto.store (etatRepos);
        stopTimer();
        publierMessage (texte ("Auto arrêté."));
    }

    void Auto::remettreReglages()
    {
        appliquerValeurs (valeursAvant);
        valeursAvant.clear();
        etatAuto.store (etatRepos);
        publierMessage (texte ("Réglages d'avant l'Auto remis."));
    }

    void Auto::timerCallback()
    {
        switch (etatAuto.load())
        {
            case etatEcoute: suivreEcoute(); break;
            case etatCalcul: suivreCalcul(); break;
            default:         stopTimer(); break;
        }
    }

    void Auto::dimensionnerCapture (int canaux, int longueur)
    {
        capture.setSize (canaux, longueur);
        for (int c = 0; c < 2; ++c)
            canauxCapture[c] = c < capture.getNumChannels() ? capture.getWritePointer (c) : nullptr;
    }

    void Auto::suivreEcoute()
    {
        const auto ecouleS = (juce::Time::getMillisecondCounterHiRes() - debutEcouteMs) / 1000.0;
        if (echantillonsCaptures.load() < longueurCapture() && ecouleS < secondesEcouteMax)
            return;

        enCapture.store (false);

        // Aucun calcul ne tourne hors de l'état 2 : ce fil-là est fini, la jonction est immédiate.
        // Elle vient avant la copie, pour ne jamais écrire `copieAnalyse` sous un fil qui la lit.
        if (filCalcul.joinable())
            filCalcul.join();

        bool assez = false;
        double frequenceCalcul = 0.0;
        {
            // Le compte est relu sous le verrou : une préparation venue entre-temps d'un autre fil
            // a pu réduire la capture et le remettre à 0 ; on ne copie jamais plus que la capture.
            std::lock_guard<std::mutex> garde (verrou);
            const auto n = juce::jmin (echantillonsCaptures.load(), capture.getNumSamples());
            assez = n > 0 && n >= (int) (secondesMinimum * frequence);

            if (assez)
            {
                copieAnalyse.setSize (capture.getNumChannels(), n, false, false, true);
                for (int canal = 0; canal < capture.getNumChannels(); ++canal)
                    copieAnalyse.copyFrom (canal, 0, capture, canal, 0, n);
                frequenceCalcul = frequence;
            }
        }

        if (! assez)
        {
            signalerErreur (texte ("je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, "
                                   "puis clique sur Auto"));
            return;
        }

        etatAuto.store (etatCalcul);

        try
        {
            filCalcul = std::thread (&Auto::calculer, this, frequenceCalcul);
        }
        catch (const std::system_error&)
        {
            // Sans fil, l'état 2 attendrait un résultat qui ne viendra jamais.
            signalerErreur (texte ("le calcul a échoué"));
            return;
        }

        // Le minuteur continue : les tics suivants guettent la fin du calcul.
    }

    void Auto::suivreCalcul()
    {
        if (! calculTermine.load())
            return;

        filCalcul.join();
        calculTermine.store (false);

        if (dernierResultat.erreur.isNotEmpty())
        {
            signalerErreur (dernierResultat.erreur);
            return;
        }

        valeursAvant.clear();

        if (etatParametres != nullptr)
        {
            for (const auto& paire : dernierResultat.valeurs)
            {
                if (auto* parametre = etatParametres->getParameter (paire.first))
                {
                    const auto& plage = parametre->getNormalisableRange();
                    const auto p = juce::jlimit (0.0f, 1.0f, parametre->getValue());
                    valeursAvant.emplace_back (paire.first, plage.snapToLegalValue (plage.convertFrom0to1 (p)));
                }
            }
        }

        appliquerValeurs (dernierResultat.valeurs);
        publierMessage (dernierResultat.message);
        etatAuto.store (etatApplique);
        stopTimer();
    }

    void Auto::calculer (double frequenceCalcul)
    {
        Resultat resultat;

        try
        {
            // Une analyse vide lève std::bad_function_call, rattrapée comme les autres échecs.
            resultat = analyse (copieAnalyse, frequenceCalcul);
        }
        catch (...)
        {
            resultat = Resultat {};
            resultat.erreur = texte ("le calcul a échoué");
        }

        dernierResultat = std::move (resultat);

        // Publié après le résultat : le minuteur ne lit `dernierResultat` qu'après avoir vu ce drapeau.
        calculTermine.store (true, std::memory_order_seq_cst);
    }

    void Auto::appliquerValeurs (const Valeurs& valeurs)
    {
        if (etatParametres == nullptr)
            return;

        for (const auto& [identifiant, valeur] : valeurs)
        {
            auto* parametre = etatParametres->getParameter (identifiant);
            if (parametre == nullptr)
                continue;

            // Une valeur non finie serait bornée au haut de la plage (gain à +30 dB) : on la laisse.
            if (! std::isfinite (valeur))
                continue;

            const auto& plage = parametre->getNormalisableRange();

            // Un geste complet par paramètre : l'hôte enregistre un seul changement pour chacun.
            parametre->beginChangeGesture();
            const auto v = valeur < plage.start ? plage.start : juce::jmin (plage.end, valeur);
            parametre->setValueNotifyingHost (plage.convertTo0to1 (plage.snapToLegalValue (v)));
            parametre->endChangeGesture();
        }
    }

    void Auto::signalerErreur (const juce::String& raison)
    {
        enCapture.store (false);
        publierMessage ("Auto : " + raison + ".");
        etatAuto.store (etatMessage);
        stopTimer();
    }

    void Auto::publierMessage (const juce::String& texteEtat)
    {
        std::lock_guard<std::mutex> garde (verrou);
        messagePublie = texteEtat;
    }
}
