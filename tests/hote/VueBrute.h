#pragma once

#include "HoteBrut.h"

#include <juce_graphics/juce_graphics.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <functional>
#include <memory>
#include <vector>

// La fenêtre de l'éditeur telle qu'un hôte l'ouvre par les seules interfaces VST3 : une fenêtre à lui
// (X11 sous Linux, HWND sous Windows), un cadre qui reçoit les demandes de taille et, sous Linux, la
// boucle d'exécution que l'hôte prête au module.
namespace essai
{
    // Ce que sert le fil de l'hôte. Sous Linux, la boucle que le cadre prête au module : les
    // descripteurs qu'il y inscrit, servis par tourner(). Sous Windows, la file des messages du fil.
    class BoucleBrute
       #if JUCE_LINUX
        : public SurLaPile<Steinberg::Linux::IRunLoop>
       #endif
    {
    public:
        // Sert ce qui arrive pendant `ms` millisecondes ; `entreDeuxTours` passe entre deux services.
        void tourner (double ms, const std::function<void()>& entreDeuxTours = {});

        // Les descripteurs que le module y a inscrits ; aucun sous Windows.
       #if JUCE_LINUX
        int descripteurs() const { return (int) gestionnaires.size(); }
       #else
        int descripteurs() const { return 0; }
       #endif

        // Le cadre qui la prêtait est lâché : tout appel du module qui suit est une faute, comptée.
        bool abandonnee = false;
        int appelsApresAbandon = 0;
        // Exceptions sorties du module par onFDIsSet.
        int exceptions = 0;

       #if JUCE_LINUX
        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* gestionnaire,
                                                            Steinberg::Linux::FileDescriptor fd) override;
        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* gestionnaire) override;
        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*,
                                                     Steinberg::Linux::TimerInterval) override;
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override;
       #endif

       #if JUCE_LINUX
    private:
        void noterAppel();

        std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> gestionnaires;
       #endif
    };

    // La vue de l'éditeur d'une instance, attachée à une fenêtre de l'hôte placée en `position` sur
    // l'écran. Le cadre fait ce que fait l'hôte d'exemple du SDK quand la vue demande une taille : sa
    // fenêtre la prend, puis il la rend à la vue par onSize. Sans `cadrePose`, la vue naît sans cadre,
    // jusqu'à poserCadre().
    class VueBrute
    {
    public:
        VueBrute (InstanceBrute& instance, BoucleBrute& boucle, juce::Point<int> position = {},
                  bool cadrePose = true);
        // Fermée comme le font la plupart des hôtes : removed(), setFrame (nullptr), puis libérée.
        ~VueBrute();

        bool creee() const { return vue != nullptr; }
        Steinberg::IPlugView& plug() const { return *vue; }
        // Rend le résultat de setContentScaleFactor.
        Steinberg::tresult echelle (float facteur) const;

        // Les pas d'une fermeture, dans l'ordre que l'hôte choisit : l'hôte d'exemple du SDK lâche le
        // cadre avant removed(), la plupart des hôtes après.
        bool attacher();
        // Détachée, la vue va dans une nouvelle fenêtre de l'hôte, en `position` ; l'ancienne est
        // détruite, le cadre reste.
        bool attacherAilleurs (juce::Point<int> position);
        void poserCadre();
        void lacherCadre();
        void detacher();
        void liberer();

        // La taille que la vue annonce (getSize), celle de la fenêtre que le module a posée dans celle
        // de l'hôte, et la dernière que le module a demandée à l'hôte (vide sans demande).
        juce::Rectangle<int> tailleAnnoncee() const;
        juce::Rectangle<int> tailleFenetreModule() const;
        juce::Rectangle<int> derniereDemande() const;
        // Les tailles demandées à l'hôte depuis l'appel précédent, dans l'ordre.
        std::vector<juce::Rectangle<int>> prendreDemandes();

        // Ce que l'écran montre de `zone` (en pixels de la fenêtre du module). Sous Windows, la fenêtre
        // est d'abord repeinte : la peinture que JUCE y demande elle-même attend un VBlank que Wine ne
        // donne pas, celle que le système demande est faite sur-le-champ.
        juce::Image capturer (juce::Rectangle<int> zone);

        // Sous Linux, le module repeint lui-même sa fenêtre quand la boucle le sert ; le serveur X dit
        // chaque rectangle qu'il y dessine (extension DAMAGE). Pour la dernière capture : les dessins
        // de toute la fenêtre depuis la capture précédente, pendant la capture comprise, et ceux d'une
        // partie seulement faits avant elle, donc montrés par elle. Sous Windows, rien n'est compté :
        // chaque capture y montre la fenêtre repeinte entière à sa demande.
        struct Dessins
        {
            int entiers = 0;
            int partiels = 0;
        };
        Dessins dessinsDeLaCapture() const { return dessins; }
       #if JUCE_LINUX
        static constexpr bool dessinsSuivis = true;
       #else
        static constexpr bool dessinsSuivis = false;
       #endif

        struct Cadre;
        struct FenetreHote;

    private:
        Steinberg::IPlugView* vue = nullptr;
        std::unique_ptr<FenetreHote> fenetre;
        std::unique_ptr<Cadre> cadre;
        bool attachee = false;
        Dessins dessins;
    };
}
