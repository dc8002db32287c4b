/*
 * A bare VST3 host for the tests. ModuleBrut loads the R2V shared library, calls its platform
 * entry function and keeps the plugin factory. InstanceBrute borrows that factory, so the module
 * must outlive every instance. It builds a component and a controller, connects them directly,
 * activates the main buses, sets up processing, then switches on activity and processing; its
 * destructor undoes these steps in reverse. The host-side objects (parameter queues, change lists,
 * memory stream) have no reference counting and are meant to live on the test's stack.
 */
#include "HoteBrut.h"
#include "Module.h"

#include <pluginterfaces/vst/ivstmessage.h>

namespace essai
{
Steinberg::tresult FileDeValeurs::getPoint (Steinberg::int32 i, Steinberg::int32& position, vst::ParamValue& valeur)
{
    // An out-of-range index returns kResultFalse and leaves `position` and `valeur` unchanged.
    if (i < 0 || i >= getPointCount())
        return Steinberg::kResultFalse;
    position = points[(size_t) i].first;
    valeur = points[(size_t) i].second;
    return Steinberg::kResultTrue;
}

Steinberg::tresult FileDeValeurs::addPoint (Steinberg::int32 position, vst::ParamValue valeur, Steinberg::int32& i)
{
    // The new point's index is the count before the append. Points stay in call order and are
    // neither sorted by position nor merged when they repeat.
    i = getPointCount();
    points.emplace_back (position, valeur);
    return Steinberg::kResultTrue;
}

void Changements::ajouter (vst::ParamID id, vst::ParamValue valeur, Steinberg::int32 position)
{
    // The queue index and point index come back through `i` and `j` and are dropped. A second call
    // with the same id adds a point to the existing queue rather than opening a new one.
    Steinberg::int32 i = 0;
    Steinberg::int32 j = 0;
    addParameterData (id, i)->addPoint (position, valeur, j);
}

vst::IParamValueQueue* Changements::getParameterData (Steinberg::int32 i)
{
    return i >= 0 && i < getParameterCount() ? files[(size_t) i].get() : nullptr;
}

vst::IParamValueQueue* Changements::addParameterData (const vst::ParamID& id, Steinberg::int32& i)
{
    // Linear search by id. On a match, `i` stops at that queue's index. Otherwise `i` ends equal
    // to the old count, which is exactly the index the queue pushed below will take; with two
    // queues, a new id gives i = 2.
    for (i = 0; i < getParameterCount(); ++i)
        if (files[(size_t) i]->id == id)
            return files[(size_t) i].get();

    files.push_back (std::make_unique<FileDeValeurs>());
    files.back()->id = id;
    return files.back().get();
}

Steinberg::tresult FluxMemoire::read (void* destination, Steinberg::int32 n, Steinberg::int32* lus)
{
    // The byte count is clamped to [0, n] and to what remains after `position`. With 10 bytes
    // stored, position 8 and n = 4, k = 2. A position past the end gives a negative remainder, so
    // k = 0. A short read still returns kResultOk; only `*lus` shows it.
    const auto k = (Steinberg::int32) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) n,
                                                     (Steinberg::int64) octets.getSize() - position);
    std::memcpy (destination, static_cast<const char*> (octets.getData()) + position, (size_t) k);
    position += k;
    if (lus != nullptr)
        *lus = k;
    return Steinberg::kResultOk;
}

Steinberg::tresult FluxMemoire::write (void* source, Steinberg::int32 n, Steinberg::int32* ecrits)
{
    if (n < 0)
        return Steinberg::kInvalidArgument;
    // The block grows to exactly position + n bytes when the write runs past its end.
    if ((size_t) position + (size_t) n > octets.getSize())
        octets.setSize ((size_t) position + (size_t) n);
    octets.copyFrom (source, (size_t) position, (size_t) n);
    position += n;
    if (ecrits != nullptr)
        *ecrits = n;
    return Steinberg::kResultOk;
}

Steinberg::tresult FluxMemoire::seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* resultat)
{
    // Any mode other than set or current is measured from the end. A negative target is clamped to
    // 0. A position beyond the end is kept, and a later write grows the block up to it.
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) octets.getSize();
    position = juce::jmax ((Steinberg::int64) 0, base + pos);
    if (resultat != nullptr)
        *resultat = position;
    return Steinberg::kResultOk;
}

Steinberg::tresult FluxMemoire::tell (Steinberg::int64* pos)
{
    if (pos != nullptr)
        *pos = position;
    return Steinberg::kResultOk;
}

