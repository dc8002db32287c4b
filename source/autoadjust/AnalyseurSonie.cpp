/*
 * Measures integrated loudness, loudness range, interpolated sample peak, stereo width and
 * spectral balance. preparer chooses a working rate, a power-of-two multiple of 48 kHz; integer
 * rates away from it go through an L/M converter. It then sets the two weighting stages, the 400
 * ms block and 3 s window lengths and the FFT size, and calls reinitialiser. traiter cuts the
 * input into runs that end at the next block, window or frame. traiterSansEvenement filters and
 * accumulates each run, and the events record mean powers or spectrum frames. resultat gates these
 * into the final figures.
 */
#include "autoadjust/AnalyseurSonie.h"
#include "autoadjust/Spectre.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <stdexcept>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double moinsInfini = -std::numeric_limits<double>::infinity();

    // Bandes de `bandes` et `coteParBande`, en Hz.
    constexpr double bornesBandes[MesuresSonie::nombreBandes][2] = {
        { 20.0, 60.0 }, { 60.0, 150.0 }, { 150.0, 400.0 },
        { 400.0, 2000.0 }, { 2000.0, 6000.0 }, { 6000.0, 14000.0 }
    };

    // Rounds half up. Example: a 19 200-sample block times 0.25 gives a step of 4 800.
    int arrondiLongueur (double x)
    {
        // Au-delà, les anneaux ne tiendraient ni en mémoire ni dans un int.
        const double arrondi = std::floor (x + 0.5);
        // The negated comparison also rejects NaN and infinity.
        if (! (arrondi < double (INT_MAX / 4)))
            throw std::length_error ("AnalyseurSonie : débit trop élevé");
        // Un débit minuscule donnerait des pas nuls, et un modulo par zéro.
        return std::max (1, (int) arrondi);
    }

    double puissanceDeDeux (int k)
    {
        // Exactly 2^k. With k limited to -2..2, the working rates are 12, 24, 48, 96 or 192 kHz.
        return std::ldexp (1.0, k);
    }

    // Plateau haut et passe-haut RLB recalculés pour un débit autre que 48 kHz.
    void concevoirPonderationK (FiltreBiquad& etage1, FiltreBiquad& etage2, double fs)
    {
        {
            const double f0 = 1681.974450955533;
            const double G = 3.999843853973347;
            const double Q = 0.7071752369554196;
            // K = tan(π f0 / fs) pre-warps the design frequency for the working rate.
            const double K = std::tan (pi * f0 / fs);
            const double Vh = std::pow (10.0, G / 20.0);
            const double Vb = std::pow (Vh, 0.4996667741545416);
            const double a0 = 1.0 + K / Q + K * K;
            etage1.b0 = (Vh + Vb * K / Q + K * K) / a0;
            etage1.b1 = 2.0 * (K * K - Vh) / a0;
            etage1.b2 = (Vh - Vb * K / Q + K * K) / a0;
            etage1.a1 = 2.0 * (K * K - 1.0) / a0;
            etage1.a2 = (1.0 - K / Q + K * K) / a0;
        }
        {
            const double f0 = 38.13547087602444;
            const double Q = 0.5003270373238773;
            const double K = std::tan (pi * f0 / fs);
            const double a0 = 1.0 + K / Q + K * K;
            // The numerator 1, -2, 1 puts both zeros at DC, so this stage is a high-pass.
            etage2.b0 = 1.0;
            etage2.b1 = -2.0;
            etage2.b2 = 1.0;
            etage2.a1 = 2.0 * (K * K - 1.0) / a0;
            etage2.a2 = (1.0 - K / Q + K * K) / a0;
        }
    }

    // Poids de Catmull-Rom entre s1 et s2 à l'instant t : p(t) = Σ poids[k]·s_k. Aux instants
    // 0,25, 0,5 et 0,75 ce sont des fractions binaires exactes ; le polynôme développé ne change
    // que l'arrondi.
    struct PoidsCatmullRom { double w[4]; };

    // The four weights sum to 1 for any t; at t = 0 they are 0, 1, 0, 0, which gives s1 exactly.
    constexpr PoidsCatmullRom poidsCatmullRom (double t)
    {
        return { { 0.5 * (-t + 2.0 * t * t - t * t * t),
                   0.5 * (2.0 - 5.0 * t * t + 3.0 * t * t * t),
                   0.5 * (t + 4.0 * t * t - 3.0 * t * t * t),
                   0.5 * (-t * t + t * t * t) } };
    }

    // Computed at compile time. The peak compares each sample with these three points between it
    // and the next one.
    constexpr PoidsCatmullRom quart = poidsCatmullRom (0.25), demi = poidsCatmullRom (0.5),
                              troisQuarts = poidsCatmullRom (0.75);

    inline double interpoler (const PoidsCatmullRom& p, double s0, double s1, double s2, double s3)
    {
        return p.w[0] * s0 + p.w[1] * s1 + p.w[2] * s2 + p.w[3] * s3;
    }
}

