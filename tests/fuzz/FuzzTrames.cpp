// Flux d'octets écrit par un pair dans une vraie liaison TCP (127.0.0.1) vers un membre neuf.
// Le membre reste vivant, voit la perte de la liaison quand le pair s'en va ou casse le flux, garde
// sa piste et ses paramètres, et se détruit dans la limite de son fil.

#include "commun/Messages.h"
#include "fuzz/Commun.h"
#include "network/Membre.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace
{
    using namespace brevald::reseau;

    const juce::String pisteGardee = "Basse DI";

    // Le faux chef : un écouteur sur un port choisi par le système, donné aux membres par
    // BREVALD_PORT_ESSAI avant le premier portDeBase du processus.
    juce::StreamingSocket& ecoute()
    {
        static auto* e = []
        {
            essai::initialiserJuce();
            auto* s = new juce::StreamingSocket();
            if (! s->createListener (0, "127.0.0.1"))
                essai::faute ("pas d'écoute sur 127.0.0.1");
            ::setenv ("BREVALD_PORT_ESSAI", juce::String (s->getBoundPort()).toRawUTF8(), 1);
            if (portDeBase() != s->getBoundPort())
                essai::faute ("le port de base était déjà lu");
            return s;
        }();
        return *e;
    }

    // Les connexions laissées en attente par un membre précédent ne doivent pas servir au suivant.
    void viderAttente (juce::StreamingSocket& e)
    {
        while (e.waitUntilReady (true, 0) > 0)
            delete e.waitForNextConnection();
    }

    bool contient (const uint8_t* donnees, size_t taille, const char* mot)
    {
        const auto n = std::strlen (mot);
        for (size_t i = 0; i + n <= taille; ++i)
            if (std::memcmp (donnees + i, mot, n) == 0)
                return true;
        return false;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    auto& e = ecoute();
    viderAttente (e);

    // Les paramètres du membre : une table que seuls ses deux rappels de réglage touchent.
    std::map<juce::String, float> parametres { { "seuil", -20.0f }, { "ratio", 4.0f } };
    const auto parametresAvant = parametres;

    auto membre = std::make_unique<Membre> ("Tolva", "plugin", "1.0.1");
    membre->listerParametres = [] { return juce::var (juce::Array<juce::var>()); };
    membre->reglerBrut = [&] (const juce::String& id, float v) { parametres[id] = v; };
    membre->reglerNormalise = [&] (const juce::String& id, float v) { parametres[id] = v; };
    membre->definirPiste (pisteGardee);
    membre->startThread (juce::Thread::Priority::low);

    std::unique_ptr<juce::StreamingSocket> pair;
    if (e.waitUntilReady (true, 3000) > 0)
        pair.reset (e.waitForNextConnection());
    if (pair == nullptr)
        essai::faute ("le membre ne s'est pas connecté");

    // La liaison que le pair va casser ou fermer : celle que le membre tient une fois connecté.
    const Membre::Connexion* premiere = nullptr;
    if (! essai::pomperJusqua ([&]
        {
            const std::lock_guard<std::mutex> l (membre->verrou);
            premiere = membre->connexion.get();
            return membre->connecte && premiere != nullptr;
        }, 3000))
        essai::faute ("le membre ne se croit pas connecté");

    if (taille > 0 && pair->write (donnees, (int) taille) != (int) taille)
        essai::faute ("écriture du pair refusée");

    // Le lecteur poste au fil des messages : on le fait tourner le temps de tout livrer.
    essai::pomperPendant (3);

    // Le pair ferme, s'il n'a pas déjà été rejeté pour un flux qui ne se lit pas en trames. Dans les
    // deux cas le membre apprend la perte : il n'est plus connecté, ou déjà reconnecté ailleurs.
    pair.reset();
    const auto perteVue = essai::pomperJusqua ([&]
    {
        const std::lock_guard<std::mutex> l (membre->verrou);
        return ! membre->connecte || membre->connexion.get() != premiere;
    }, 2000);
    if (! perteVue)
        essai::faute ("le membre n'a pas vu la perte de la liaison");

    if (! membre->isThreadRunning())
        essai::faute ("le fil du membre s'est arrêté");
    {
        const std::lock_guard<std::mutex> l (membre->verrou);
        if (membre->piste != pisteGardee)
            essai::faute ("le flux a changé la piste du membre");
    }
    // Seul un « regler » bien formé règle ; sans ce mot dans le flux, rien ne bouge.
    if (! contient (donnees, taille, "regler") && parametres != parametresAvant)
        essai::faute ("le flux a changé un paramètre sans « regler »");

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    membre.reset();
    if (juce::Time::getMillisecondCounterHiRes() - debut >= 3000.0)
        essai::faute ("le membre a dépassé les 3000 ms de son arrêt");

    return 0;
}
