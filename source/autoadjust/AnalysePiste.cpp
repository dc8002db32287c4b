/*
 * Works out Auto's compressor settings for a captured track. analyserPiste classifies the track by
 * name or by sound, takes that category's target mean peak reduction and ratio, and builds fixed
 * simulation settings. RechercheSeuil replays the whole capture through a fresh Compresseur at a
 * given threshold, and chercherSeuil bisects between -40 and 0 dB toward the target. Each replay
 * runs in 64-sample blocks and gathers statistics per 0.3 s window, and bilanFenetres averages
 * only the windows loud enough to count. A last replay at the chosen threshold gives the gain and
 * the message, or an error when no window is active.
 */
#include "autoadjust/AnalysePiste.h"

#include "autoadjust/ClasseurNom.h"

#include <algorithm>
#include <cmath>

namespace brevald::autoreglage
{
    namespace
    {
        // Les textes sont en UTF-8 dans le source ; juce::String suppose de l'ASCII sans cela.
        juce::String texte (const char* utf8)
        {
            return juce::String (juce::CharPointer_UTF8 (utf8));
        }

        // Au demi près, les demis loin de zéro (std::round).
        double auDemi (double x)
        {
            // Example: 2.3 gives round(4.6) = 5, so 2.5; -1.25 gives round(-2.5) = -3, so -1.5.
            return std::round (2.0 * x) / 2.0;
        }

        // Constants for one category: its label, the suffix added when the category came from the
        // sound, the target mean peak reduction in dB, and the ratio.
        struct Categorie
        {
            const char* libelle;
            const char* reconnuAuSon;
            double cible;      // réduction crête moyenne visée, dB
            float ratio;
        };

        Categorie categorie (CategoriePiste c)
        {
            switch (c)
            {
                case CategoriePiste::Voix:    return { "Voix", " (reconnue au son)", 4.0, 3.0f };
                case CategoriePiste::BusMix:  return { "Bus / mix", " (reconnu au son)", 2.0, 2.0f };
                case CategoriePiste::Instrument:
                // Any value not listed above also falls here, with a 3 dB target.
                default:                      return { "Instrument", " (reconnu au son)", 3.0, 3.0f };
            }
        }

        // Seuls les fûts nommés comme tels se règlent « sur les coups » ; le reste joue des notes.
        bool batterieNommee (const juce::String& nomPiste)
        {
            // The name is trimmed so that surrounding spaces do not stop the name classifier from
            // matching.
            const auto type = classerNom (nomPiste.trim().toRawUTF8());
            return type == TypePiste::Kick || type == TypePiste::CaisseClaire
                || type == TypePiste::Percussions || type == TypePiste::Batterie;
        }

        juce::String phraseContexte (CategoriePiste c, bool parNom, const juce::String& nomPiste)
        {
            switch (c)
            {
                case CategoriePiste::Voix:   return " sur les phrases";
                case CategoriePiste::BusMix: return " de colle";
                case CategoriePiste::Instrument:
                default:
                    // Only instruments vary. When the category came from the sound, parNom is
                    // false, so the track gets « sur les notes » even if its name is a drum's.
                    return parNom && batterieNommee (nomPiste) ? " sur les coups" : " sur les notes";
            }
        }
    }

    int tailleFenetre (double sampleRate)
    {
        // Example: 48 kHz gives lround(14 400) = 14 400 samples; the 64 floor only applies below
        // roughly 213 Hz.
        return (int) std::max (64L, std::lround (0.3 * sampleRate));
    }

    int canauxSimules (const juce::AudioBuffer<float>& capture)
    {
        // A capture with more than two channels is simulated in stereo; one with no channel still
        // gets one.
        return juce::jlimit (1, 2, capture.getNumChannels());
    }