double sonieDePuissance (double puissance)
{
    // Power is floored at 1e-20, so silence gives -200.691 instead of minus infinity.
    return 10.0 * std::log10 (puissance > 1e-20 ? puissance : 1e-20) - 0.691;
}

double decibelsEnergie (double rapport)
{
    // Écrit ainsi pour qu'un NaN (0/0) tombe aussi sur le plancher.
    return 10.0 * std::log10 (rapport > 1e-20 ? rapport : 1e-20);
}

// Two passes. Powers over -70 are averaged, and that mean's loudness plus porteRelative sets the
// second threshold. A power is kept only if it strictly exceeds both thresholds, and indices
// record which ones were kept.
ResultatPortes sonieAvecPortes (const std::vector<double>& puissances, double porteRelative)
{
    ResultatPortes r;

    double somme = 0.0;
    int passes = 0;
    for (auto z : puissances)
        if (sonieDePuissance (z) > -70.0)
        {
            somme += z;
            ++passes;
        }

    if (passes == 0)
        return r;

    // Example: if the first-pass mean reads -20 and porteRelative is -10, a block must exceed -30
    // to be kept.
    const double seuil = sonieDePuissance (somme / passes) + porteRelative;

    somme = 0.0;
    for (size_t i = 0; i < puissances.size(); ++i)
    {
        const double l = sonieDePuissance (puissances[i]);
        if (l > -70.0 && l > seuil)
        {
            somme += puissances[i];
            r.indices.push_back ((int) i);
        }
    }

    // Avec une porte relative positive, il se peut qu'aucun bloc ne reste.
    if (! r.indices.empty())
        r.sonie = sonieDePuissance (somme / (double) r.indices.size());
    return r;
}

// Takes the values by copy, sorts them and interpolates between neighbouring ranks. Example: 5
// values with p = 0.95 give x = 3.8, so v[3] + 0.8 × (v[4] - v[3]).
double centile (std::vector<double> valeurs, double p)
{
    if (valeurs.empty())
        return std::numeric_limits<double>::quiet_NaN();

    std::sort (valeurs.begin(), valeurs.end());
    const double x = std::clamp (p * double (valeurs.size() - 1), 0.0, double (valeurs.size() - 1));
    const auto bas = (size_t) std::floor (x);
    const auto haut = (size_t) std::ceil (x);
    if (bas == haut)
        return valeurs[bas];
    return valeurs[bas] + (valeurs[haut] - valeurs[bas]) * (x - double (bas));
}

