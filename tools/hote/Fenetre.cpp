/*
 * Plays audio through a hosted plug-in in real time on its own thread while the plug-in's editor
 * sits in a desktop window, and reads back the screen pixels that window covers. LectureTempsReel
 * starts its thread in the constructor; the thread calls Hote::traiterBloc block after block into
 * an output buffer allocated beforehand, paced against a start time, until the end, a loop stop or
 * arreter. Fenetre asks the plug-in for its editor and puts it inside a Cadre that follows the
 * editor's size. capturer converts the editor's bounds to physical pixels and passes them to
 * lireEcran, which has an X11 variant, a GDI variant and an empty one; ecrirePng saves the result.
 */
#include "hote/Fenetre.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#elif JUCE_WINDOWS
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#endif

namespace hote
{
namespace
{
    // Porte la vue de l'hôte et prend sa taille : la vue peut la changer une fois attachée.
    struct Cadre : public juce::Component
    {
        // Each time the child's bounds change, the frame takes the child's size, so the desktop
        // window follows an editor that resizes itself once attached.
        void childBoundsChanged (juce::Component* enfant) override
        {
            if (enfant != nullptr)
                setSize (enfant->getWidth(), enfant->getHeight());
        }
    };

   #if JUCE_LINUX
    // Xlib error handler that does nothing and returns 0; ignorerErreursX installs it so that an X
    // error is dropped instead of going to the default handler, which exits.
    int ignorer (Display*, XErrorEvent*) { return 0; }

    // Une composante d'un pixel X, ramenée à 8 bits d'après son masque.
    juce::uint8 composante (unsigned long pixel, unsigned long masque)
    {
        // A zero mask means the visual has no such component; returning early also keeps the bit
        // search below from looping forever.
        if (masque == 0)
            return 0;
        int decalage = 0;
        // Finds the lowest set bit of the mask. For a 5-bit red mask 0xF800 this gives decalage 11
        // and maximum 31.
        while (((masque >> decalage) & 1u) == 0)
            ++decalage;
        const auto maximum = masque >> decalage;
        // Scales the field to 0..255 in integers: with maximum 31, a field of 31 gives 255 and a
        // field of 16 gives 16*255/31 = 131.
        return (juce::uint8) (((pixel & masque) >> decalage) * 255u / maximum);
    }
   #endif
}

#if JUCE_LINUX
// Opens its own X connection, clips the zone to the root window, grabs it with XGetImage and
// converts it pixel by pixel; every path closes the connection before returning.
juce::Image lireEcran (juce::Rectangle<int> zone)
{
    auto* ecran = XOpenDisplay (nullptr);
    if (ecran == nullptr)
        return {};

    // Les dessins des autres clients (l'hôte, le module) sont déjà partis : celui-ci passe après.
    XSync (ecran, False);
    const auto racine = DefaultRootWindow (ecran);
    XWindowAttributes attributs;
    XGetWindowAttributes (ecran, racine, &attributs);
    // XGetImage needs the rectangle to lie inside the window, so the zone is clipped to the root
    // window's size first; a zone fully off screen becomes empty and yields a null image.
    zone = zone.getIntersection ({ 0, 0, attributs.width, attributs.height });

    juce::Image image;
    if (! zone.isEmpty())
    {
        // ZPixmap with AllPlanes returns full pixel values; if the grab fails, the image stays
        // null.
        if (auto* x = XGetImage (ecran, racine, zone.getX(), zone.getY(), (unsigned int) zone.getWidth(),
                                 (unsigned int) zone.getHeight(), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, zone.getWidth(), zone.getHeight(), false,
                                 juce::SoftwareImageType());
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < zone.getHeight(); ++y)
                for (int i = 0; i < zone.getWidth(); ++i)
                {
                    // XGetPixel decodes the pixel whatever the depth and byte order; the masks
                    // then split it into components.
                    const auto p = XGetPixel (x, i, y);
                    pixels.setPixelColour (i, y, juce::Colour (composante (p, x->red_mask),
                                                               composante (p, x->green_mask),
                                                               composante (p, x->blue_mask)));
                }
            XDestroyImage (x);
        }
    }

