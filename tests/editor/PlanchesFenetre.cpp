// Planches PNG de la fenêtre entière, dans les états qu'un utilisateur rencontre : au repos, en
// forte compression, sidechain externe avec ou sans clé, Auto à l'écoute, appliqué et en erreur,
// thèmes clair et sombre, mode Fixed.

#include "Planches.h"
#include "commun/Messages.h"
#include "editor/BoutonAuto.h"
#include "editor/TolvaEditor.h"
#include "editor/theme/Palette.h"
#include "processor/TolvaProcessor.h"

#include <cmath>

namespace
{
    struct Scene
    {
        TolvaProcessor processeur;
        std::unique_ptr<TolvaEditor> editeur = std::make_unique<TolvaEditor> (processeur);

        ~Scene()
        {
            editeur.reset();
            juce::Component c;
            juce::LookAndFeel_V4 l;
            appliquerTheme (c, l, true);
        }

        void preparer()
        {
            processeur.setRateAndBufferSizeDetails (48000.0, 512);
            processeur.prepareToPlay (48000.0, 512);
        }

        void regler (const char* id, float valeur)
        {
            auto& p = *processeur.etat.getParameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (valeur));
        }

        // Des blocs de sinus à 220 Hz au niveau donné, comme l'hôte les enverrait.
        void jouer (double secondes, float niveauDb)
        {
            juce::AudioBuffer<float> bloc (2, 512);
            juce::MidiBuffer midi;
            const auto amplitude = juce::Decibels::decibelsToGain (niveauDb);
            for (int b = 0, n = 0; b < (int) (secondes * 48000.0 / 512.0); ++b)
            {
                for (int i = 0; i < 512; ++i, ++n)
                    for (int c = 0; c < 2; ++c)
                        bloc.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / 48000.0));
                processeur.processBlock (bloc, midi);
            }
        }

        // Assez de tics pour que l'aiguille et la lampe se posent, sans attendre pour de vrai.
        juce::Image vue()
        {
            for (int i = 0; i < 40; ++i)
            {
                editeur->derniereMesureMs = juce::Time::getMillisecondCounterHiRes() - 200.0;
                editeur->timerCallback();
            }
            return editeur->createComponentSnapshot (editeur->getLocalBounds(), true, 1.0f);
        }
    };
}

TEST (Planches, DISABLED_Fenetre)
{
    {
        Scene s;
        essai::ecrire (s.vue(), "fenetre-repos.png");
        s.editeur->appliquerTheme (true);
        essai::ecrire (s.vue(), "fenetre-sombre.png");
        s.editeur->appliquerTheme (false);
        essai::ecrire (s.vue(), "fenetre-claire.png");
        s.regler ("mode", 0.0f);
        essai::ecrire (s.vue(), "fenetre-fixed.png");
    }
    {
        Scene s;
        s.preparer();
        s.regler ("seuil", -40.0f);
        s.regler ("gain", 12.0f);
        s.jouer (1.0, -3.0f);
        essai::ecrire (s.vue(), "fenetre-forte-reduction.png");

        s.regler ("externe", 1.0f);
        essai::ecrire (s.vue(), "fenetre-ext-sans-cle.png");
        s.processeur.compresseur.sidechainActif.store (true);
        essai::ecrire (s.vue(), "fenetre-ext-avec-cle.png");
    }
    {
        // Sans préparation de l'hôte, Auto répond qu'il n'est pas prêt.
        Scene s;
        s.processeur.reglageAuto.clic (s.processeur.etat);
        essai::ecrire (s.vue(), "fenetre-auto-erreur.png");
    }
    {
        Scene s;
        s.preparer();
        auto& a = s.processeur.reglageAuto;
        a.clic (s.processeur.etat);
        s.jouer (2.0, -12.0f);
        essai::ecrire (s.vue(), "fenetre-auto-ecoute.png");

        s.jouer (4.5, -12.0f);
        essai::pomperJusqua ([&] { return a.etatAuto.load() == brevald::autoreglage::Auto::etatApplique; },
                             essai::attenteCalcul (10000.0));
        ASSERT_EQ (a.etatAuto.load(), brevald::autoreglage::Auto::etatApplique);
        essai::ecrire (s.vue(), "fenetre-auto-applique.png");
    }
}