//==============================================================================
void AnalyseurSonie::preparer (double sampleRate, int channels)
{
    // Un débit absent, négatif ou infini n'est pas un débit : on suppose 48 kHz.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 48000.0;

    // The caller's rate is kept as given after the fallback; fsTravail may differ from it.
    fsAppelant = sampleRate;
    // Any count above one is treated as stereo; channels beyond two are never read.
    canaux = channels > 1 ? 2 : 1;

    // The nearest octave step from 48 kHz. Example: 44 100 Hz gives log2(0.91875) ≈ -0.12, which
    // rounds to 0, so the target is 48 kHz.
    const int k = std::clamp ((int) std::round (std::log2 (sampleRate / 48000.0)), -2, 2);
    const double cible = 48000.0 * puissanceDeDeux (k);
    conversion = false;
    fsTravail = sampleRate;

    // Au-delà de 1024 fois la plus haute cible, M dépasse 1024 de toute façon.
    const double arrondi = std::round (sampleRate);
    // Conversion happens only when the rate is more than 0.5 Hz from the target and is an integer.
    if (std::abs (sampleRate - cible) > 0.5 && std::abs (sampleRate - arrondi) <= 1e-6
        && arrondi <= 1024.0 * 192000.0)
    {
        const auto debit = (long long) arrondi;
        const auto debitCible = (long long) std::round (cible);
        const auto g = std::gcd (debit, debitCible);
        // Example: 44 100 Hz to 48 000 Hz gives gcd 300, so L = 160 and M = 147.
        const auto L = debitCible / g, M = debit / g;

        // If the ratio needs larger factors, analysis stays at the caller's rate, with filters
        // designed for that rate.
        if (L <= 1024 && M <= 1024)
        {
            for (auto& c : convertisseurs)
                c.concevoir ((int) L, (int) M);
            fsTravail = cible;
            conversion = true;
        }
    }

    // When nothing is converted, swapping with an empty vector also frees the converted buffers'
    // capacity.
    if (! conversion)
        for (auto& c : convertis)
            std::vector<float>().swap (c);

    if (std::abs (fsTravail - 48000.0) <= 0.5)
    {
        // Coefficients publiés par la recommandation pour 48 kHz.
        for (int c = 0; c < 2; ++c)
        {
            prefiltre[c] = FiltreBiquad {};
            prefiltre[c].b0 = 1.53512485958697;
            prefiltre[c].b1 = -2.69169618940638;
            prefiltre[c].b2 = 1.19839281085285;
            prefiltre[c].a1 = -1.69065929318241;
            prefiltre[c].a2 = 0.73248077421585;

            passeHaut[c] = FiltreBiquad {};
            passeHaut[c].b0 = 1.0;
            passeHaut[c].b1 = -2.0;
            passeHaut[c].b2 = 1.0;
            passeHaut[c].a1 = -1.99004745483398;
            passeHaut[c].a2 = 0.99007225036621;
        }
    }
    else
    {
        // Only channel 0 is designed, then copied, because both channels share coefficients and
        // traiterSansEvenement reads only channel 0's.
        prefiltre[0] = passeHaut[0] = FiltreBiquad {};
        concevoirPonderationK (prefiltre[0], passeHaut[0], fsTravail);
        prefiltre[1] = prefiltre[0];
        passeHaut[1] = passeHaut[0];
    }

    // At 48 kHz: block 19 200 samples, step 4 800 (75 % overlap), window 144 000 samples, step 48
    // 960.
    bloc = arrondiLongueur (fsTravail * 400.0 / 1000.0);
    pasDeBloc = arrondiLongueur (bloc * 0.25);
    fenetre = arrondiLongueur (fsTravail * 3000.0 / 1000.0);
    pasDeFenetre = arrondiLongueur (fenetre * 0.33999999999999997);   // le double juste sous 0,34
    // Both rings are sized to the 3 s window; the 400 ms block means read the most recent part of
    // the same ring.
    for (auto& anneau : pondere)
        anneau.assign ((size_t) fenetre, 0.0f);

    // Spectre : 4096 points à 48 kHz, doublés à chaque octave de débit.
    const int r = std::clamp ((int) std::round (std::log2 (fsTravail / 48000.0)), -2, 3);
    // Example: 96 kHz gives r = 1, so 8 192 points; 12 kHz gives r = -2, so 1 024. Frames advance
    // by half their length.
    nFft = r >= 0 ? 4096 << r : 4096 >> -r;
    pasTrame = nFft / 2;

    hann.resize ((size_t) nFft);
    // A symmetric Hann window, with N - 1 in the denominator.
    for (int i = 0; i < nFft; ++i)
        hann[(size_t) i] = float (0.5 - 0.5 * std::cos (2.0 * pi * i / (nFft - 1)));

    anneauMilieu.assign ((size_t) nFft, 0.0f);
    anneauCote.assign ((size_t) nFft, 0.0f);
    travailReel.assign ((size_t) nFft, 0.0);
    travailImaginaire.assign ((size_t) nFft, 0.0);
    remplirTablesFft (tableCosinus, tableSinus, nFft);

    // Plus d'une heure de blocs sans réallocation pendant l'analyse.
    blocs.reserve (40000);
    fenetres.reserve (4000);

    // Must come last, because it fills the rings sized above and sizes the spectra from nFft.
    reinitialiser();
}