    XCloseDisplay (ecran);
    return image;
}
#elif JUCE_WINDOWS
// La même lecture par GDI : l'écran entier copié dans une image DIB de 32 bits, lignes de haut
// en bas.
juce::Image lireEcran (juce::Rectangle<int> zone)
{
    // The virtual screen spans every monitor and can start at negative coordinates, so the zone is
    // clipped to it rather than to a rectangle at 0,0.
    zone = zone.getIntersection ({ GetSystemMetrics (SM_XVIRTUALSCREEN), GetSystemMetrics (SM_YVIRTUALSCREEN),
                                   GetSystemMetrics (SM_CXVIRTUALSCREEN), GetSystemMetrics (SM_CYVIRTUALSCREEN) });
    if (zone.isEmpty())
        return {};

    auto* ecran = GetDC (nullptr);
    if (ecran == nullptr)
        return {};

    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    format.bmiHeader.biWidth = zone.getWidth();
    // A negative height makes the DIB top-down, so row y of the bitmap is screen row y with no
    // flipping.
    format.bmiHeader.biHeight = -zone.getHeight();
    format.bmiHeader.biPlanes = 1;
    // At 32 bits each row is exactly width*4 bytes with no padding, which the index computed below
    // relies on.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;

    juce::Image image;
    void* bits = nullptr;
    auto* memoire = CreateCompatibleDC (ecran);
    auto* dib = CreateDIBSection (ecran, &format, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (memoire != nullptr && dib != nullptr)
    {
        auto* avant = SelectObject (memoire, dib);
        // CAPTUREBLT also copies layered windows, which a plain SRCCOPY can leave out of the copy.
        if (BitBlt (memoire, 0, 0, zone.getWidth(), zone.getHeight(), ecran, zone.getX(), zone.getY(), SRCCOPY | CAPTUREBLT))
        {
            // Makes GDI finish writing into the DIB before its bits are read directly from memory.
            GdiFlush();
            image = juce::Image (juce::Image::RGB, zone.getWidth(), zone.getHeight(), false,
                                 juce::SoftwareImageType());
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            const auto* octets = static_cast<const juce::uint8*> (bits);
            for (int y = 0; y < zone.getHeight(); ++y)
                for (int i = 0; i < zone.getWidth(); ++i)
                {
                    // Each DIB pixel is 4 bytes in blue, green, red, unused order; for width 100,
                    // pixel (3, 2) starts at byte 4*(2*100+3) = 812.
                    const auto* bgr = octets + 4 * ((size_t) y * (size_t) zone.getWidth() + (size_t) i);
                    pixels.setPixelColour (i, y, juce::Colour (bgr[2], bgr[1], bgr[0]));
                }
        }
        // The previous bitmap goes back into the memory DC so the DIB is no longer selected when
        // it is deleted below.
        SelectObject (memoire, avant);
    }

    if (dib != nullptr)
        DeleteObject (dib);
    if (memoire != nullptr)
        DeleteDC (memoire);
    ReleaseDC (nullptr, ecran);
    return image;
}
#else
// Other platforms cannot read the screen and return a null image.
juce::Image lireEcran (juce::Rectangle<int>)
{
    return {};
}
#endif

// The output buffer is sized and cleared here, before the thread starts, so the thread never
// allocates; the thread is started last, once every member it uses is set.
LectureTempsReel::LectureTempsReel (Hote& h, const juce::AudioBuffer<float>& e, const juce::AudioBuffer<float>* c,
                                    bool boucle)
    : hote (h), entree (e), cle (c), enBoucle (boucle),
      sortiePrincipale (h.plugin().getMainBusNumOutputChannels(), e.getNumSamples())
{
    sortiePrincipale.clear();
    fil = std::thread ([this] { jouer(); });
}

LectureTempsReel::~LectureTempsReel()
{
    // Stopping and joining here keeps the thread from outliving the buffers and the host it refers
    // to.
    arreter();
}

void LectureTempsReel::arreter()
{
    // The flag is checked at the top of each iteration, so join waits at most for the block in
    // progress and its sleep.
    arret.store (true);
    if (fil.joinable())
        fil.join();
}

void LectureTempsReel::jouer()
{
    const int total = entree.getNumSamples();
    const int bloc = hote.bloc();
    // Duration of one block: 512 samples at 48000 Hz give 1000*512/48000 ≈ 10.67 ms.
    const double msParBloc = 1000.0 * bloc / hote.frequence();
    const auto depart = juce::Time::getMillisecondCounterHiRes();

    // An empty input skips the loop entirely, so finie() turns true at once with no block played.
    for (int k = 0, debut = 0; total > 0 && ! arret.load(); ++k)
    {
        // The last block is shorter: with 1000 samples and blocks of 512, the second block
        // processes 488.
        hote.traiterBloc (entree, cle, debut, juce::jmin (bloc, total - debut), sortiePrincipale);
        // Counts every processed block, across loop passes too.
        blocs.store (k + 1);

        debut += bloc;
        // In a loop, playback wraps to the start and each pass overwrites the same output buffer.
        if (debut >= total)
        {
            if (! enBoucle)
                break;
            debut = 0;
        }

        // Le bloc suivant à son heure, comme la carte son le demanderait.
        const auto attente = depart + (k + 1) * msParBloc - juce::Time::getMillisecondCounterHiRes();
        // Each deadline is counted from the start time, not from the previous wake-up, so sleep
        // errors don't add up; a late block gets no sleep and the following ones catch up.
        if (attente > 0.0)
            std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (attente * 1000.0)));
    }

    // Set on both a natural end and a stop, which is when sortie() may be read.
    termine.store (true);
}

