#include "engine/Compresseur.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Sans branche, pour que la boucle se vectorise : elle passe sur chaque bloc.
    void assainir (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = echantillonSain (x[i]);
    }

    // Un réglage non fini (NaN, ±infini) compte pour le défaut de son champ. Les bornes du moteur
    // laissent passer un NaN, le seuil n'en a aucune (infini moins infini), et une seule valeur
    // indéfinie entrée dans une enveloppe ou un lissage y resterait jusqu'à la prochaine
    // préparation. Un réglage fini passe tel quel.
    ReglagesCompresseur reglagesFinis (ReglagesCompresseur r) noexcept
    {
        const ReglagesCompresseur defaut;
        const auto fini = [] (float x, float d) { return std::isfinite (x) ? x : d; };

        r.seuil = fini (r.seuil, defaut.seuil);
        r.ratio = fini (r.ratio, defaut.ratio);
        r.attaque = fini (r.attaque, defaut.attaque);
        r.relache = fini (r.relache, defaut.relache);
        r.gain = fini (r.gain, defaut.gain);
        r.mix = fini (r.mix, defaut.mix);
        r.filtre = fini (r.filtre, defaut.filtre);
        return r;
    }
}

void coefficientsPasseHaut (PasseHaut& filtre, double fc, double fs) noexcept
{
    const double f = std::min (0.45 * fs, fc);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * f / fs;
    const double cosW0 = std::cos (w0);
    const double alpha = std::sin (w0) / 1.41421356;
    const double a0 = 1.0 + alpha;

    filtre.b0 = (1.0 + cosW0) * 0.5 / a0;
    filtre.b1 = -(1.0 + cosW0) / a0;
    filtre.b2 = filtre.b0;
    filtre.a1 = -2.0 * cosW0 / a0;
    filtre.a2 = (1.0 - alpha) / a0;
}

void Compresseur::preparer (double frequenceEchantillonnage, int tailleBlocMax, int nombreCanaux)
{
    frequence = frequenceEchantillonnage;
    canaux = nombreCanaux < 1 ? 1 : std::min (nombreCanaux, 2);
    blocMax = std::max (32, tailleBlocMax);

    // L'ancien suréchantillonneur n'est détruit qu'une fois le nouveau en place.
    auto nouveau = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) canaux, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    nouveau->initProcessing ((size_t) blocMax);
    std::swap (surechantillonneur, nouveau);
    nouveau.reset();

    // Latence entière (49 échantillons ici) : le chemin sec est retardé d'autant pour rester aligné.
    latence = (int) std::lroundf (surechantillonneur->getLatencyInSamples());

    if (tamponTraite.getNumChannels() != canaux || tamponTraite.getNumSamples() != blocMax)
        tamponTraite.setSize (canaux, blocMax);

    const auto tailleLigne = (size_t) std::max (latence, 1);

    for (auto& ligne : lignesSeches)
        ligne.assign (tailleLigne, 0.0f);

    positionLigne = 0;
    dernierFiltre = -1.0f;

    const double pole = std::exp (-2.0 * juce::MathConstants<double>::pi * 8.0 / frequence);

    for (auto& bloqueur : bloqueursContinu)
        bloqueur = { pole, 0.0, 0.0 };

    detecteurCoef = 1.0 - std::exp (-1.0 / (0.005 * frequence));
    coefLissage = (float) (1.0 - std::exp (-1.0 / (0.02 * frequence)));

    surechantillonneur->reset();

    for (auto& filtre : passeHaut)
        filtre.z1 = filtre.z2 = 0.0;

    detecteurCarre = 0.0;
    enveloppeManuelle = 0.0f;
    optoRapide = 0.0f;
    optoLente = 0.0f;
    optoMemoire = 0.0f;
    lissageMarche = 1.0f;
    lissageMix = -1.0f;
    lissageGain = -1.0f;
    etatLampe = 0.0f;
    sommes = {};
}

inline float Compresseur::pasLigne (int c, float x) noexcept
{
    if (latence <= 0)
        return x;

    auto& ligne = lignesSeches[c];
    const float sec = ligne[(size_t) positionLigne];
    ligne[(size_t) positionLigne] = x;
    return sec;
}