void AnalyseurSonie::reinitialiser()
{
    // Converter state is reset only when the converters are in use, since they are designed only
    // then.
    if (conversion)
        for (auto& c : convertisseurs)
            c.reinitialiser();

    for (int c = 0; c < 2; ++c)
    {
        prefiltre[c].effacer();
        passeHaut[c].effacer();
        std::fill (pondere[c].begin(), pondere[c].end(), 0.0f);
        std::fill (std::begin (historiqueCrete[c]), std::end (historiqueCrete[c]), 0.0f);
    }
    positionPondere = 0;

    blocs.clear();
    fenetres.clear();
    crete = 0.0;

    sommeMilieu2 = sommeCote2 = sommeGaucheDroite = sommeGauche2 = sommeDroite2 = 0.0;

    std::fill (anneauMilieu.begin(), anneauMilieu.end(), 0.0f);
    std::fill (anneauCote.begin(), anneauCote.end(), 0.0f);
    positionAnneau = 0;
    spectreMilieu.assign ((size_t) (nFft / 2), 0.0);
    spectreCote.assign ((size_t) (nFft / 2), 0.0);
    trames = 0;

    echantillons = 0;
    // The first events fall after a full block, a full window and nFft samples, so no partial
    // measure is ever recorded.
    prochainBloc = bloc;
    prochaineFenetre = fenetre;
    prochaineTrame = nFft;
}

void AnalyseurSonie::traiterAvecConversion (const float* gauche, const float* droite, int nombre)
{
    if (! conversion)
    {
        traiter (gauche, droite, nombre);
        return;
    }

    // A null right channel is allowed; only a missing left channel stops here.
    if (gauche == nullptr || nombre < 1)
        return;

    // Place pour toutes les sorties dues d'un coup, plutôt que des agrandissements successifs.
    const auto attendues = (size_t) ((double) nombre * convertisseurs[0].montee() / convertisseurs[0].descente()) + 2;
    for (auto& c : convertis)
    {
        c.clear();
        c.reserve (attendues);
    }
    convertisseurs[0].traiter (gauche, nombre, convertis[0]);

    const bool avecDroite = canaux == 2 && droite != nullptr;
    if (avecDroite)
        convertisseurs[1].traiter (droite, nombre, convertis[1]);

    // Les deux flux ne restent alignés que si la droite a toujours été donnée avec la gauche ;
    // sinon on ne lit pas au-delà de ce qu'elle a produit.
    const bool droiteAlignee = avecDroite && convertis[1].size() == convertis[0].size();

    // La montée peut dépasser ce qu'un int compte : on découpe.
    const size_t total = convertis[0].size();
    // Chunks of 2^30 samples keep each count within int.
    constexpr size_t morceau = size_t (1) << 30;
    for (size_t debut = 0; debut < total; debut += morceau)
        traiter (convertis[0].data() + debut,
                 droiteAlignee ? convertis[1].data() + debut : nullptr,
                 (int) std::min (morceau, total - debut));
}