    std::vector<StatsFenetre> simulerFenetres (const juce::AudioBuffer<float>& capture, double sampleRate,
                                               const ReglagesCompresseur& reglages)
    {
        const int n = capture.getNumSamples();
        // The empty result reaches bilanFenetres as a bilan with no active window, which
        // analyserPiste reports as an error.
        if (n <= 0 || sampleRate <= 0.0)
            return {};

        // Une capture sans canal n'a rien à lire : on simule un canal muet plutôt que de lire à côté.
        const int canauxLus = std::min (capture.getNumChannels(), 2);
        const int ch = canauxSimules (capture);

        // A new engine on every call: no envelope carries over from a previous threshold, so every
        // threshold starts from the same state.
        Compresseur moteur;
        moteur.preparer (sampleRate, blocSimulation, ch);
        juce::AudioBuffer<float> brouillon (ch, blocSimulation);
        // Cleared once: any simulated channel that is never copied from the capture stays silent
        // for the whole run.
        brouillon.clear();

        const int W = tailleFenetre (sampleRate);
        // Example: 6 s at 48 kHz is n = 288 000 and W = 14 400, so 21 windows. The last block
        // starts at 287 936, in window 19, so window 20 never gets a block.
        std::vector<StatsFenetre> fenetres ((size_t) (n / W + 1));

        for (int p = 0; p < n; p += blocSimulation)
        {
            const int len = std::min (blocSimulation, n - p);
            // The whole block is charged to the window of its first sample, even if it crosses
            // into the next one.
            auto& fenetre = fenetres[(size_t) (p / W)];

            for (int c = 0; c < canauxLus; ++c)
            {
                const float* source = capture.getReadPointer (c, p);
                float* destination = brouillon.getWritePointer (c);
                double energie = 0.0;

                for (int i = 0; i < len; ++i)
                {
                    // The block is copied into the scratch buffer because traiter writes in place
                    // and the capture is const.
                    destination[i] = source[i];
                    energie += (double) source[i] * (double) source[i];
                }

                // Energy is taken from the input before compression, so activity is judged on what
                // was played, summed over the channels read.
                fenetre.energie += energie;
            }

            // No sidechain is passed, so the simulation always keys on the signal itself.
            moteur.traiter (brouillon.getArrayOfWritePointers(), ch, len, reglages, nullptr, 0);

            // The reduction is read once per block, after traiter, so the peak per window has a
            // resolution of 64 samples.
            const double r = (double) moteur.reductionGain.load();
            fenetre.reductionMax = std::max (fenetre.reductionMax, r);
            fenetre.reductionSomme += r;
            fenetre.blocs += 1;
            // Counts ch channels per sample, the same count simulerCompresseur passes to
            // bilanFenetres through canauxSimules.
            fenetre.echantillons += (std::int64_t) len * ch;
        }

        return fenetres;
    }

    BilanSimulation bilanFenetres (const std::vector<StatsFenetre>& fenetres, int canaux, int fenetre)
    {
        std::vector<double> niveaux;
        niveaux.reserve (fenetres.size());
        // -200 is below any real level, and it is also the value given to windows that are too
        // short.
        double plusFort = -200.0;

        for (const auto& f : fenetres)
        {
            // Moins d'un tiers de fenêtre : trop court pour un niveau, donc jamais active.
            const double niveau = f.echantillons * 3 < (std::int64_t) canaux * fenetre
                                      ? -200.0
                                      : 10.0 * std::log10 (f.energie / (double) f.echantillons + 1e-20);
            niveaux.push_back (niveau);
            plusFort = std::max (plusFort, niveau);
        }

        BilanSimulation bilan;
        double sommeCretes = 0.0, sommeReductions = 0.0;
        std::int64_t blocs = 0;

        for (size_t i = 0; i < fenetres.size(); ++i)
        {
            // Two gates: an absolute one at -60 dB and a relative one 30 dB under the loudest
            // window. Example: if the loudest is -10 dB, anything under -40 dB is dropped.
            if (niveaux[i] < -60.0 || niveaux[i] < plusFort - 30.0)
                continue;

            ++bilan.fenetresActives;
            sommeCretes += fenetres[i].reductionMax;
            sommeReductions += fenetres[i].reductionSomme;
            blocs += fenetres[i].blocs;
        }

        if (bilan.fenetresActives > 0)
        {
            bilan.reductionCreteMoyenne = sommeCretes / bilan.fenetresActives;
            // Averaged per block over all active windows, not per window; with fewer than two
            // blocks the divisor is 1.
            bilan.reductionMoyenne = sommeReductions / (double) (blocs < 2 ? 1 : blocs);
        }

        return bilan;
    }

