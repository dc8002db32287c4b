// Auto dans une instance, avec une vraie boucle de messages : clic, six secondes jouées par
// processBlock, calcul sur son fil, application en gestes vus par l'hôte, puis annulation.

#include "autoadjust/AnalysePiste.h"
#include "autoadjust/AutoBanc.h"
#include "commun/Allegement.h"
#include "commun/Messages.h"
#include "processor/TolvaProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace
{
    using essai::autoreglage::jouer;
    using essai::autoreglage::voix;

    juce::String utf8 (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); }

    constexpr double frequence = 48000.0;
    constexpr int bloc = 512;
    constexpr double pi = 3.14159265358979323846;

    // Ce que l'hôte reçoit : chaque début de geste, valeur et fin de geste, dans l'ordre.
    struct Hote : juce::AudioProcessorListener
    {
        struct Evenement
        {
            char genre;      // 'd' début, 'v' valeur, 'f' fin
            int indice;
            float valeur;
            bool operator== (const Evenement& autre) const
            {
                return genre == autre.genre && indice == autre.indice && std::abs (valeur - autre.valeur) < 1e-6f;
            }
        };
        std::vector<Evenement> evenements;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int indice, float valeur) override
        {
            evenements.push_back ({ 'v', indice, valeur });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int indice) override
        {
            evenements.push_back ({ 'd', indice, 0.0f });
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int indice) override
        {
            evenements.push_back ({ 'f', indice, 0.0f });
        }
    };

    // Grosse caisse : un 55 Hz qui retombe en 60 ms avec un clic d'attaque, deux coups par seconde.
    // Le silence entre les coups reste au-dessus du seuil de capture : rien n'est sauté.
    juce::AudioBuffer<float> batterie()
    {
        const int n = (int) (6.0 * frequence);
        const int periode = (int) (0.5 * frequence);
        juce::AudioBuffer<float> b (2, n);
        juce::Random alea (3);
        for (int i = 0; i < n; ++i)
        {
            const double t = (i % periode) / frequence;
            const double x = 0.8 * std::exp (-t / 0.06) * std::sin (2.0 * pi * 55.0 * t)
                           + 0.3 * std::exp (-t / 0.003) * (alea.nextDouble() * 2.0 - 1.0)
                           + 0.002 * std::sin (2.0 * pi * 110.0 * i / frequence);
            b.setSample (0, i, (float) x);
            b.setSample (1, i, (float) x);
        }
        return b;
    }

    float valeurEnUnites (TolvaProcessor& p, const juce::String& id)
    {
        auto* parametre = p.etat.getParameter (id);
        return parametre->convertFrom0to1 (parametre->getValue());
    }

    void regler (TolvaProcessor& p, const juce::String& id, float valeur)
    {
        auto* parametre = p.etat.getParameter (id);
        parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
    }

    // Chaque valeur est un geste complet, dans l'ordre de la liste : début, valeur, fin.
    void verifierGestes (TolvaProcessor& p, const std::vector<Hote::Evenement>& vus,
                         const std::vector<std::pair<juce::String, float>>& valeurs, const char* quoi)
    {
        std::vector<Hote::Evenement> attendus;
        for (const auto& [id, v] : valeurs)
        {
            auto* parametre = p.etat.getParameter (id);
            const auto& plage = parametre->getNormalisableRange();
            const int indice = parametre->getParameterIndex();
            attendus.push_back ({ 'd', indice, 0.0f });
            attendus.push_back ({ 'v', indice, plage.convertTo0to1 (plage.snapToLegalValue (v)) });
            attendus.push_back ({ 'f', indice, 0.0f });
        }
        EXPECT_EQ (vus.size(), attendus.size()) << quoi;
        for (size_t i = 0; i < std::min (vus.size(), attendus.size()); ++i)
            EXPECT_TRUE (vus[i] == attendus[i]) << quoi << " : événement " << i << " " << vus[i].genre
                                                << vus[i].indice << " au lieu de " << attendus[i].genre
                                                << attendus[i].indice;
    }

    struct Cas
    {
        const char* quoi;
        juce::AudioBuffer<float> signal;
        const char* piste;          // nullptr : l'hôte ne dit rien
        const char* debutRapport;
        const char* phrase;
    };
}

