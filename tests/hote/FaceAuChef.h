#pragma once

#include "hote/Hote.h"
#include "hote/Signaux.h"
#include "network/ProcessusChef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace essai
{
    // Réduction de la dernière ligne « mesures » du membre `numero` dans `lu`, -1 s'il n'y en a pas.
    // `crete` : la réduction de crête de la même ligne.
    inline double derniereReduction (const std::string& lu, int numero, double* crete = nullptr)
    {
        const auto texte = juce::String::fromUTF8 (lu.c_str());
        const auto marque = "membre " + juce::String (numero) + " mesures : réduction ";
        if (! texte.contains (marque))
            return -1.0;
        const auto ligne = texte.fromLastOccurrenceOf (marque, false, false);
        if (crete != nullptr)
            *crete = ligne.fromFirstOccurrenceOf (juce::String::fromUTF8 ("crête "), false, false).getDoubleValue();
        return ligne.getDoubleValue();
    }

    // Le module chargé par notre hôte face à un chef déjà à l'écoute : il s'annonce, suit un
    // « regler », signale le nom de piste que l'hôte lui donne, et pendant qu'il joue envoie sa
    // réduction de gain et suit un « regler » qui la change ; contourné, sa réduction est nulle. Le chef
    // le voit partir au déchargement.
    inline void moduleFaceAuChef (ProcessusChef& chef, const juce::File& module)
    {
        int numero = 0;
        {
            hote::Hote h;
            juce::String erreur;
            ASSERT_TRUE (h.charger (module, 48000.0, 512, erreur)) << erreur;
            ASSERT_TRUE (h.preparer (48000.0, 512, {}));

            ASSERT_TRUE (chef.attendre ("plugin Tolva 1.0.1 (plugin), piste \"\"")) << chef.lu;
            EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -20.0 dB  [brut -20.0, valeur 0.5]")) << chef.lu;
            EXPECT_TRUE (chef.attendre ("  vu (VU) = GR  [brut 0.0, valeur 0.0]")) << chef.lu;

            h.signalerPiste ("Basse");
            ASSERT_TRUE (chef.attendre ("piste \"Basse\"")) << chef.lu;

            // L'hébergement VST3 de JUCE crée et détruit une première instance en chargeant : le
            // numéro du membre vivant est celui de la fiche qui porte la piste.
            const auto avantPiste = juce::String (chef.lu).upToFirstOccurrenceOf ("piste \"Basse\"", false, false);
            numero = avantPiste.fromLastOccurrenceOf ("membre ", false, false).getIntValue();
            ASSERT_GT (numero, 0);
            const auto regler = "regler " + std::to_string (numero) + " ";

            chef.commande (regler + "seuil brut -30");
            EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -30.0 dB  [brut -30.0, valeur 0.25]")) << chef.lu;
            EXPECT_FLOAT_EQ (h.parametre ("Threshold")->getValue(), 0.25f);

            chef.commande (regler + "mix valeur 0.5");
            EXPECT_TRUE (chef.attendre ("  mix (Mix) = 50 %  [brut 50.0, valeur 0.5]")) << chef.lu;
            EXPECT_FLOAT_EQ (h.parametre ("Mix")->getValue(), 0.5f);

            // Le fil audio d'un hôte : un sinus fort, bloc après bloc au rythme du temps réel, pendant
            // que ce fil-ci fait tourner la boucle de messages et parle au chef.
            juce::AudioBuffer<float> son;
            ASSERT_TRUE (hote::genererSignal ("sinus:997:-6", 48000.0, 512.0 / 48000.0 * 8.0, 2, son, erreur)) << erreur;
            std::atomic<bool> arret { false };
            std::thread audio ([&]
            {
                while (! arret)
                {
                    h.jouer (son);
                    juce::Thread::sleep (8 * 512 / 48);
                }
            });

            // Sous un seuil à -30 dB, la réduction arrive au chef par « mesures » ; à -40 dB, elle
            // grandit, preuve que le « regler » reçu en jouant touche le son.
            EXPECT_TRUE (pomperJusqua ([&] { chef.lireCeQuiEstLa(); return derniereReduction (chef.lu, numero) > 10.0; }, 5000)) << chef.lu;
            double creteA30 = 0.0;
            const auto reductionA30 = derniereReduction (chef.lu, numero, &creteA30);
            EXPECT_GT (creteA30, 10.0) << chef.lu;

            chef.commande (regler + "seuil brut -40");
            EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -40.0 dB  [brut -40.0, valeur 0.0]")) << chef.lu;
            EXPECT_FLOAT_EQ (h.parametre ("Threshold")->getValue(), 0.0f);
            chef.lu.clear();
            EXPECT_TRUE (pomperJusqua ([&] { chef.lireCeQuiEstLa(); return derniereReduction (chef.lu, numero) > reductionA30 + 3.0; }, 5000))
                << "avant " << reductionA30 << "\n" << chef.lu;

            // Contourné, il ne compresse plus : le chef voit la réduction tomber à 0 au lieu de rester
            // sur la dernière.
            h.plugin().getBypassParameter()->setValueNotifyingHost (1.0f);
            const auto nulle = "membre " + juce::String (numero) + " mesures : réduction 0.0 dB, crête 0.0 dB";
            EXPECT_TRUE (pomperJusqua ([&] { chef.lireCeQuiEstLa(); return juce::String (chef.lu).contains (nulle); }, 5000))
                << chef.lu;

            arret = true;
            audio.join();
        }

        // Module déchargé : le chef voit partir son membre.
        EXPECT_TRUE (chef.attendre ("membre " + juce::String (numero) + " parti")) << chef.lu;
        chef.commande ("quitter");
        EXPECT_EQ (chef.attendreFin (5000), 0);
    }
}
