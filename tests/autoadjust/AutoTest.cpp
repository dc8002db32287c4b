/*
 * Tests of the Auto controller's click-driven cycle, each driven the same way: prepare the capture
 * with preparerCapture, install an analysis callback, click, feed samples from a real thread
 * through FilAudio, then pump the message loop until etatAuto reaches the expected state. The
 * checks cover the not-ready answer, stopping during listening, analysis on another thread once
 * the capture is full, bounding and rounding of applied values with their host gestures, undo,
 * failures of the computation, the two-second minimum at the 25 s deadline, and destruction during
 * computation. All cases share the fixture's processor and its Gestes listener; some use the
 * fixture's reglage, others a local Auto.
 */
#include "AutoBanc.h"

#include <stdexcept>

using namespace essai::autoreglage;

namespace
{
    // Expected texts are stored as raw UTF-8 literals, and every comparison passes them through
    // utf8 so accented characters are read as UTF-8.
    const char* const pasPret = "Auto : le plugin n'est pas encore prêt : relance la lecture.";
    const char* const rienEntendu = "Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, "
                                    "puis clique sur Auto.";
    const char* const calculEchoue = "Auto : le calcul a échoué.";

    // The stub ignores the buffer and the rate and captures valeurs and message by value, so the
    // returned callable stays valid after this call and can be copied into several Auto instances.
    auto analyseQuiRend (Auto::Valeurs valeurs, juce::String message)
    {
        return [valeurs, message] (const juce::AudioBuffer<float>&, double)
        {
            Resultat r;
            r.valeurs = valeurs;
            r.message = message;
            return r;
        };
    }
}

TEST_F (AutoEssai, PasPretTantQueLaCaptureOuLAnalyseManque)
{
    struct Cas { const char* nom; bool prepare; bool analyse; };
    const Cas cas[] = {
        { "ni préparé ni analyse", false, false },
        { "analyse sans préparation", false, true },
        { "préparé sans analyse", true, false },
    };

    // Each case uses a fresh local Auto, so a missing preparation and a missing analysis are
    // tested apart, while the parameter state passed to clic stays the shared processor's.
    for (const auto& c : cas)
    {
        Auto a;
        if (c.prepare)
            preparerCapture (a, 48000.0, 2);
        if (c.analyse)
            a.analyse = analyseQuiRend ({}, "ok");

        // Un premier clic, puis un second depuis l'état 4 : même réponse, rien ne démarre.
        for (int clic = 0; clic < 2; ++clic)
        {
            a.clic (processeur.etat);
            EXPECT_EQ (a.etatAuto.load(), Auto::etatMessage) << c.nom;
            EXPECT_EQ (a.messageCourant(), utf8 (pasPret)) << c.nom;
            EXPECT_FALSE (a.enCapture.load()) << c.nom;
            EXPECT_FALSE (a.isTimerRunning()) << c.nom;
        }
        // Even a refused click records which parameter state it was given.
        EXPECT_EQ (a.etatParametres, &processeur.etat) << c.nom;
    }

    // Une fois préparé et l'analyse installée, le clic suivant écoute normalement.
    preparerCapture (reglage, 48000.0, 2);
    // Prepared but still without analysis, the click only gives the message, which is the state
    // the next successful click has to leave.
    reglage.clic (processeur.etat);
    ASSERT_EQ (reglage.etatAuto.load(), Auto::etatMessage);
    reglage.analyse = analyseQuiRend ({}, "ok");
    // The leftover count must be reset to 0 by the click that starts listening.
    reglage.echantillonsCaptures.store (1234); // reste d'une écoute d'avant
    reglage.clic (processeur.etat);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatEcoute);
    EXPECT_EQ (reglage.messageCourant(), "");
    EXPECT_EQ (reglage.echantillonsCaptures.load(), 0);
    EXPECT_TRUE (reglage.enCapture.load());
    EXPECT_TRUE (reglage.isTimerRunning());
    // While listening, the timer ticks every 100 ms.
    EXPECT_EQ (reglage.getTimerInterval(), 100);
}

