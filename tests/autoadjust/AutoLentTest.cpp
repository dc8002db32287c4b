#include "AutoBanc.h"

using namespace essai::autoreglage;

// Le vrai délai de 25 s, sans raccourci : le seul essai lent du dossier.
TEST_F (AutoEssai, VingtCinqSecondesDeSilenceReelles)
{
    preparerCapture (reglage, 48000.0, 2);
    reglage.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };

    reglage.clic (processeur.etat);
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    fil = std::make_unique<FilAudio> (reglage, 2, -1, true);

    // Le silence ne remplit rien : l'écoute dure, capture ouverte, jusqu'au bout du délai.
    EXPECT_FALSE (essai::pomperJusqua ([&] { return reglage.etatAuto.load() != Auto::etatEcoute; },
                                       24500.0 - (juce::Time::getMillisecondCounterHiRes() - debut)));
    EXPECT_EQ (reglage.echantillonsCaptures.load(), 0);
    EXPECT_TRUE (reglage.enCapture.load());

    ASSERT_TRUE (essai::pomperJusqua ([&] { return reglage.etatAuto.load() != Auto::etatEcoute; }, 3000.0));
    EXPECT_EQ (reglage.etatAuto.load(), Auto::etatMessage);
    EXPECT_EQ (reglage.messageCourant(),
               utf8 ("Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, "
                     "puis clique sur Auto."));
    EXPECT_FALSE (reglage.enCapture.load());
    EXPECT_FALSE (reglage.isTimerRunning());
}