double AnalyseurSonie::puissanceMoyenne (int longueur) const
{
    double total = 0.0;
    // Index of the oldest of the last longueur samples. Adding fenetre before the modulo keeps it
    // non-negative: position 1 000 with a 19 200-sample block in a 144 000-sample ring gives 125
    // 800.
    const int debut = (positionPondere - longueur + fenetre) % fenetre;

    for (int c = 0; c < canaux; ++c)
    {
        const float* anneau = pondere[c].data();
        // The span is read in two parts, up to the end of the ring and then from its start.
        const int avantLeTour = std::min (longueur, fenetre - debut);

        // Sommes partielles : l'ordre des additions est libre et la boucle se vectorise.
        double s[4] {};
        auto accumuler = [&s] (const float* x, int n)
        {
            int i = 0;
            for (; i + 4 <= n; i += 4)
                for (int j = 0; j < 4; ++j)
                    s[j] += double (x[i + j]) * double (x[i + j]);
            for (; i < n; ++i)
                s[0] += double (x[i]) * double (x[i]);
        };
        accumuler (anneau + debut, avantLeTour);
        accumuler (anneau, longueur - avantLeTour);

        // Mean square per channel, summed rather than averaged over channels, so stereo counts
        // both channels at weight 1.
        total += ((s[0] + s[1]) + (s[2] + s[3])) / longueur;
    }
    return total;
}

void AnalyseurSonie::traiter (const float* gauche, const float* droite, int nombre)
{
    // Un analyseur non préparé n'a ni anneaux ni tables : rien à faire.
    if (gauche == nullptr || nombre < 1 || pondere[0].empty() || nFft == 0)
        return;

    // A mono analyser ignores any right channel it is given.
    if (canaux == 1)
        droite = nullptr;

    // Par tronçons jusqu'au prochain bloc, fenêtre ou trame ; l'événement suit son échantillon.
    for (int fait = 0; fait < nombre;)
    {
        // Samples left before the nearest event; the floor of 1 keeps the loop moving when an
        // event lies on the current count.
        const auto avantEvenement = std::min ({ prochainBloc, prochaineFenetre, prochaineTrame }) - echantillons;
        const int n = (int) std::min<std::int64_t> (nombre - fait, std::max<std::int64_t> (1, avantEvenement));

        if (canaux == 2)
            traiterSansEvenement<2> (gauche + fait, droite != nullptr ? droite + fait : nullptr, n);
        else
            traiterSansEvenement<1> (gauche + fait, nullptr, n);
        fait += n;

        // Checked after the run, so an event sees every sample up to and including its own;
        // several events may fire on the same sample.
        if (echantillons == prochainBloc)
        {
            blocs.push_back (puissanceMoyenne (bloc));
            prochainBloc += pasDeBloc;
        }
        if (echantillons == prochaineFenetre)
        {
            fenetres.push_back (puissanceMoyenne (fenetre));
            prochaineFenetre += pasDeFenetre;
        }
        if (echantillons == prochaineTrame)
        {
            // Reads the spectrum rings from positionAnneau, which the run above has just advanced.
            trameSpectrale (anneauMilieu, spectreMilieu);
            if (canaux == 2)
                trameSpectrale (anneauCote, spectreCote);
            ++trames;
            prochaineTrame += pasTrame;
        }
    }
}