namespace
{
    juce::File fichierDuModule()
    {
        // The binary inside the bundle: Contents/x86_64-win/R2V.vst3 on Windows,
        // Contents/x86_64-linux/R2V.so elsewhere.
        const auto contenu = moduleR2V().getChildFile ("Contents");
       #if JUCE_WINDOWS
        return contenu.getChildFile ("x86_64-win").getChildFile ("R2V.vst3");
       #else
        return contenu.getChildFile ("x86_64-linux").getChildFile ("R2V.so");
       #endif
    }
}

namespace
{
    // Composant et contrôleur reliés (ou déliés) directement l'un à l'autre, sans intermédiaire de l'hôte.
    void relier (vst::IComponent* comp, vst::IEditController* edition, bool relies)
    {
        // Each `demander` takes a reference of its own, which is why both are released below even
        // when only one side has a connection point. Connecting in both directions lets either
        // side send messages to the other.
        auto* pointComp = demander<vst::IConnectionPoint> (comp);
        auto* pointEdition = demander<vst::IConnectionPoint> (edition);
        if (pointComp != nullptr && pointEdition != nullptr)
        {
            if (relies)
            {
                pointComp->connect (pointEdition);
                pointEdition->connect (pointComp);
            }
            else
            {
                pointComp->disconnect (pointEdition);
                pointEdition->disconnect (pointComp);
            }
        }
        if (pointComp != nullptr)    pointComp->release();
        if (pointEdition != nullptr) pointEdition->release();
    }
}

ModuleBrut::ModuleBrut()
{
    // Any failure here returns with `usine` still null. `fabrique()` then gives null, and an
    // InstanceBrute built on it stops at once.
    if (! bibliotheque.open (fichierDuModule().getFullPathName()))
        return;

   #if JUCE_WINDOWS
    // The Windows entry takes no argument. The Linux entry receives the native library handle.
    // Either one returning false abandons the load.
    if (auto* entree = (bool (*)()) bibliotheque.getFunction ("InitDll"); entree == nullptr || ! entree())
        return;
   #else
    if (auto* entree = (bool (*) (void*)) bibliotheque.getFunction ("ModuleEntry");
        entree == nullptr || ! entree (bibliotheque.getNativeHandle()))
        return;
   #endif

    if (auto* f = (Steinberg::IPluginFactory* (PLUGIN_API*)()) bibliotheque.getFunction ("GetPluginFactory"))
        usine = f();
}

ModuleBrut::~ModuleBrut()
{
    // The module's exit function runs only when a factory was obtained, and only after that
    // factory has been released.
    if (usine == nullptr)
        return;

    usine->release();
   #if JUCE_WINDOWS
    if (auto* sortie = (bool (*)()) bibliotheque.getFunction ("ExitDll"))
        sortie();
   #else
    if (auto* sortie = (bool (*)()) bibliotheque.getFunction ("ModuleExit"))
        sortie();
   #endif
}

void* ModuleBrut::creerInstance (const char* categorie, const Steinberg::TUID iid) const
{
    void* objet = nullptr;
    // Scans the factory's classes in order and stops at the first class of the wanted category
    // whose createInstance yields an object. If creation fails for one class, the scan moves on to
    // the next class of that category.
    for (Steinberg::int32 i = 0; usine != nullptr && i < usine->countClasses() && objet == nullptr; ++i)
    {
        Steinberg::PClassInfo info {};
        if (usine->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, categorie) == 0)
            usine->createInstance (info.cid, iid, &objet);
    }
    return objet;
}

// Each failing step returns early and leaves the later pointers null; the destructor checks each
// one before using it.
InstanceBrute::InstanceBrute (const ModuleBrut& module, double frequence, int bloc)
{
    auto* usine = module.fabrique();
    if (usine == nullptr)
        return;

    comp = module.creer<vst::IComponent> (kVstAudioEffectClass);
    if (comp == nullptr || comp->initialize (nullptr) != Steinberg::kResultOk)
        return;

    audio = demander<vst::IAudioProcessor> (comp);

    // The controller does not come through `creer`; it is created from the class id the component
    // itself reports.
    Steinberg::TUID classe {};
    if (comp->getControllerClassId (classe) == Steinberg::kResultOk)
        usine->createInstance (classe, vst::IEditController::iid, (void**) &edition);
    if (edition == nullptr || edition->initialize (nullptr) != Steinberg::kResultOk)
        return;

    // The order matters in VST3: buses are activated and setupProcessing is called while the
    // component is inactive, and only then come setActive and setProcessing.
    relier (comp, edition, true);

    comp->activateBus (vst::kAudio, vst::kInput, 0, true);
    comp->activateBus (vst::kAudio, vst::kOutput, 0, true);
    preparer (frequence, bloc);
    comp->setActive (true);
    audio->setProcessing (true);
}

