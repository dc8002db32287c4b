/*
 * Opens a plugin editor the way a bare VST3 host does. FenetreHote owns a native window (X11 or
 * HWND). Cadre, the IPlugFrame, resizes that window and passes the size back to the view through
 * onSize. On Linux, Cadre also hands BoucleBrute to the module as its run loop. VueBrute creates
 * the view from the instance's controller and exposes each close step separately, so a test can
 * run them in any order. capturer reads the screen over the module's child window and, on Linux,
 * counts the X DAMAGE reports received before and during that read.
 */
#include "VueBrute.h"

#include "hote/Fenetre.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/extensions/Xdamage.h>
 #include <poll.h>
#elif JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#endif

#include <algorithm>
#include <utility>

namespace essai
{
namespace
{
    // High-resolution millisecond clock that sets the deadlines in both versions of tourner.
    double maintenant() { return juce::Time::getMillisecondCounterHiRes(); }

    // The parameters decay to pointers, so the length comes from the TUID type itself, and the
    // whole 16-byte identifier is compared.
    bool memeInterface (const Steinberg::TUID a, const Steinberg::TUID b)
    {
        return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
    }

   #if JUCE_LINUX
    // The same type is passed to isPlatformTypeSupported and attached, and natif() must return the
    // matching handle kind.
    const auto typePlateforme = Steinberg::kPlatformTypeX11EmbedWindowID;
   #elif JUCE_WINDOWS
    const auto typePlateforme = Steinberg::kPlatformTypeHWND;

    const wchar_t* classeFenetreHote()
    {
        // The static initialiser registers the class on the first call only; every later window
        // reuses the same name.
        static const wchar_t* const nom = [] {
            WNDCLASSEXW classe {};
            classe.cbSize = sizeof (classe);
            classe.lpfnWndProc = DefWindowProcW;
            classe.hInstance = GetModuleHandleW (nullptr);
            classe.hbrBackground = (HBRUSH) GetStockObject (BLACK_BRUSH);
            classe.lpszClassName = L"R2VHoteBrut";
            RegisterClassExW (&classe);
            return L"R2VHoteBrut";
        }();
        return nom;
    }
   #endif

    // Une fenêtre X ou Windows ne prend pas plus qu'un côté de 16384 pixels ; le module peut en
    // demander plus.
    int cote (Steinberg::int32 v) { return juce::jlimit (1, 16384, (int) v); }
}

//==============================================================================
#if JUCE_LINUX
void BoucleBrute::noterAppel()
{
    // Calls are counted only once the frame lending this loop has been released; before that they
    // are ordinary.
    if (abandonnee)
        ++appelsApresAbandon;
}

Steinberg::tresult BoucleBrute::registerEventHandler (Steinberg::Linux::IEventHandler* gestionnaire,
                                                      Steinberg::Linux::FileDescriptor fd)
{
    noterAppel();
    // A null handler is refused before storage. The same handler may be stored under several
    // descriptors.
    if (gestionnaire == nullptr)
        return Steinberg::kInvalidArgument;
    gestionnaires.emplace_back (gestionnaire, fd);
    return Steinberg::kResultTrue;
}

Steinberg::tresult BoucleBrute::unregisterEventHandler (Steinberg::Linux::IEventHandler* gestionnaire)
{
    noterAppel();
    // Removes every pair held by this handler, whatever its descriptor.
    gestionnaires.erase (std::remove_if (gestionnaires.begin(), gestionnaires.end(),
                                         [gestionnaire] (const auto& g) { return g.first == gestionnaire; }),
                         gestionnaires.end());
    return Steinberg::kResultTrue;
}

// Le module n'en inscrit pas ; un appel compte tout de même.
Steinberg::tresult BoucleBrute::registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval)
{
    noterAppel();
    return Steinberg::kNotImplemented;
}