void Compresseur::traiterMorceau (float* const* canauxAudio, int nombreCanaux, int nombreEchantillons,
                                  const ReglagesCompresseur& reglagesDonnes,
                                  const float* const* canauxCle, int nombreCanauxCle) noexcept
{
    const int nCh = nombreCanaux < 1 ? 1 : std::min (nombreCanaux, canaux);
    const int n = std::max (nombreEchantillons, 0);

    const bool cleFournie = canauxCle != nullptr && nombreCanauxCle > 0;
    sidechainActif.store (cleFournie);

    // L'entrée est à nous le temps du bloc (la sortie l'écrase) : passée une fois ici par la porte,
    // elle arrive la même au détecteur, au traité et au sec.
    for (int c = 0; c < nCh; ++c)
        assainir (canauxAudio[c], n);

    // Un moteur jamais préparé n'a ni tampon ni suréchantillonneur : le son passe tel quel.
    if (surechantillonneur == nullptr)
        return;

    const auto reglages = reglagesFinis (reglagesDonnes);

    // Valeurs du bloc : coefficients calculés en double une fois ici, jamais par échantillon.
    const bool cleExterne = reglages.externe && cleFournie;
    const bool filtreActif = reglages.filtre > 20.5f;

    if (filtreActif && std::abs (reglages.filtre - dernierFiltre) > 0.01f)
    {
        for (auto& filtre : passeHaut)
            coefficientsPasseHaut (filtre, reglages.filtre, frequence);

        dernierFiltre = reglages.filtre;
    }

    // Les coefficients des enveloppes restent en double, comme elles.
    const float ratio = reglages.ratio < 1.0f ? 1.0f : std::min (reglages.ratio, 20.0f);
    const double coefAttaque = 1.0 - std::exp (-1.0 / ((double) std::max (reglages.attaque, 0.5f) * 0.001 * frequence));
    const double coefRelache = 1.0 - std::exp (-1.0 / ((double) std::max (reglages.relache, 0.05f) * frequence));
    const double coefRelacheRapide = 1.0 - std::exp (-1.0 / (0.06 * frequence));
    const double coefMontee = 1.0 / (3.0 * frequence);
    const double coefDescente = 1.0 / (5.0 * frequence);
    const double unSurDixMs = 1.0 / (0.01 * frequence);
    const double unSurFrequence = 1.0 / frequence;
    const float cibleMarche = reglages.compression ? 1.0f : 0.0f;

    const float gainDb = reglages.gain < 0.0f ? 0.0f : std::min (reglages.gain, 30.0f);
    const float cibleGain = std::exp (gainDb * facteurDecibels);

    if (lissageGain < 0.0f)
        lissageGain = cibleGain;

    float cibleMix = reglages.mix / 100.0f;
    cibleMix = cibleMix < 0.0f ? 0.0f : std::min (cibleMix, 1.0f);

    if (lissageMix < 0.0f)
        lissageMix = cibleMix;

    const float seuil = reglages.seuil;
    const int mode = reglages.mode;

    double energieEntree = sommes.energieEntree;
    double energieSortie = sommes.energieSortie;
    float derniereReduction = sommes.derniereReduction;
    float crete = sommes.crete;

    float* traite[2] = { tamponTraite.getWritePointer (0), tamponTraite.getWritePointer (nCh - 1) };

    // L'état vit dans des locales pendant le bloc : le compilateur les garde en registres.
    double detecteur = detecteurCarre;
    const double coefDetecteur = detecteurCoef;
    double manuelle = enveloppeManuelle;
    double rapide = optoRapide;
    double lente = optoLente;
    double memoire = optoMemoire;
    float marche = lissageMarche;
    float gainLisse = lissageGain;
    float mixLisse = lissageMix;
    const float lissage = coefLissage;

    for (int w = 0; w < n; w += blocMax)
    {
        const int taille = std::min (blocMax, n - w);

        // Passe 1, en deux boucles aux mêmes calculs : le détecteur ne dépend pas des enveloppes,
        // il peut donc courir seul devant. Son niveau attend à l'indice m du dernier canal du tampon
        // traité, que la seconde boucle lit avant d'y écrire gain × entrée.
        float* niveaux = traite[nCh - 1];

        for (int m = 0; m < taille; ++m)
        {
            double cleCarre = 0.0;

            for (int c = 0; c < nCh; ++c)
            {
                const float x = canauxAudio[c][w + m];
                energieEntree += (double) x * (double) x;

                double k = cleExterne ? (double) echantillonSain (canauxCle[std::min (c, nombreCanauxCle - 1)][w + m])
                                      : (double) x;

                if (filtreActif)
                {
                    auto& f = passeHaut[c];
                    const double y = f.b0 * k + f.z1;
                    f.z1 = f.b1 * k - f.a1 * y + f.z2;
                    f.z2 = f.b2 * k - f.a2 * y;
                    k = y;
                }

                cleCarre = std::max (cleCarre, k * k);
            }

            detecteur += (cleCarre - detecteur) * coefDetecteur;

            // Le facteur 2 fait lire à un sinus de crête A son niveau 20 log10 A.
            niveaux[m] = 10.0f * std::log10 ((float) (2.0 * detecteur + 1e-20));
        }

        for (int m = 0; m < taille; ++m)
        {
            const double statique = courbeReduction (niveaux[m] - seuil, ratio);

            manuelle += (statique - manuelle) * (statique > manuelle ? coefAttaque : coefRelache);

            // Cellule optique : l'attaque accélère avec l'écart, la relâche lente s'allonge avec la mémoire.
            // Des inverses calculés par bloc : la chaîne d'un échantillon au suivant ne porte aucune division.
            const double f0 = rapide, s0 = lente, m0 = memoire;
            const double coefCellule = std::min (1.0, (std::max (0.0, statique - (s0 + f0) * 0.5) * (1.0 / 6.0) + 1.0) * unSurDixMs);
            const double coefRelacheLente = unSurFrequence / (4.5 * m0 + 0.5);

            rapide = f0 + (statique - f0) * (statique > f0 ? coefCellule : coefRelacheRapide);
            lente = s0 + (statique - s0) * (statique > s0 ? coefCellule : coefRelacheLente);
            memoire = statique > 1.0 ? m0 + (1.0 - m0) * coefMontee
                                     : m0 + (0.0 - m0) * coefDescente;

            const double optique = (lente + rapide) / 2.0;
            const double choisie = mode == 0 ? optique
                                 : mode == 1 ? manuelle
                                             : std::max (manuelle, optique);

            marche += (cibleMarche - marche) * lissage;
            gainLisse += (cibleGain - gainLisse) * lissage;

            // Seul le gain repasse en simple précision.
            const float reduction = (float) (choisie * (double) marche);
            derniereReduction = reduction;

            const float gain = std::exp (-reduction * facteurDecibels) * gainLisse;

            for (int c = 0; c < nCh; ++c)
                traite[c][m] = gain * canauxAudio[c][w + m];
        }

        // Passe 2 : lampe à double fréquence ; la crête est prise avant la courbe.
        {
            juce::dsp::AudioBlock<float> bloc (tamponTraite.getArrayOfWritePointers(), (size_t) nCh, 0, (size_t) taille);
            auto haut = surechantillonneur->processSamplesUp (bloc);

            // Le tampon interne a « canaux » voies : seules les nCh premières portent ce bloc.
            for (size_t c = 0; c < (size_t) nCh; ++c)
            {
                float* y = haut.getChannelPointer (c);
                const auto nHaut = haut.getNumSamples();

                // La crête d'abord, en une boucle à part : sans appel de tanhf au milieu, elle reste
                // en registre ; le maximum ne dépend pas de l'ordre.
                for (size_t i = 0; i < nHaut; ++i)
                    crete = std::max (crete, std::abs (y[i]));

                for (size_t i = 0; i < nHaut; ++i)
                    y[i] = saturer (y[i]);
            }

            surechantillonneur->processSamplesDown (bloc);
        }

        // Passe 3 : sec retardé de la latence, continu retiré des deux chemins, mélange en double.
        for (int m = 0; m < taille; ++m)
        {
            mixLisse += (cibleMix - mixLisse) * lissage;

            for (int c = 0; c < nCh; ++c)
            {
                const float sec = pasLigne (c, canauxAudio[c][w + m]);

                auto& bt = bloqueursContinu[c];
                const double s = traite[c][m];
                const double yw = (s - bt.x1) + bt.r * bt.y1;
                bt.x1 = s;
                bt.y1 = yw;

                auto& bs = bloqueursContinu[2 + c];
                const double d = sec;
                const double yd = (d - bs.x1) + bs.r * bs.y1;
                bs.x1 = d;
                bs.y1 = yd;

                const double sortie = (yw - yd) * (double) mixLisse + yd;
                canauxAudio[c][w + m] = (float) sortie;
                energieSortie += sortie * sortie;
            }

            if (latence > 0 && ++positionLigne >= latence)
                positionLigne = 0;
        }
    }

    detecteurCarre = detecteur;
    enveloppeManuelle = manuelle;
    optoRapide = rapide;
    optoLente = lente;
    optoMemoire = memoire;
    lissageMarche = marche;
    lissageGain = gainLisse;
    lissageMix = mixLisse;

    sommes.energieEntree = energieEntree;
    sommes.energieSortie = energieSortie;
    sommes.echantillons += (long long) nCh * n;
    sommes.derniereReduction = derniereReduction;
    sommes.crete = crete;
}

void Compresseur::publierMesures() noexcept
{
    // Un moteur jamais préparé n'a rien traité : ses mesures restent où elles sont.
    if (surechantillonneur == nullptr)
        return;

    const auto s = std::exchange (sommes, SommesBloc {});

    const double total = (double) std::max (s.echantillons, 1LL);
    niveauEntree.store ((float) (10.0 * std::log10 (s.energieEntree / total + 1e-12)));
    if (! mesuresCoupees)
        niveauSortie.store ((float) (10.0 * std::log10 (s.energieSortie / total + 1e-12)));
    reductionGain.store (mesuresCoupees ? 0.0f : s.derniereReduction);

    // Crête suréchantillonnée : -24 dBFS donne 0, +6 dBFS donne 1, 30 % du chemin à chaque bloc.
    // La lampe suit même contournée : au retour, elle est là où elle serait restée.
    const float v = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (s.crete + 1e-9f) + 24.0f) / 30.0f);
    etatLampe += (v - etatLampe) * 0.3f;
    mesureLampe.store (mesuresCoupees ? 0.0f : etatLampe);
}