TEST (AutoBoutEnBout, EcouteCalculApplicationEtAnnulation)
{
    const Cas cas[] = {
        { "voix sans nom", voix (frequence), nullptr, "Voix (reconnue au son) : Threshold ", " sur les phrases, Gain " },
        { "grosse caisse nommée par l'hôte", batterie(), "Kick", "Instrument : Threshold ", " sur les coups, Gain " },
    };

    // Des réglages d'avant très éloignés de ce qu'Auto choisit, pour que l'annulation se voie.
    const std::pair<const char*, float> avant[] = {
        { "seuil", -6.0f }, { "ratio", 8.0f }, { "attaque", 120.0f }, { "relache", 2.5f }, { "gain", 12.0f },
        { "mode", 0.0f }, { "compression", 0.0f }, { "mix", 40.0f }, { "filtre", 20.0f }, { "externe", 1.0f },
    };

    // Sous sanitiseur, la voix seule : la grosse caisse suit le même trajet entre les fils et ne change
    // que le classement, calcul pur vérifié là aussi par AnalysePiste ; un nom donné par l'hôte
    // jusqu'au fil du calcul, LeCalculNeTientPasLeVerrouDuMembre le fait passer.
    const auto nombreDeCas = essai::ordinaireOuAllege (std::size (cas), (size_t) 1);
    for (size_t i = 0; i < nombreDeCas; ++i)
    {
        const auto& c = cas[i];
        TolvaProcessor p;
        p.prepareToPlay (frequence, bloc);
        if (c.piste != nullptr)
        {
            juce::AudioProcessor::TrackProperties proprietes;
            proprietes.name = c.piste;
            p.updateTrackProperties (proprietes);
        }

        std::map<juce::String, float> valeursAvant;
        for (const auto& [id, v] : avant)
        {
            regler (p, id, v);
            valeursAvant[id] = valeurEnUnites (p, id);
        }
        regler (p, "vu", 1.0f);

        Hote hote;
        p.addListener (&hote);

        p.reglageAuto.clic (p.etat);
        ASSERT_EQ (p.reglageAuto.etatAuto.load(), 1) << c.quoi;

        jouer (p, c.signal);
        EXPECT_EQ (p.reglageAuto.echantillonsCaptures.load(), c.signal.getNumSamples()) << c.quoi;
        EXPECT_FALSE (p.reglageAuto.enCapture.load()) << c.quoi;

        ASSERT_TRUE (essai::pomperJusqua ([&] { return p.reglageAuto.etatAuto.load() >= 3; }, essai::attenteCalcul (20000.0))) << c.quoi;
        ASSERT_EQ (p.reglageAuto.etatAuto.load(), 3) << c.quoi << " : " << p.reglageAuto.messageCourant();

        // Le calcul a vu exactement ce qui a été joué, et le nom que l'hôte a donné.
        const auto attendu = brevald::autoreglage::analyserPiste (c.signal, frequence,
                                                                  c.piste != nullptr ? c.piste : "");
        ASSERT_TRUE (attendu.erreur.isEmpty()) << c.quoi;
        ASSERT_EQ (attendu.valeurs.size(), 10u) << c.quoi;

        const auto rapport = p.reglageAuto.messageCourant();
        EXPECT_EQ (rapport, attendu.message) << c.quoi;
        EXPECT_TRUE (rapport.startsWith (c.debutRapport)) << c.quoi << " : " << rapport;
        EXPECT_TRUE (rapport.contains (c.phrase)) << c.quoi << " : " << rapport;
        std::cout << "[ rapport  ] " << rapport << std::endl;

        for (const auto& [id, v] : attendu.valeurs)
            EXPECT_NEAR (valeurEnUnites (p, id), v, 1e-3f) << c.quoi << " : " << id;
        EXPECT_EQ (valeurEnUnites (p, "vu"), 1.0f) << c.quoi;     // pas dans le résultat : intouché
        verifierGestes (p, hote.evenements, attendu.valeurs, c.quoi);

        // Second clic : les valeurs d'avant reviennent, une par geste, dans le même ordre.
        hote.evenements.clear();
        p.reglageAuto.clic (p.etat);
        EXPECT_EQ (p.reglageAuto.etatAuto.load(), 0) << c.quoi;
        EXPECT_EQ (p.reglageAuto.messageCourant(), utf8 ("Réglages d'avant l'Auto remis.")) << c.quoi;

        std::vector<std::pair<juce::String, float>> remises;
        for (const auto& [id, v] : attendu.valeurs)
        {
            EXPECT_NEAR (valeurEnUnites (p, id), valeursAvant[id], 1e-3f) << c.quoi << " : " << id;
            remises.push_back ({ id, valeursAvant[id] });
        }
        verifierGestes (p, hote.evenements, remises, c.quoi);

        p.removeListener (&hote);
    }
}

TEST (AutoBoutEnBout, LeCalculNeTientPasLeVerrouDuMembre)
{
    // Le nom est copié sous le verrou du membre, puis le verrou est rendu : pendant la seconde que dure
    // le calcul, le fil réseau et l'hôte doivent pouvoir le prendre.
    TolvaProcessor p;
    p.prepareToPlay (frequence, bloc);
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = "Lead Vox";
    p.updateTrackProperties (proprietes);

    p.reglageAuto.clic (p.etat);
    jouer (p, voix (frequence));
    ASSERT_TRUE (essai::pomperJusqua ([&] { return p.reglageAuto.etatAuto.load() == 2; }, 1000.0));
    juce::Thread::sleep (100);

    std::unique_lock<std::mutex> verrou (p.membreReseau.verrou, std::defer_lock);
    const auto pris = [&] { return verrou.try_lock(); };
    ASSERT_TRUE (essai::pomperJusqua (pris, 200.0));

    // Verrou tenu jusqu'au bout : le calcul n'en a plus besoin.
    ASSERT_TRUE (essai::pomperJusqua ([&] { return p.reglageAuto.etatAuto.load() >= 3; }, essai::attenteCalcul (20000.0)));
    verrou.unlock();
    EXPECT_EQ (p.reglageAuto.etatAuto.load(), 3);
    EXPECT_TRUE (p.reglageAuto.messageCourant().startsWith ("Voix : Threshold ")) << p.reglageAuto.messageCourant();
}