Steinberg::tresult BoucleBrute::unregisterTimer (Steinberg::Linux::ITimerHandler*)
{
    noterAppel();
    return Steinberg::kNotImplemented;
}

// Each round rebuilds the pollfd list from the current handlers and waits at most 5 ms or the
// remaining time rounded up (2.3 ms left gives 3). With no handlers, poll just sleeps. The loop
// stops once the deadline passes.
void BoucleBrute::tourner (double ms, const std::function<void()>& entreDeuxTours)
{
    const auto fin = maintenant() + ms;
    for (auto reste = ms; reste > 0.0; reste = fin - maintenant())
    {
        std::vector<pollfd> attente;
        for (auto& g : gestionnaires)
            attente.push_back ({ g.second, POLLIN, 0 });

        ::poll (attente.data(), (nfds_t) attente.size(), (int) std::min (5.0, std::ceil (reste)));

        for (auto& p : attente)
        {
            // Hang-ups and errors are dispatched too, so a handler sees its descriptor close.
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            // Un service peut en inscrire ou en retirer d'autres : seul un gestionnaire encore inscrit
            // pour ce descripteur est appelé.
            const auto inscrit = std::find_if (gestionnaires.begin(), gestionnaires.end(),
                                               [&p] (const auto& g) { return g.second == p.fd; });
            if (inscrit == gestionnaires.end())
                continue;

            // An exception from the module is counted instead of propagating, so the remaining
            // descriptors and rounds still run.
            try
            {
                inscrit->first->onFDIsSet (p.fd);
            }
            catch (...)
            {
                ++exceptions;
            }
        }

        if (entreDeuxTours)
            entreDeuxTours();
    }
}
#else
// On Windows, each round drains the whole message queue and then sleeps 2 ms. On other platforms,
// only entreDeuxTours runs until the deadline.
void BoucleBrute::tourner (double ms, const std::function<void()>& entreDeuxTours)
{
    const auto fin = maintenant() + ms;
    while (maintenant() < fin)
    {
       #if JUCE_WINDOWS
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (2);
       #endif
        if (entreDeuxTours)
            entreDeuxTours();
    }
}
#endif