TEST_F (AutoEssai, ClicPendantLEcouteArreteSansRienGarder)
{
    preparerCapture (reglage, 48000.0, 2);
    reglage.analyse = analyseQuiRend ({ { "seuil", -30.0f } }, "ok");

    // 48000 samples at 48 kHz is one second of the six-second capture of 288000 samples, hence a
    // progression of 1/6.
    ecouter (2, 48000);
    EXPECT_EQ (reglage.echantillonsCaptures.load(), 48000);
    EXPECT_NEAR (reglage.progression(), 1.0f / 6.0f, 1e-6f);

    reglage.clic (processeur.etat);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatRepos);
    EXPECT_EQ (reglage.messageCourant(), utf8 ("Auto arrêté."));
    EXPECT_FALSE (reglage.enCapture.load());
    EXPECT_FALSE (reglage.isTimerRunning());

    // Même une fois le délai dépassé, rien n'est analysé ni appliqué.
    finirEcoute();
    // With the start pushed back past 25 s, 300 ms of pumping would trigger the analysis if
    // listening were still live; instead seuil stays at -20 and the host sees no gesture.
    essai::pomperPendant (300);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatRepos);
    EXPECT_FLOAT_EQ (valeur ("seuil"), -20.0f);
    EXPECT_TRUE (gestes.evenements.empty());

    // L'écoute suivante repart de zéro.
    reglage.clic (processeur.etat);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatEcoute);
    EXPECT_EQ (reglage.echantillonsCaptures.load(), 0);
    EXPECT_EQ (reglage.progression(), 0.0f);
    EXPECT_EQ (reglage.messageCourant(), "");
}