Fenetre::Fenetre (Hote& h)
{
    // The X error handler must be in place before the first window is created.
    ignorerErreursX();

    editeur.reset (h.plugin().createEditorIfNeeded());
    // Without an editor no window is made and ouverte() returns false.
    if (editeur == nullptr)
        return;

    cadre = std::make_unique<Cadre>();
    cadre->setOpaque (true);
    // Starting size comes from the editor; Cadre then follows any later change of it.
    cadre->setSize (editeur->getWidth(), editeur->getHeight());
    cadre->addAndMakeVisible (*editeur);
    cadre->setTopLeftPosition (40, 40);
    cadre->setName (h.description().name);
    cadre->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    // Visible, la vue s'attache à la fenêtre X que le composant de l'hôte lui prête.
    cadre->setVisible (true);
    // Raised without taking keyboard focus.
    cadre->toFront (false);
}

Fenetre::~Fenetre()
{
    // The editor is taken out of the frame before it is destroyed, so the frame never holds a
    // deleted child; the frame itself goes last.
    if (cadre != nullptr)
        cadre->removeAllChildren();
    // Le composant de l'hôte détache la vue, puis le module détruit son éditeur.
    editeur.reset();
    cadre.reset();
}

juce::Rectangle<int> Fenetre::zoneEcran() const
{
    // Empty when there is no editor or it is not on screen, which makes capturer return a null
    // image without touching the screen.
    return editeur != nullptr && editeur->isShowing() ? editeur->getScreenBounds() : juce::Rectangle<int>();
}

juce::Image Fenetre::capturer() const
{
    // JUCE place ses fenêtres en points, l'écran compte en pixels.
    const auto zone = zoneEcran();
    return zone.isEmpty() ? juce::Image()
                          : lireEcran (juce::Desktop::getInstance().getDisplays().logicalToPhysical (zone));
}

void ignorerErreursX()
{
   #if JUCE_LINUX
    // Only X11 has a handler to install; elsewhere this does nothing.
    XSetErrorHandler (ignorer);
   #endif
}

bool ecrirePng (const juce::Image& image, const juce::File& fichier)
{
    // FileOutputStream writes after any existing content, so an old file is removed first to avoid
    // appending to it.
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    // False when the file can't be opened or the PNG encoding fails.
    return flux.openedOk() && juce::PNGImageFormat().writeImageToStream (image, flux);
}
}