    BilanSimulation simulerCompresseur (const juce::AudioBuffer<float>& capture, double sampleRate,
                                        const ReglagesCompresseur& reglages)
    {
        // Passes the channel count and window size that simulerFenetres used, so the one-third
        // fill rule compares the same units.
        return bilanFenetres (simulerFenetres (capture, sampleRate, reglages), canauxSimules (capture),
                              tailleFenetre (sampleRate));
    }

    ReglagesCompresseur reglagesSimulation (float ratio)
    {
        // Apart from gain, these are the values analyserPiste writes to resultat.valeurs, so the
        // applied result matches what was simulated.
        ReglagesCompresseur r;
        // A placeholder: RechercheSeuil and analyserPiste overwrite the threshold before each
        // simulation.
        r.seuil = (float) seuilMin;
        r.ratio = ratio;
        r.attaque = 10.0f;
        r.relache = 0.4f;
        r.gain = 0.0f;
        r.mode = 1;
        r.compression = true;
        r.mix = 100.0f;
        r.filtre = 80.0f;
        r.externe = false;
        return r;
    }

    RechercheSeuil::RechercheSeuil (const juce::AudioBuffer<float>& captureAnalysee, double sampleRate,
                                    ReglagesCompresseur reglagesDepart)
        : capture (captureAnalysee), frequence (sampleRate), reglages (reglagesDepart)
    {
        reglages.seuil = (float) seuilMin;
        // Two full simulations at construction, at -40 dB and at 0 dB; reglages is left at 0 dB
        // until reductionPourSeuil changes it.
        reductionMoins40 = simulerCompresseur (capture, frequence, reglages).reductionCreteMoyenne;
        reglages.seuil = (float) seuilMax;
        reductionZero = simulerCompresseur (capture, frequence, reglages).reductionCreteMoyenne;
    }

    // Thresholds at or beyond the bounds reuse the cached ends. Any other threshold costs one full
    // simulation, with only the seuil field changed in reglages.
    double RechercheSeuil::reductionPourSeuil (double seuil)
    {
        if (seuil <= seuilMin)
            return reductionMoins40;
        if (seuil >= seuilMax)
            return reductionZero;

        reglages.seuil = (float) seuil;
        return simulerCompresseur (capture, frequence, reglages).reductionCreteMoyenne;
    }

    double chercherSeuil (double cible, double reductionBas, double reductionHaut,
                          const std::function<double (double)>& reductionPourSeuil)
    {
        // Reduction falls as the threshold rises, so if -40 dB does not reach the target, no
        // threshold in range can.
        if (cible >= reductionBas)
            return seuilMin;     // même au plus bas, la cible n'est pas atteinte
        // If even 0 dB reaches the target, the highest threshold wins without any further
        // simulation.
        if (reductionHaut >= cible)
            return seuilMax;

        double bas = seuilMin, haut = seuilMax;

        // Twelve halvings of the 40 dB span leave about 0.01 dB before rounding. With the two end
        // simulations and the final one, a track runs the engine 15 times.
        for (int i = 0; i < pasBissection; ++i)
        {
            const double milieu = (bas + haut) / 2.0;
            // Trop peu de réduction : le seuil doit descendre.
            if (reductionPourSeuil (milieu) < cible)
                haut = milieu;
            else
                bas = milieu;
        }

        // Example: a final interval around -17.8 dB becomes -18.
        return auDemi ((bas + haut) / 2.0);
    }