TEST_F (AutoEssai, CapturePleineAnalyseeSurUnAutreFilSansAttendreLesVingtCinqSecondes)
{
    // The capture length is ceil(6 × rate) and its channel count is the input count bounded to
    // 1..2, e.g. 44100 Hz mono gives 264600 samples on one channel.
    struct Cas { double frequence; int canauxEntree; int canauxCapture; int longueur; };
    const Cas cas[] = {
        { 48000.0, 2, 2, 288000 },
        { 44100.0, 1, 1, 264600 },
        { 96000.0, 2, 2, 576000 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (testing::Message() << c.frequence << " Hz, " << c.canauxEntree << " canaux");

        Auto a;
        preparerCapture (a, c.frequence, c.canauxEntree);
        ASSERT_EQ (a.capture.getNumSamples(), c.longueur);

        struct Vu { int canaux = 0, echantillons = 0; double frequence = 0; bool contenuExact = false;
                    std::thread::id fil; };
        // Shared ownership between the test and the copy held by the callback, which runs on
        // another thread.
        auto vu = std::make_shared<Vu>();
        a.analyse = [vu] (const juce::AudioBuffer<float>& b, double f)
        {
            vu->canaux = b.getNumChannels();
            vu->echantillons = b.getNumSamples();
            vu->frequence = f;
            vu->fil = std::this_thread::get_id();
            vu->contenuExact = true;
            // FilAudio and the capture both start at index 0, so sample i of the capture equals
            // signal(canal, i) only if no block was dropped, shifted or mixed between channels.
            for (int canal = 0; canal < b.getNumChannels(); ++canal)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    vu->contenuExact = vu->contenuExact && b.getSample (canal, i) == signal (canal, i);

            Resultat r;
            r.valeurs = { { "seuil", -31.0f } };
            r.message = utf8 ("Voix : seuil −31,0 dB, ratio 3,0:1, 4,5 dB de réduction visés…");
            return r;
        };

        a.clic (processeur.etat);
        // Once the capture is full, ajouterBloc copies nothing more, so the 5000 extra samples
        // leave echantillonsCaptures at exactly longueur.
        FilAudio audio (a, c.canauxEntree, c.longueur + 5000); // le surplus est perdu

        // Bien avant les 25 s : la capture pleine finit l'écoute au tic suivant.
        ASSERT_TRUE (essai::pomperJusqua ([&] { return a.etatAuto.load() == Auto::etatApplique; }, 10000.0));

        EXPECT_EQ (a.echantillonsCaptures.load(), c.longueur);
        EXPECT_EQ (a.progression(), 1.0f);
        EXPECT_FALSE (a.enCapture.load());
        EXPECT_EQ (vu->canaux, c.canauxCapture);
        EXPECT_EQ (vu->echantillons, c.longueur);
        EXPECT_EQ (vu->frequence, c.frequence);
        EXPECT_TRUE (vu->contenuExact);
        // The analysis ran on a thread other than the test's.
        EXPECT_NE (vu->fil, std::this_thread::get_id());

        EXPECT_EQ (a.messageCourant(), utf8 ("Voix : seuil −31,0 dB, ratio 3,0:1, 4,5 dB de réduction visés…"));
        EXPECT_NEAR (valeur ("seuil"), -31.0f, 1e-4f);
        EXPECT_FALSE (a.isTimerRunning());
        // No joinable computation thread is left once the result is applied.
        EXPECT_FALSE (a.filCalcul.joinable());

        // The processor is shared by all cases: putting seuil back to -20 keeps the next case's
        // -31 check from passing without any application.
        regler ("seuil", -20.0f);
    }
}

TEST_F (AutoEssai, ResultatAppliqueParGestesPuisAnnuleMemeApresRetouche)
{
    preparerCapture (reglage, 48000.0, 2);
    // The proposal mixes in-range, out-of-range, unknown and non-finite values; the expected
    // outcomes are listed in attendus below.
    reglage.analyse = analyseQuiRend (Auto::Valeurs ({
        { "seuil", -23.46f },      // arrondi au pas de 0,1
        { "ratio", 25.0f },        // borné à 10
        { "inconnu", 3.0f },       // absent de l'instance : ignoré
        { "gain", -5.0f },         // borné à 0
        { "attaque", 30.04f },
        { "mode", 0.0f },          // Fixed
        { "compression", 0.0f },
        { "mix", std::nanf ("") }, // non fini : laissé tel quel
    }), "rapport");

    // User changes made before the Auto make the remembered values differ from the defaults; the
    // events are then cleared so only the Auto's gestures are compared.
    regler ("gain", 3.0f);
    regler ("filtre", 120.0f);
    gestes.evenements.clear();

    ecouter (2, 288000);
    ASSERT_TRUE (attendreEtat (Auto::etatApplique));

    // apres is the value after applying, avant the one restored by undo; e.g. -23.46 rounded to a
    // step of 0.1 gives -23.5.
    struct Attendu { const char* id; float apres; float avant; };
    const Attendu attendus[] = {
        { "seuil", -23.5f, -20.0f },
        { "ratio", 10.0f, 4.0f },
        { "gain", 0.0f, 3.0f },
        { "attaque", 30.0f, 10.0f },
        { "mode", 0.0f, 1.0f },
        { "compression", 0.0f, 1.0f },
        { "mix", 100.0f, 100.0f },
    };

    std::vector<Gestes::Evenement> attenduGestes;
    for (const auto& a : attendus)
    {
        EXPECT_NEAR (valeur (a.id), a.apres, 1e-4f) << a.id;
        // mix received NaN and keeps 100, so the host gets no gesture for it, yet it stays in the
        // list kept for undo.
        if (std::string (a.id) != "mix")
            for (char quoi : { 'd', 'v', 'f' })
                attenduGestes.push_back ({ quoi, indice (a.id) });
    }
    // One begin, value, end triple per applied parameter, in the result's order; the comparison
    // ignores normalisee.
    EXPECT_EQ (gestes.evenements, attenduGestes);
    EXPECT_EQ (reglage.messageCourant(), "rapport");

    // L'hôte reçoit la valeur déjà bornée et arrondie au pas, pas celle que l'analyse a proposée.
    for (const auto& e : gestes.evenements)
    {
        if (e.quoi == 'v')
        {
            // The normalized value sent to the host must equal the parameter's current normalized
            // value, that is, the bounded and rounded one.
            EXPECT_NEAR (e.normalisee, processeur.getParameters()[e.indice]->getValue(), 1e-6f) << e.indice;
        }
    }

    // Ce qui a été retenu pour l'annulation : les paramètres connus, dans l'ordre du résultat.
    ASSERT_EQ (reglage.valeursAvant.size(), std::size (attendus));
    for (size_t i = 0; i < std::size (attendus); ++i)
    {
        EXPECT_EQ (reglage.valeursAvant[i].first, attendus[i].id);
        EXPECT_NEAR (reglage.valeursAvant[i].second, attendus[i].avant, 1e-4f) << attendus[i].id;
    }

    // L'utilisateur retouche un réglage de l'Auto et un autre qui n'en était pas.
    regler ("seuil", -8.0f);
    regler ("filtre", 200.0f);
    gestes.evenements.clear();

    // Undo writes back all seven remembered values, including the retouched seuil, and leaves
    // filtre at 200.
    reglage.clic (processeur.etat);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatRepos);
    EXPECT_EQ (reglage.messageCourant(), utf8 ("Réglages d'avant l'Auto remis."));
    EXPECT_TRUE (reglage.valeursAvant.empty());

    attenduGestes.clear();
    for (const auto& a : attendus)
    {
        EXPECT_NEAR (valeur (a.id), a.avant, 1e-4f) << a.id;
        // Here mix gets a gesture too, since it is in the remembered list even though applying
        // skipped it.
        for (char quoi : { 'd', 'v', 'f' })
            attenduGestes.push_back ({ quoi, indice (a.id) });
    }
    EXPECT_EQ (gestes.evenements, attenduGestes);
    EXPECT_NEAR (valeur ("filtre"), 200.0f, 1e-4f);

    // Un clic de plus écoute à nouveau : l'annulation ne se rejoue pas.
    reglage.clic (processeur.etat);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatEcoute);
}