template <int nombreCanaux>
void AnalyseurSonie::traiterSansEvenement (const float* gauche, const float* droite, int nombre)
{
    // Tout l'état vit dans des variables locales le temps du tronçon : le compilateur n'a pas à
    // craindre que les écritures dans les anneaux touchent les filtres ou les sommes.
    double mm = sommeMilieu2, ss = sommeCote2, gd = sommeGaucheDroite, gg = sommeGauche2, dd = sommeDroite2;
    // Les deux canaux ont les mêmes coefficients ; seuls les états diffèrent.
    const FiltreBiquad k1 = prefiltre[0], k2 = passeHaut[0];
    // Filter states are copied into locals for the run and written back at the end.
    double e1x1[nombreCanaux], e1x2[nombreCanaux], e1y1[nombreCanaux], e1y2[nombreCanaux];
    double e2x1[nombreCanaux], e2x2[nombreCanaux], e2y1[nombreCanaux], e2y2[nombreCanaux];
    double h0[nombreCanaux], h1[nombreCanaux], h2[nombreCanaux], h3[nombreCanaux], plusFort[nombreCanaux];
    float* pondereCanal[nombreCanaux];
    for (int c = 0; c < nombreCanaux; ++c)
    {
        e1x1[c] = prefiltre[c].x1; e1x2[c] = prefiltre[c].x2; e1y1[c] = prefiltre[c].y1; e1y2[c] = prefiltre[c].y2;
        e2x1[c] = passeHaut[c].x1; e2x2[c] = passeHaut[c].x2; e2y1[c] = passeHaut[c].y1; e2y2[c] = passeHaut[c].y2;
        h0[c] = historiqueCrete[c][0]; h1[c] = historiqueCrete[c][1]; h2[c] = historiqueCrete[c][2]; h3[c] = historiqueCrete[c][3];
        // Each channel starts from the shared peak, and only the larger value is written back.
        plusFort[c] = crete;
        pondereCanal[c] = pondere[c].data();
    }
    int pos = positionPondere, posSpectre = positionAnneau;
    float* milieux = anneauMilieu.data();
    float* cotes = anneauCote.data();
    const int longueurAnneau = fenetre, longueurSpectre = nFft;
    std::int64_t compte = echantillons;

    for (int i = 0; i < nombre; ++i)
    {
        const float g = gauche[i];
        // A missing right channel repeats the left, so side is zero and the two channels read as
        // identical.
        const float d = nombreCanaux == 2 && droite != nullptr ? droite[i] : g;
        const double entree[2] = { g, d };

        const double milieu = (double (g) + double (d)) * 0.5;
        const double cote = (double (g) - double (d)) * 0.5;
        mm += milieu * milieu;
        ss += cote * cote;
        gd += double (g) * double (d);
        gg += double (g) * double (g);
        dd += double (d) * double (d);

        // Le second étage reçoit la sortie du premier arrondie en float ; le premier garde la sienne en double.
        // Écrit canal par canal sur des tableaux de deux : le compilateur traite les deux à la fois.
        double y1[nombreCanaux], entreeEtage2[nombreCanaux], y2[nombreCanaux];
        for (int c = 0; c < nombreCanaux; ++c)
            y1[c] = k1.b0 * entree[c] + k1.b1 * e1x1[c] + k1.b2 * e1x2[c] - k1.a1 * e1y1[c] - k1.a2 * e1y2[c];
        for (int c = 0; c < nombreCanaux; ++c)
        {
            e1x2[c] = e1x1[c]; e1x1[c] = entree[c];
            e1y2[c] = e1y1[c]; e1y1[c] = y1[c];
            // Example: a y1 that is not exactly representable in float enters the second stage
            // slightly rounded, while the first stage keeps the exact value in its state.
            entreeEtage2[c] = (double) (float) y1[c];
        }
        for (int c = 0; c < nombreCanaux; ++c)
            y2[c] = k2.b0 * entreeEtage2[c] + k2.b1 * e2x1[c] + k2.b2 * e2x2[c] - k2.a1 * e2y1[c] - k2.a2 * e2y2[c];
        for (int c = 0; c < nombreCanaux; ++c)
        {
            e2x2[c] = e2x1[c]; e2x1[c] = entreeEtage2[c];
            e2y2[c] = e2y1[c]; e2y1[c] = y2[c];
            pondereCanal[c][pos] = float (y2[c]);
        }
        if (++pos == longueurAnneau)
            pos = 0;

        // Crête interpolée entre s1 et s2 : elle attend s3, et ne commence qu'au quatrième échantillon.
        for (int c = 0; c < nombreCanaux; ++c)
        {
            h0[c] = h1[c]; h1[c] = h2[c]; h2[c] = h3[c]; h3[c] = entree[c];
        }
        // compte counts earlier samples, so at 3 this is the fourth sample and h0 to h3 all hold
        // real input.
        if (compte >= 3)
        {
            double plus[nombreCanaux];
            for (int c = 0; c < nombreCanaux; ++c)
                plus[c] = std::max (std::max (std::abs (h1[c]), std::abs (interpoler (quart, h0[c], h1[c], h2[c], h3[c]))),
                                    std::max (std::abs (interpoler (demi, h0[c], h1[c], h2[c], h3[c])),
                                              std::abs (interpoler (troisQuarts, h0[c], h1[c], h2[c], h3[c]))));
            for (int c = 0; c < nombreCanaux; ++c)
                plusFort[c] = std::max (plusFort[c], plus[c]);
        }

        // Mid and side go to the spectrum rings; side is written even in mono, where it is always
        // zero.
        milieux[posSpectre] = float (milieu);
        cotes[posSpectre] = float (cote);
        if (++posSpectre == longueurSpectre)
            posSpectre = 0;

        ++compte;
    }

    // Every local is written back, so the next run carries on as if the stream had never been
    // split.
    sommeMilieu2 = mm; sommeCote2 = ss; sommeGaucheDroite = gd; sommeGauche2 = gg; sommeDroite2 = dd;
    for (int c = 0; c < nombreCanaux; ++c)
    {
        prefiltre[c].x1 = e1x1[c]; prefiltre[c].x2 = e1x2[c]; prefiltre[c].y1 = e1y1[c]; prefiltre[c].y2 = e1y2[c];
        passeHaut[c].x1 = e2x1[c]; passeHaut[c].x2 = e2x2[c]; passeHaut[c].y1 = e2y1[c]; passeHaut[c].y2 = e2y2[c];
        historiqueCrete[c][0] = float (h0[c]); historiqueCrete[c][1] = float (h1[c]);
        historiqueCrete[c][2] = float (h2[c]); historiqueCrete[c][3] = float (h3[c]);
        crete = std::max (crete, plusFort[c]);
    }
    positionPondere = pos;
    positionAnneau = posSpectre;
    echantillons = compte;
}