    juce::String texteDecibels (double valeurDb, bool avecPlus)
    {
        const double r = auDemi (valeurDb);
        const double grandeur = std::abs (r);

        // Example: -3.5 gives magnitude 3.5 and the text "3,5" with a comma; -4.0 gives "4",
        // printed as an integer.
        const auto chiffres = std::abs (grandeur - std::round (grandeur)) > 0.01
                                  ? juce::String (grandeur, 1).replaceCharacter ('.', ',')
                                  : juce::String ((long long) std::llround (grandeur));

        juce::String signe;
        // The 0.01 tolerance means a value that rounds to zero gets no sign at all.
        if (r < -0.01)
            signe = texte ("\xe2\x88\x92");     // U+2212
        else if (avecPlus && r > 0.01)
            signe = "+";

        return signe + chiffres + " dB";
    }

    Resultat analyserPiste (const juce::AudioBuffer<float>& capture, double sampleRate, const juce::String& nomPiste)
    {
        // Le moteur simulé calcule comme sur le fil audio, dénormaux écrasés : mêmes nombres, et pas
        // de ralentissement sur les fins de notes qui s'éteignent.
        juce::ScopedNoDenormals sansDenormaux;

        // classerPiste sets parNom to tell whether the name decided the category or the sound did.
        bool parNom = true;
        const auto classe = classerPiste (nomPiste, capture, sampleRate, parNom);
        const auto cat = categorie (classe);

        auto reglages = reglagesSimulation (cat.ratio);
        // Construction already runs the two end simulations.
        RechercheSeuil recherche (capture, sampleRate, reglages);

        const double s = chercherSeuil (cat.cible, recherche.reductionBas(), recherche.reductionHaut(),
                                        [&recherche] (double seuil) { return recherche.reductionPourSeuil (seuil); });

        reglages.seuil = (float) juce::jlimit (seuilMin, seuilMax, s);
        // One last simulation at the kept threshold supplies both the mean peak reduction shown in
        // the message and the mean reduction used for the gain.
        const auto finale = simulerCompresseur (capture, sampleRate, reglages);

        Resultat resultat;

        // No active window means silence or a capture too short for any window. Only the error is
        // set, and valeurs stays empty.
        if (finale.fenetresActives == 0)
        {
            resultat.erreur = texte ("je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, "
                                     "puis clique sur Auto");
            return resultat;
        }

        const double P = finale.reductionCreteMoyenne;
        // Make-up gain is the mean reduction rounded to half a dB and limited to 0 to 30 dB.
        // Example: 3.26 becomes 3.5.
        const float gain = (float) juce::jlimit (0.0, 30.0, auDemi (finale.reductionMoyenne));

        resultat.valeurs = {
            { "compression", 1.0f },
            { "mode",        1.0f },
            { "ratio",       cat.ratio },
            { "attaque",     10.0f },
            { "relache",     0.4f },
            { "seuil",       reglages.seuil },
            { "gain",        gain },
            { "filtre",      80.0f },
            { "externe",     0.0f },
            { "mix",         100.0f },
        };

        auto message = juce::String (cat.libelle);
        // The « reconnu(e) au son » suffix is added only when the name did not decide the
        // category.
        if (! parNom)
            message << cat.reconnuAuSon;

        // Example for a track named as a vocal: « Voix : Threshold −18 dB, 3:1 → ~4 dB sur les
        // phrases, Gain +2,5 dB ».
        message << " : Threshold " << texteDecibels (reglages.seuil, false)
                << ", " << juce::String ((int) cat.ratio)
                << texte (":1 \xe2\x86\x92 ~")     // U+2192
                << juce::String ((long long) std::llround (P)) << " dB"
                << phraseContexte (classe, parNom, nomPiste)
                << ", Gain " << texteDecibels (gain, true);

        // The -39.99 tolerance catches a threshold at exactly -40. The note is added only when the
        // result falls more than 1 dB short of the target.
        if (s <= -39.99 && P < cat.cible - 1.0)
            message << texte (" (piste très douce : Threshold au plus bas)");

        resultat.message = message;
        return resultat;
    }
}