TEST_F (AutoEssai, EchecsDuCalculNAppliquentRien)
{
    struct Cas { const char* nom; std::function<Resultat (const juce::AudioBuffer<float>&, double)> analyse;
                 const char* attendu; };
    const Cas cas[] = {
        { "exception standard",
          [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw std::runtime_error ("x"); },
          calculEchoue },
        { "autre chose qu'une exception",
          [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw 42; },
          calculEchoue },
        { "erreur rendue, valeurs et message ignorés",
          [] (const juce::AudioBuffer<float>&, double)
          {
              Resultat r;
              r.valeurs = { { "seuil", -35.0f } };
              r.message = "ne doit pas paraître";
              // The expected displayed text is this error with "Auto : " in front and a final
              // period.
              r.erreur = utf8 ("je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, "
                               "puis clique sur Auto");
              return r;
          },
          rienEntendu },
        { "analyse retirée pendant l'écoute", nullptr, calculEchoue },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Auto a;
        preparerCapture (a, 48000.0, 2);
        // For the removed-analysis case, a working stub is installed so the click is not refused
        // as not ready, and it is cleared right after the click, before any sample arrives.
        a.analyse = c.analyse != nullptr ? c.analyse : analyseQuiRend ({ { "seuil", -35.0f } }, "non");

        a.clic (processeur.etat);
        if (c.analyse == nullptr)
            a.analyse = nullptr;
        FilAudio audio (a, 2, 288000);

        ASSERT_TRUE (essai::pomperJusqua ([&] { return a.etatAuto.load() == Auto::etatMessage; }, 10000.0));
        EXPECT_EQ (a.messageCourant(), utf8 (c.attendu));
        EXPECT_FLOAT_EQ (valeur ("seuil"), -20.0f);
        EXPECT_TRUE (gestes.evenements.empty());
        EXPECT_TRUE (a.valeursAvant.empty());
        EXPECT_FALSE (a.isTimerRunning());
        EXPECT_FALSE (a.filCalcul.joinable());
        // Every failure, thrown exceptions included, leaves a non-empty error in dernierResultat.
        EXPECT_FALSE (a.dernierResultat.erreur.isEmpty());

        // Après l'échec, un clic relance l'écoute.
        if (c.analyse != nullptr)
        {
            // Only with an analysis still installed; without one a click gives the not-ready
            // message instead.
            a.clic (processeur.etat);
            EXPECT_EQ (a.etatAuto.load(), Auto::etatEcoute);
            EXPECT_EQ (a.messageCourant(), "");
        }
    }
}

