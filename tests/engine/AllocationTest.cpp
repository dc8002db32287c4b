// Le fil audio n'alloue rien et ne verrouille rien : l'allocateur global de ce binaire de test est
// remplacé par un compteur (tests/commun), et les verrous POSIX sont interceptés, les deux n'étant
// comptés que pendant que le drapeau du fil est levé, autour des appels à traiter.

#include "engine/Compresseur.h"
#include "processor/TolvaProcessor.h"

#include "Signaux.h"
#include "commun/CompteurAllocations.h"

#include <gtest/gtest.h>

#include <atomic>

// Sous Windows, les verrous ne sont pas comptés : un binaire PE lie chaque fonction à une DLL
// nommée, sans interposition par un symbole du même nom ni RTLD_NEXT pour rejoindre la vraie, et
// les verrous de JUCE y sont des sections critiques. Seules les allocations y sont comptées.
#if ! JUCE_WINDOWS
 #define R2V_COMPTE_VERROUS 1
#endif

#if R2V_COMPTE_VERROUS
#include <dlfcn.h>
#include <pthread.h>

namespace
{
std::atomic<int> verrous { 0 };

void noterVerrou()
{
    if (essai::comptageSurCeFil())
        verrous.fetch_add (1, std::memory_order_relaxed);
}

template <typename Fonction>
Fonction suivante (const char* nom)
{
    return reinterpret_cast<Fonction> (dlsym (RTLD_NEXT, nom));
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    static auto* vraie = suivante<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noterVerrou();
    return vraie (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static auto* vraie = suivante<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    noterVerrou();
    return vraie (m);
}
#endif

namespace
{
struct Cas
{
    const char* nom;
    int canaux, canauxCle, bloc;
    ReglagesCompresseur reglages;
};

ReglagesCompresseur avec (int mode, float filtre, bool externe, float mix)
{
    ReglagesCompresseur r;
    r.mode = mode;
    r.filtre = filtre;
    r.externe = externe;
    r.mix = mix;
    r.seuil = -30.0f;
    return r;
}

std::vector<int>* volatile temoin = nullptr;

TEST (FilAudio, TraiterNAlloueEtNeVerrouilleRien)
{
    // Le compteur voit bien ce qu'il doit voir : sans cela le test ne prouverait rien.
    essai::compterSurCeFil (true);
    temoin = new std::vector<int> (100);
    essai::compterSurCeFil (false);
    delete temoin;
    ASSERT_GE (essai::allocations.exchange (0), 1);

    const Cas cas[] = {
        { "Fixed stéréo", 2, 0, 512, avec (0, 20.0f, false, 100.0f) },
        { "Manual mono, bloc hôte de 4096 pour 512", 1, 0, 4096, avec (1, 20.0f, false, 100.0f) },
        { "Fixed-Manual, filtre, clé stéréo, mix 50", 2, 2, 512, avec (2, 150.0f, true, 50.0f) },
        { "clé mono, 17 échantillons", 2, 1, 17, avec (2, 80.0f, true, 30.0f) },
        { "bloc vide", 2, 1, 0, avec (1, 20.0f, false, 0.0f) },
    };

    for (const auto& c : cas)
    {
        Compresseur moteur;
        moteur.preparer (48000.0, 512, c.canaux);
        auto audio = bruitARafales (c.canaux, std::max (c.bloc, 1) * 8, 3, 0.05f, 0.9f, 700);
        const auto cle = bruitARafales (std::max (c.canauxCle, 1), audio.taille(), 4);

        std::vector<float*> p (2);
        std::vector<const float*> k (2);
        ReglagesCompresseur r = c.reglages;

        essai::compterSurCeFil (true);
        for (int i = 0; i < 8; ++i)
        {
            for (int ch = 0; ch < c.canaux; ++ch)
                p[(size_t) ch] = audio.voies[(size_t) ch].data() + i * c.bloc;
            for (int ch = 0; ch < std::max (c.canauxCle, 1); ++ch)
                k[(size_t) ch] = cle.voies[(size_t) ch].data() + i * c.bloc;

            r.mix = (i % 2 == 0) ? c.reglages.mix : 100.0f - c.reglages.mix;
            r.compression = i != 5;
            moteur.traiter (p.data(), c.canaux, c.bloc, r, c.canauxCle > 0 ? k.data() : nullptr, c.canauxCle);
        }
        essai::compterSurCeFil (false);

        EXPECT_EQ (essai::allocations.exchange (0), 0) << c.nom;
       #if R2V_COMPTE_VERROUS
        EXPECT_EQ (verrous.exchange (0), 0) << c.nom;
       #endif
    }
}

// Le rappel audio du processeur autour du moteur : bascules de contournement en plein fondu, bloc
// plus grand que préparé, clé stéréo.
TEST (FilAudio, LeRappelDuProcesseurNAlloueEtNeVerrouilleRien)
{
    TolvaProcessor p;
    juce::AudioProcessor::BusesLayout d;
    d.inputBuses.add (juce::AudioChannelSet::stereo());
    d.inputBuses.add (juce::AudioChannelSet::stereo());
    d.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (d));
    p.prepareToPlay (48000.0, 512);
    p.etat.getParameter ("externe")->setValueNotifyingHost (1.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> petit (4, 512), grand (4, 2048);
    for (auto* b : { &petit, &grand })
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < b->getNumSamples(); ++i)
                b->setSample (c, i, 0.5f * std::sin (0.03f * (float) (i + 7 * c)));

    essai::compterSurCeFil (true);
    for (int k = 0; k < 24; ++k)
    {
        auto& b = k % 5 == 4 ? grand : petit;
        if ((k / 2) % 2 == 0)
            p.processBlock (b, midi);
        else
            p.processBlockBypassed (b, midi);
    }
    essai::compterSurCeFil (false);

    EXPECT_EQ (essai::allocations.exchange (0), 0);
   #if R2V_COMPTE_VERROUS
    EXPECT_EQ (verrous.exchange (0), 0);
   #endif
}

#if R2V_COMPTE_VERROUS

// L'interception des verrous fonctionne : un verrou pris sous le drapeau est compté.
TEST (FilAudio, LInterceptionDesVerrousCompte)
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    essai::compterSurCeFil (true);
    pthread_mutex_lock (&m);
    essai::compterSurCeFil (false);
    pthread_mutex_unlock (&m);
    EXPECT_GE (verrous.exchange (0), 1);
}
#endif
} // namespace