void AnalyseurSonie::trameSpectrale (const std::vector<float>& anneau, std::vector<double>& spectre)
{
    // Du plus ancien au plus récent : la position d'écriture désigne le plus ancien.
    for (int i = 0; i < nFft; ++i)
    {
        // Unwraps the ring without a modulo, since positionAnneau + i stays below 2 × nFft.
        const int j = positionAnneau + i < nFft ? positionAnneau + i : positionAnneau + i - nFft;
        travailReel[(size_t) i] = double (anneau[(size_t) j]) * double (hann[(size_t) i]);
    }

    // La transformée de N/2 points travaille dans les deux moitiés du second tampon.
    cumulerPuissanceReelle (travailReel.data(), nFft, tableCosinus.data(), tableSinus.data(),
                            travailImaginaire.data(), travailImaginaire.data() + pasTrame, spectre.data());
}

void AnalyseurSonie::mesuresSpectrales (MesuresSonie& m, const std::vector<double>& milieuCumule,
                                        const std::vector<double>& coteCumule, double nombreDeTrames) const
{
    // demi holds nFft / 2 bins; M and S are mean powers per frame.
    const size_t demi = milieuCumule.size();
    std::vector<double> M (demi), S (demi, 0.0);
    for (size_t i = 0; i < demi; ++i)
        M[i] = milieuCumule[i] / nombreDeTrames;
    if (canaux == 2)
        for (size_t i = 0; i < demi; ++i)
            S[i] = coteCumule[i] / nombreDeTrames;

    auto energie = [this] (const std::vector<double>& spectre, double bas, double haut)
    {
        return energieBande (spectre.data(), nFft, fsTravail, bas, haut);
    };

    double energies[MesuresSonie::nombreBandes];
    double t = 0.0;
    for (int b = 0; b < MesuresSonie::nombreBandes; ++b)
    {
        energies[b] = energie (M, bornesBandes[b][0], bornesBandes[b][1]);
        t += energies[b];
    }
    for (int b = 0; b < MesuresSonie::nombreBandes; ++b)
        m.bandes[(size_t) b] = t > 0.0 ? std::max (-40.0, decibelsEnergie (energies[b] / t)) : -40.0;
    m.spectreValide = t > 0.0;

    double toutLeSpectre = 0.0;
    for (size_t i = 0; i < demi; ++i)
        toutLeSpectre += M[i] + S[i];

    if (canaux == 1)
    {
        m.coteGraves = -40.0;
    }
    else
    {
        // Side energy over mid energy in 20 to 150 Hz; the 1e-20 floor keeps a mid with no bass
        // from dividing by zero.
        m.coteGraves = decibelsEnergie (energie (S, 20.0, 150.0) / std::max (1e-20, energie (M, 20.0, 150.0)));
        for (int b = 0; b < MesuresSonie::nombreBandes; ++b)
            m.coteParBande[(size_t) b] = std::max (-60.0, decibelsEnergie (energie (S, bornesBandes[b][0], bornesBandes[b][1])
                                                                          / std::max (1e-30, energies[b])));
        m.stereoSpectreValide = t > 0.0;
    }

    // Shares of the whole mid plus side spectrum, not of the six bands.
    m.part200a500 = decibelsEnergie ((energie (M, 200.0, 500.0) + energie (S, 200.0, 500.0)) / toutLeSpectre);
    m.part2000a5000 = decibelsEnergie ((energie (M, 2000.0, 5000.0) + energie (S, 2000.0, 5000.0)) / toutLeSpectre);
    m.spectreTotalValide = toutLeSpectre > 0.0;
}