//==============================================================================
struct VueBrute::FenetreHote
{
    FenetreHote (juce::Point<int> position, int largeur, int hauteur)
    {
       #if JUCE_LINUX
        // If the display cannot be opened, ecran stays null and every X call below is skipped.
        hote::ignorerErreursX();
        ecran = XOpenDisplay (nullptr);
        if (ecran == nullptr)
            return;
        fenetre = XCreateSimpleWindow (ecran, DefaultRootWindow (ecran), position.x, position.y, (unsigned int) largeur,
                                       (unsigned int) hauteur, 0, 0, BlackPixel (ecran, DefaultScreen (ecran)));
        XMapWindow (ecran, fenetre);
        int erreurs = 0;
        // The event base is kept for prendreDessins; -1 turns draw counting off.
        if (! XDamageQueryExtension (ecran, &evenementsDommages, &erreurs))
            evenementsDommages = -1;
        // Syncs so the window exists and is mapped before the module attaches to it.
        XSync (ecran, False);
       #elif JUCE_WINDOWS
        // WS_CLIPCHILDREN keeps the host's black background from painting over the module's child
        // window.
        fenetre = CreateWindowExW (0, classeFenetreHote(), L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, position.x,
                                   position.y, largeur, hauteur, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
       #endif
    }

    ~FenetreHote()
    {
       #if JUCE_LINUX
        if (ecran != nullptr)
        {
            XDestroyWindow (ecran, fenetre);
            XCloseDisplay (ecran);
        }
       #elif JUCE_WINDOWS
        if (fenetre != nullptr)
            DestroyWindow (fenetre);
       #endif
    }

    void* natif() const
    {
       #if JUCE_LINUX
        // An X Window is an integer id, so it is widened to a pointer through uintptr_t.
        return (void*) (uintptr_t) fenetre;
       #else
        return (void*) fenetre;
       #endif
    }

    void redimensionner (int largeur, int hauteur)
    {
       #if JUCE_LINUX
        XResizeWindow (ecran, fenetre, (unsigned int) largeur, (unsigned int) hauteur);
        // The resize reaches the server before the caller tells the view about it through onSize.
        XSync (ecran, False);
       #elif JUCE_WINDOWS
        SetWindowPos (fenetre, nullptr, 0, 0, largeur, hauteur, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
       #endif
    }

   #if JUCE_LINUX
    // La fenêtre X que le module a posée dans celle-ci ; 0 sans elle.
    Window enfant() const
    {
        Window racine = 0, parent = 0, premier = 0;
        Window* enfants = nullptr;
        unsigned int n = 0;
        // Only the first child is kept; the list from XQueryTree is freed whether or not it had
        // entries.
        if (XQueryTree (ecran, fenetre, &racine, &parent, &enfants, &n) != 0 && n > 0)
            premier = enfants[0];
        if (enfants != nullptr)
            XFree (enfants);
        return premier;
    }

    // Les dessins arrivés depuis l'appel précédent dans la fenêtre du module, suivie dès qu'elle
    // paraît ; une fenêtre neuve (attachée de nouveau) n'a rien dessiné pour l'appel qui la trouve.
    VueBrute::Dessins prendreDessins()
    {
        VueBrute::Dessins d;
        if (ecran == nullptr || evenementsDommages < 0)
            return d;
        XSync (ecran, False);

        // When the child changes (it first appears, or a new one comes after re-attaching), the
        // old Damage is dropped and a new one created. The call that finds the new child therefore
        // counts nothing for it.
        if (const auto module = enfant(); module != suivie)
        {
            // Celui d'une fenêtre détruite l'est avec elle : l'erreur de sa destruction est ignorée.
            if (dommages != 0)
                XDamageDestroy (ecran, dommages);
            suivie = module;
            dommages = module != 0 ? XDamageCreate (ecran, module, XDamageReportRawRectangles) : 0;
            XSync (ecran, False);
        }

        XEvent e;
        // Takes only DAMAGE notifications and leaves other events queued; reports for a Damage no
        // longer followed are discarded.
        while (XCheckTypedEvent (ecran, evenementsDommages + XDamageNotify, &e))
        {
            const auto& dessin = reinterpret_cast<const XDamageNotifyEvent&> (e);
            if (dessin.damage != dommages)
                continue;
            // A report counts as whole when its rectangle covers the full geometry. For a 1180×364
            // window, area 0,0,1180,364 is whole, while 10,10,50,50 is partial.
            const bool entier = dessin.area.x <= 0 && dessin.area.y <= 0 && dessin.area.width >= dessin.geometry.width
                                && dessin.area.height >= dessin.geometry.height;
            ++(entier ? d.entiers : d.partiels);
        }
        return d;
    }
   #endif

    // La fenêtre que le module a posée dans celle-ci, en pixels de l'écran ; vide sans elle.
    juce::Rectangle<int> fenetreModule() const
    {
       #if JUCE_LINUX
        if (ecran == nullptr)
            return {};
        XSync (ecran, False);
        juce::Rectangle<int> zone;
        if (const auto module = enfant())
        {
            XWindowAttributes attributs;
            int x = 0, y = 0;
            Window ignoree = 0;
            // Coordinates are translated to the root window so the rectangle matches screen pixels
            // for lireEcran.
            if (XGetWindowAttributes (ecran, module, &attributs) != 0
                && XTranslateCoordinates (ecran, module, DefaultRootWindow (ecran), 0, 0, &x, &y, &ignoree) != 0)
                zone = { x, y, attributs.width, attributs.height };
        }
        return zone;
       #elif JUCE_WINDOWS
        // The child's client size plus its client origin converted to screen coordinates.
        auto* enfant = GetWindow (fenetre, GW_CHILD);
        RECT r {};
        if (enfant == nullptr || ! GetClientRect (enfant, &r))
            return {};
        POINT origine { 0, 0 };
        ClientToScreen (enfant, &origine);
        return { (int) origine.x, (int) origine.y, (int) (r.right - r.left), (int) (r.bottom - r.top) };
       #else
        return {};
       #endif
    }

    void repeindreModule() const
    {
       #if JUCE_WINDOWS
        if (auto* enfant = GetWindow (fenetre, GW_CHILD))
        {
            RedrawWindow (enfant, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            // Wine ne recopie la surface de la fenêtre sur l'écran X qu'en servant ses messages.
            BoucleBrute().tourner (200.0);
        }
       #endif
    }

   #if JUCE_LINUX
    Display* ecran = nullptr;
    Window fenetre = 0;
    // La base des évènements de l'extension DAMAGE (-1 sans elle), et la fenêtre du module suivie.
    int evenementsDommages = -1;
    Window suivie = 0;
    Damage dommages = 0;
   #elif JUCE_WINDOWS
    HWND fenetre = nullptr;
   #endif
};

//==============================================================================
struct VueBrute::Cadre : public Steinberg::IPlugFrame
{
    // The window is held by pointer so attacherAilleurs can point the frame at a new window.
    Cadre (BoucleBrute& b, FenetreHote& f) : boucle (b), fenetre (&f) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        // IRunLoop is reached through the frame: this is how the module on Linux finds the loop
        // whose descriptors tourner serves.
        if (memeInterface (iid, Steinberg::IPlugFrame::iid) || memeInterface (iid, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Steinberg::IPlugFrame*> (this);
            return Steinberg::kResultOk;
        }
       #if JUCE_LINUX
        if (memeInterface (iid, Steinberg::Linux::IRunLoop::iid))
        {
            *obj = static_cast<Steinberg::Linux::IRunLoop*> (&boucle);
            return Steinberg::kResultOk;
        }
       #endif
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Reference counts are fixed; the frame lives exactly as long as its VueBrute's unique_ptr.
    Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Comme l'hôte d'exemple du SDK : la fenêtre prend la taille demandée, puis la vue l'apprend.
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* vue, Steinberg::ViewRect* r) override
    {
        if (vue == nullptr || r == nullptr)
            return Steinberg::kInvalidArgument;

        // The requested rectangle is kept raw. Differences are taken in 64 bits so extreme edges
        // cannot overflow. Only the window size is clamped: a request of 20000×400 is recorded as
        // 20000 wide, the window becomes 16384×400, and onSize still receives 20000.
        demande = { (int) r->left, (int) r->top, (int) ((juce::int64) r->right - r->left),
                    (int) ((juce::int64) r->bottom - r->top) };
        demandes.push_back (demande);
        fenetre->redimensionner (cote (r->right - r->left), cote (r->bottom - r->top));
        // The view receives a copy, so the caller's rect is untouched by whatever onSize does.
        auto taille = *r;
        vue->onSize (&taille);
        return Steinberg::kResultTrue;
    }

    BoucleBrute& boucle;
    FenetreHote* fenetre;
    juce::Rectangle<int> demande;
    std::vector<juce::Rectangle<int>> demandes;
};

//==============================================================================
VueBrute::VueBrute (InstanceBrute& instance, BoucleBrute& boucle, juce::Point<int> position, bool cadrePose)
    : fenetre (std::make_unique<FenetreHote> (position, 1180, 364)),
      cadre (std::make_unique<Cadre> (boucle, *fenetre))
{
    // Null when there is no editor; the frame is set only on a view that exists.
    vue = instance.controleur().createView (Steinberg::Vst::ViewType::kEditor);
    if (vue != nullptr && cadrePose)
        poserCadre();
}

// A view never created has nothing to close. Otherwise the order is removed(), setFrame(nullptr),
// then release.
VueBrute::~VueBrute()
{
    if (vue == nullptr)
        return;
    detacher();
    lacherCadre();
    liberer();
}

Steinberg::tresult VueBrute::echelle (float facteur) const
{
    // queryInterface adds a reference, which is released after the call. An unsupported interface
    // yields kNoInterface without calling anything.
    void* p = nullptr;
    if (vue->queryInterface (Steinberg::IPlugViewContentScaleSupport::iid, &p) != Steinberg::kResultOk || p == nullptr)
        return Steinberg::kNoInterface;
    auto* support = static_cast<Steinberg::IPlugViewContentScaleSupport*> (p);
    const auto resultat = support->setContentScaleFactor (facteur);
    support->release();
    return resultat;
}

bool VueBrute::attacher()
{
    // Short-circuits: attached is called only if the platform type is supported, and attachee is
    // true only if both return kResultTrue.
    attachee = vue != nullptr && vue->isPlatformTypeSupported (typePlateforme) == Steinberg::kResultTrue
               && vue->attached (fenetre->natif(), typePlateforme) == Steinberg::kResultTrue;
    return attachee;
}

bool VueBrute::attacherAilleurs (juce::Point<int> position)
{
    // The frame is retargeted before the move assignment destroys the old window, so a resize
    // request can never reach a destroyed window.
    auto nouvelle = std::make_unique<FenetreHote> (position, 1180, 364);
    cadre->fenetre = nouvelle.get();
    fenetre = std::move (nouvelle);
    return attacher();
}

void VueBrute::poserCadre()
{
    vue->setFrame (cadre.get());
}

void VueBrute::lacherCadre()
{
    vue->setFrame (nullptr);
}

void VueBrute::detacher()
{
    // removed() is sent only to an attached view, so calling this twice is harmless.
    if (attachee)
        vue->removed();
    attachee = false;
}

void VueBrute::liberer()
{
    // Calling this again after release does nothing, because vue is reset to null.
    if (vue != nullptr)
        vue->release();
    vue = nullptr;
    attachee = false;
}

juce::Rectangle<int> VueBrute::tailleAnnoncee() const
{
    Steinberg::ViewRect r;
    if (vue == nullptr || vue->getSize (&r) != Steinberg::kResultTrue)
        return {};
    return { (int) r.left, (int) r.top, (int) r.getWidth(), (int) r.getHeight() };
}

juce::Rectangle<int> VueBrute::tailleFenetreModule() const
{
    // Only the size is kept; the screen position is dropped.
    return fenetre->fenetreModule().withZeroOrigin();
}

juce::Rectangle<int> VueBrute::derniereDemande() const
{
    return cadre->demande;
}

std::vector<juce::Rectangle<int>> VueBrute::prendreDemandes()
{
    // Returns the requests and leaves the list empty for the next call.
    return std::exchange (cadre->demandes, {});
}

juce::Image VueBrute::capturer (juce::Rectangle<int> zone)
{
    // On Windows, the repaint comes first so the screen shows the current content before the
    // window position is read.
    fenetre->repeindreModule();
    const auto module = fenetre->fenetreModule();
   #if JUCE_LINUX
    // Drains the reports accumulated since the previous capture, so the counts cover only this
    // capture.
    const auto avant = fenetre->prendreDessins();
   #endif
    // zone is relative to the module's window and is shifted by its screen position. Without a
    // child window the result is a null Image.
    auto image = module.isEmpty() ? juce::Image() : hote::lireEcran (zone + module.getPosition());
   #if JUCE_LINUX
    // Ce qui se dessine pendant la lecture de l'écran peut y être ou non : un dessin entier y compte,
    // pas un partiel.
    const auto pendant = fenetre->prendreDessins();
    // Whole draws before and during the read are added; partial draws made during the read are
    // left out.
    dessins = { avant.entiers + pendant.entiers, avant.partiels };
   #endif
    return image;
}
}