InstanceBrute::~InstanceBrute()
{
    // Processing stops before the component is deactivated, and the two sides are disconnected
    // before either is terminated.
    if (audio != nullptr)
    {
        audio->setProcessing (false);
        comp->setActive (false);
    }

    relier (comp, edition, false);

    if (edition != nullptr)
    {
        edition->terminate();
        edition->release();
    }
    if (audio != nullptr)
        audio->release();
    if (comp != nullptr)
    {
        comp->terminate();
        comp->release();
    }
}

Steinberg::tresult InstanceBrute::preparer (double frequence, int bloc, Steinberg::int32 taille)
{
    // ProcessSetup fields in order: mode, symbolic sample size (32-bit by default, another value
    // to test refusal), maximum block size, sample rate.
    vst::ProcessSetup reglage { vst::kRealtime, taille, bloc, frequence };
    return audio->setupProcessing (reglage);
}

void InstanceBrute::reactiver()
{
    // Follows the same inactive-then-active sequence the constructor and destructor use around a
    // settings change.
    audio->setProcessing (false);
    comp->setActive (false);
    comp->setActive (true);
    audio->setProcessing (true);
}

vst::ParamID InstanceBrute::identifiant (const juce::String& titre) const
{
    // Matches the UTF-16 title exactly, case included. With no match, it records a non-fatal test
    // failure and returns 0, so the test carries on.
    for (Steinberg::int32 i = 0; i < edition->getParameterCount(); ++i)
    {
        vst::ParameterInfo info {};
        if (edition->getParameterInfo (i, info) == Steinberg::kResultOk
            && juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)) == titre)
            return info.id;
    }
    ADD_FAILURE() << "pas de paramètre " << titre;
    return 0;
}

juce::StringArray InstanceBrute::titres() const
{
    juce::StringArray liste;
    // Titles come in parameter-index order; any index whose info cannot be read is skipped.
    for (Steinberg::int32 i = 0; i < edition->getParameterCount(); ++i)
    {
        vst::ParameterInfo info {};
        if (edition->getParameterInfo (i, info) == Steinberg::kResultOk)
            liste.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)));
    }
    return liste;
}

Steinberg::tresult InstanceBrute::jouer (const juce::AudioBuffer<float>& entree, juce::AudioBuffer<float>& sortie,
                                         int debut, int n, Changements* changements)
{
    // Both buffers are expected to have at least two channels and at least debut + n samples. The
    // const_cast exists because VST3 bus buffers take non-const float pointers, even for input.
    float* canauxEntree[2] = { const_cast<float*> (entree.getReadPointer (0, debut)),
                               const_cast<float*> (entree.getReadPointer (1, debut)) };
    float* canauxSortie[2] = { sortie.getWritePointer (0, debut), sortie.getWritePointer (1, debut) };

    vst::AudioBusBuffers busEntree {};
    busEntree.numChannels = 2;
    busEntree.channelBuffers32 = canauxEntree;
    vst::AudioBusBuffers busSortie {};
    busSortie.numChannels = 2;
    busSortie.channelBuffers32 = canauxSortie;

    // Zero-initialised: no events, no process context and no output parameter changes.
    // `changements` may stay null.
    vst::ProcessData donnees {};
    donnees.processMode = vst::kRealtime;
    donnees.symbolicSampleSize = vst::kSample32;
    donnees.numSamples = n;
    donnees.numInputs = 1;
    donnees.numOutputs = 1;
    donnees.inputs = &busEntree;
    donnees.outputs = &busSortie;
    donnees.inputParameterChanges = changements;
    return audio->process (donnees);
}

juce::MemoryBlock InstanceBrute::etat() const
{
    FluxMemoire flux;
    // The getState result is not checked; the block holds whatever the component wrote, possibly
    // nothing.
    comp->getState (&flux);
    return flux.octets;
}

std::string premierEcart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Bytes are compared with memcmp, so identical NaNs match while 0.0 and -0.0 differ. The loops
    // use `a`'s size, so `b` must be at least as large. Example result: "canal 1 échantillon 37 :
    // 0.1 au lieu de 0.2".
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                return "canal " + std::to_string (c) + " échantillon " + std::to_string (i) + " : "
                     + std::to_string (a.getSample (c, i)) + " au lieu de " + std::to_string (b.getSample (c, i));
    return "aucun";
}

juce::AudioBuffer<float> deuxSinus (int echantillons, double frequence)
{
    juce::AudioBuffer<float> son (2, echantillons);
    const double hz[2] = { 220.0, 331.0 };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < echantillons; ++i)
            son.setSample (c, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz[c] * i / frequence)));
    return son;
}
}