TEST_F (AutoEssai, ListeVidePubliePourtantSonRapport)
{
    // A mono capture, fed below by a mono FilAudio.
    preparerCapture (reglage, 48000.0, 1);
    reglage.analyse = analyseQuiRend ({}, utf8 ("Rien à changer."));

    ecouter (1, 288000);
    ASSERT_TRUE (attendreEtat (Auto::etatApplique));
    EXPECT_EQ (reglage.messageCourant(), utf8 ("Rien à changer."));

    reglage.clic (processeur.etat);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatRepos);
    EXPECT_EQ (reglage.messageCourant(), utf8 ("Réglages d'avant l'Auto remis."));
    // An empty list produces no gesture, neither when applying nor when undoing.
    EXPECT_TRUE (gestes.evenements.empty());
}

TEST_F (AutoEssai, ClicPendantLeCalculNeChangeRien)
{
    std::atomic<bool> entre { false }, libere { false };
    preparerCapture (reglage, 48000.0, 2);
    // The analysis waits up to 10000 × 1 ms for libere, which holds the controller in the
    // computation state.
    reglage.analyse = [&] (const juce::AudioBuffer<float>&, double)
    {
        entre.store (true);
        for (int i = 0; i < 10000 && ! libere.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        Resultat r;
        r.valeurs = { { "ratio", 6.0f } };
        r.message = "fini";
        return r;
    };

    ecouter (2, 288000);
    ASSERT_TRUE (essai::pomperJusqua ([&] { return entre.load(); }, 3000.0));

    // Each click is followed by 120 ms of pumping, more than one 100 ms tick, and must leave
    // state, message and timer unchanged.
    for (int i = 0; i < 3; ++i)
    {
        reglage.clic (processeur.etat);
        essai::pomperPendant (120);
        EXPECT_EQ (reglage.etatAuto.load(), Auto::etatCalcul);
        EXPECT_EQ (reglage.messageCourant(), "");
        EXPECT_TRUE (reglage.isTimerRunning());
    }
    // ratio stays at 4 until the analysis returns.
    EXPECT_FLOAT_EQ (valeur ("ratio"), 4.0f);

    libere.store (true);
    ASSERT_TRUE (attendreEtat (Auto::etatApplique));
    EXPECT_NEAR (valeur ("ratio"), 6.0f, 1e-4f);
    EXPECT_EQ (reglage.messageCourant(), "fini");
}

TEST_F (AutoEssai, DeuxSecondesDeSignalAuMoinsQuandLesVingtCinqSecondesFinissent)
{
    struct Cas { double frequence; int echantillons; bool analyse; };
    // The minimum is two seconds: 2 × 48000 = 96000 and 2 × 44100 = 88200; one sample less is not
    // analysed.
    const Cas cas[] = {
        { 48000.0, 0, false },
        { 48000.0, 91200, false }, // 1,9 s
        { 48000.0, 95999, false },
        { 48000.0, 96000, true },
        { 44100.0, 88199, false },
        { 44100.0, 88200, true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (testing::Message() << c.echantillons << " à " << c.frequence << " Hz");
        Auto a;
        preparerCapture (a, c.frequence, 2);
        std::atomic<int> vus { -1 };
        a.analyse = [&vus] (const juce::AudioBuffer<float>& b, double)
        {
            vus.store (b.getNumSamples());
            Resultat r;
            r.message = "ok";
            return r;
        };

        a.clic (processeur.etat);
        {
            // Leaving the block destroys and joins the feeder, so no sample arrives once the
            // deadline is moved.
            FilAudio audio (a, 2, c.echantillons);
            ASSERT_TRUE (essai::pomperJusqua ([&] { return audio.fini.load(); }, 10000.0));
        }
        EXPECT_EQ (a.echantillonsCaptures.load(), c.echantillons);

        // Capture partielle et délai pas encore écoulé : l'écoute continue, capture ouverte.
        essai::pomperPendant (250);
        // 24 s ago is still under 25 s: listening must continue with a partial capture.
        a.debutEcouteMs = juce::Time::getMillisecondCounterHiRes() - 24000.0;
        essai::pomperPendant (250);
        EXPECT_EQ (a.etatAuto.load(), Auto::etatEcoute);
        EXPECT_TRUE (a.enCapture.load());

        // At 25 s listening ends and the capture closes, whatever the amount captured.
        a.debutEcouteMs = juce::Time::getMillisecondCounterHiRes() - 25000.0;
        ASSERT_TRUE (essai::pomperJusqua ([&] { return a.etatAuto.load() != Auto::etatEcoute; }, 1000.0));
        EXPECT_FALSE (a.enCapture.load());

        if (c.analyse)
        {
            ASSERT_TRUE (essai::pomperJusqua ([&] { return a.etatAuto.load() == Auto::etatApplique; }, 3000.0));
            EXPECT_EQ (vus.load(), c.echantillons);
            EXPECT_EQ (a.messageCourant(), "ok");
        }
        else
        {
            EXPECT_EQ (a.etatAuto.load(), Auto::etatMessage);
            EXPECT_EQ (a.messageCourant(), utf8 (rienEntendu));
            // Under two seconds the analysis is never called, so vus keeps -1.
            EXPECT_EQ (vus.load(), -1);
            EXPECT_FALSE (a.filCalcul.joinable());
        }
    }
}

TEST_F (AutoEssai, DeuxPassesDeSuiteAppliquentChacuneLeurResultat)
{
    std::atomic<int> passe { 0 };
    preparerCapture (reglage, 48000.0, 2);
    reglage.analyse = [&] (const juce::AudioBuffer<float>&, double)
    {
        // Counts the passes so each returns its own seuil and message.
        const auto n = ++passe;
        // La seconde passe est lente : un drapeau resté levé de la première se verrait.
        if (n == 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (400));

        Resultat r;
        r.valeurs = { { "seuil", n == 1 ? -30.0f : -12.0f } };
        r.message = "passe " + juce::String (n);
        return r;
    };

    ecouter (2, 288000);
    ASSERT_TRUE (attendreEtat (Auto::etatApplique));
    EXPECT_NEAR (valeur ("seuil"), -30.0f, 1e-4f);

    // This click undoes the first pass; fil.reset joins the finished feeder before the next
    // listen.
    reglage.clic (processeur.etat); // annule
    fil.reset();
    ecouter (2, 288000);
    ASSERT_TRUE (attendreEtat (Auto::etatCalcul));
    // The second pass sleeps 400 ms, so after 250 ms it must still be computing; a completion flag
    // left from the first pass would apply too early.
    essai::pomperPendant (250);
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatCalcul);

    ASSERT_TRUE (attendreEtat (Auto::etatApplique));
    EXPECT_NEAR (valeur ("seuil"), -12.0f, 1e-4f);
    EXPECT_EQ (reglage.messageCourant(), "passe 2");

    // L'annulation ramène l'avant de la seconde passe, le défaut d'origine.
    reglage.clic (processeur.etat);
    // The first pass was already undone, so the value remembered by the second pass is the default
    // of -20.
    EXPECT_NEAR (valeur ("seuil"), -20.0f, 1e-4f);
}

TEST_F (AutoEssai, DetruirePendantLeCalculAttendLeFil)
{
    std::atomic<bool> entre { false }, termine { false };
    {
        auto a = std::make_unique<Auto>();
        preparerCapture (*a, 48000.0, 2);
        a->analyse = [&] (const juce::AudioBuffer<float>& b, double)
        {
            entre.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
            // La copie lue ici appartient au contrôleur : elle doit encore exister.
            EXPECT_EQ (b.getNumSamples(), 288000);
            termine.store (true);
            return Resultat {};
        };

        a->clic (processeur.etat);
        // The feeder refers to *a, so it is destroyed before a.
        auto audio = std::make_unique<FilAudio> (*a, 2, 288000);
        ASSERT_TRUE (essai::pomperJusqua ([&] { return entre.load(); }, 10000.0));
        EXPECT_EQ (a->etatAuto.load(), Auto::etatCalcul);
        EXPECT_FALSE (termine.load());

        audio.reset();
        // Destroying the Auto during computation must wait for the analysis thread: termine is
        // already true right after reset.
        a.reset();
        EXPECT_TRUE (termine.load());
    }
}