MesuresSonie AnalyseurSonie::resultat() const
{
    MesuresSonie m;

    m.duree = fsTravail > 0.0 ? double (echantillons) / fsTravail : 0.0;

    if (canaux == 2)
    {
        // A side-to-mid energy ratio under 1e-7 (-70 dB) leaves stereo false.
        const double rapport = sommeCote2 / std::max (1e-20, sommeMilieu2);
        if (rapport >= 1e-7)
        {
            m.stereo = true;
            m.coteSurMilieu = decibelsEnergie (rapport);
        }
        // Correlation of the raw channels: +1 when they are identical, -1 when one is the inverse
        // of the other.
        m.correlation = sommeGaucheDroite / std::sqrt (std::max (1e-20, sommeGauche2 * sommeDroite2));
    }

    // Integrated loudness gates 400 ms blocks at -10; the range below gates 3 s windows at -20.
    m.sonieIntegree = sonieAvecPortes (blocs, -10.0).sonie;

    const auto portesFenetres = sonieAvecPortes (fenetres, -20.0);
    std::vector<double> sonies;
    sonies.reserve (portesFenetres.indices.size());
    for (auto i : portesFenetres.indices)
        sonies.push_back (sonieDePuissance (fenetres[(size_t) i]));
    // The range needs at least five gated windows; it is the 95th percentile minus the 10th.
    if (sonies.size() >= 5)
        m.plageSonie = centile (sonies, 0.95) - centile (sonies, 0.10);

    m.sonieCourtDerniere = fenetres.empty() ? moinsInfini : sonieDePuissance (fenetres.back());
    m.sonieMomentDerniere = blocs.empty() ? moinsInfini : sonieDePuissance (blocs.back());

    // A linear peak in dB; silence falls to the 1e-20 floor, -400 dB.
    m.crete = 20.0 * std::log10 (std::max (1e-20, crete));
    m.creteSurSonie = m.crete - m.sonieIntegree;

    if (trames > 0)
        mesuresSpectrales (m, spectreMilieu, spectreCote, double (trames));

    // Valid only when at least one block was recorded and the integrated loudness is finite.
    m.valide = ! blocs.empty() && std::isfinite (m.sonieIntegree);
    return m;
}

MesuresSonie analyserSon (const juce::AudioBuffer<float>& tampon, double sampleRate)
{
    // Un tampon sans canal n'a rien à mesurer : l'enregistrement garde ses valeurs par défaut.
    if (tampon.getNumChannels() < 1)
        return {};

    // A new analyser for every call, so no state from an earlier buffer can leak into the result.
    AnalyseurSonie analyseur;
    analyseur.preparer (sampleRate, tampon.getNumChannels());
    analyseur.traiterAvecConversion (tampon.getReadPointer (0),
                                     tampon.getNumChannels() >= 2 ? tampon.getReadPointer (1) : nullptr,
                                     tampon.getNumSamples());
    return analyseur.resultat();
}
