/*
 * Loads a VST3 plug-in through JUCE, describes it as JSON-like var objects, sets its bus layout,
 * sets its parameters by name, runs audio through it in blocks, and saves or restores its state;
 * free functions read and write WAV files and measure signals. charger must succeed before any
 * other member, since they all use the loaded instance; preparer sets the layout and sizes the
 * scratch buffer that traiterBloc and jouer process in place. refusTexte checks a parameter text
 * by round-tripping it through the plug-in and, when refused, builds a message listing the choices
 * or the range. Several steps pump the message loop so the plug-in's asynchronous notifications
 * reach the host.
 */
#include "hote/Hote.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <cstdlib>
#include <string>

#if JUCE_WINDOWS
namespace juce
{
    // Défini par juce_events ; l'en-tête public ne le déclare pas.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace hote
{
namespace
{
    // Builds a var holding a new DynamicObject with the given properties; the var takes ownership
    // of the object through its reference count.
    juce::var objet (std::initializer_list<std::pair<const char*, juce::var>> champs)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [cle, valeur] : champs)
            o->setProperty (cle, valeur);
        return juce::var (o);
    }

    // Le nombre qui ouvre un texte de paramètre (« -12.5 », « 4.0:1 », « 80 Hz ») et ce qui le suit.
    struct NombreEnTete
    {
        double valeur = 0.0;
        int decimales = 0;
        juce::String reste;

        // Parses the leading number and keeps what follows: "4.0:1" gives valeur 4, decimales 1
        // and reste ":1"; "1.25e2" counts only the digits between the point and the exponent,
        // 4-1-1 = 2; "80 Hz" gives decimales 0 and reste "Hz".
        bool lire (const juce::String& texte)
        {
            const auto octets = texte.trim().toStdString();
            char* fin = nullptr;
            valeur = std::strtod (octets.c_str(), &fin);
            // Fails when no digit was consumed or the value is infinite or NaN.
            if (fin == octets.c_str() || ! std::isfinite (valeur))
                return false;

            const auto nombre = octets.substr (0, (size_t) (fin - octets.c_str()));
            const auto point = nombre.find ('.');
            const auto exposant = nombre.find_first_of ("eE");
            decimales = point == std::string::npos ? 0
                      : (int) ((exposant == std::string::npos ? nombre.size() : exposant) - point - 1);
            reste = juce::String::fromUTF8 (fin).trim();
            return true;
        }
    };

    // La latence que le processeur VST3 du module donne lui-même ; -1 s'il n'en a pas.
    int latenceDuModule (juce::AudioPluginInstance& instance)
    {
        // latence stays -1 unless the instance is a VST3 client whose component yields an
        // IAudioProcessor.
        struct Visiteur : juce::ExtensionsVisitor
        {
            int latence = -1;

            void visitVST3Client (const VST3Client& client) override
            {
                auto* composant = client.getIComponentPtr();
                Steinberg::Vst::IAudioProcessor* processeur = nullptr;
                if (composant != nullptr
                    && composant->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processeur) == Steinberg::kResultOk
                    && processeur != nullptr)
                {
                    latence = (int) processeur->getLatencySamples();
                    // queryInterface added a reference to the interface; releasing it here
                    // balances that.
                    processeur->release();
                }
            }
        } visiteur;

        instance.getExtensions (visiteur);
        return visiteur.latence;
    }

    // Compte ce que la lecture des échantillons demande et obtient du fichier : le lecteur WAV de
    // JUCE complète de zéros, sans rien dire, des données plus courtes que l'en-tête ne l'annonce.
    struct FluxCompte : public juce::InputStream
    {
        explicit FluxCompte (std::unique_ptr<juce::InputStream> source) : flux (std::move (source)) {}

        juce::int64 getTotalLength() override        { return flux->getTotalLength(); }
        bool isExhausted() override                  { return flux->isExhausted(); }
        juce::int64 getPosition() override           { return flux->getPosition(); }
        bool setPosition (juce::int64 position) override { return flux->setPosition (position); }

        int read (void* destination, int octets) override
        {
            const int lus = flux->read (destination, octets);
            // demandes counts every byte asked for and obtenus the bytes actually returned, a
            // negative result counting as none; lireWav compares the two.
            demandes += octets;
            obtenus += juce::jmax (0, lus);
            return lus;
        }

        std::unique_ptr<juce::InputStream> flux;
        juce::int64 demandes = 0, obtenus = 0;
    };

    // Maps a channel count to a layout: 0 disables the bus, 1 and 2 give mono and stereo, any
    // other count gives that many discrete channels.
    juce::AudioChannelSet ensemble (int canaux)
    {
        switch (canaux)
        {
            case 0:  return juce::AudioChannelSet::disabled();
            case 1:  return juce::AudioChannelSet::mono();
            case 2:  return juce::AudioChannelSet::stereo();
            default: return juce::AudioChannelSet::discreteChannels (canaux);
        }
    }
}

bool Hote::charger (const juce::File& module, double frequence, int bloc, juce::String& erreur)
{
    // The VST3 format is added only on the first call; later calls reuse it.
    if (formats.getNumFormats() == 0)
        formats.addFormat (new juce::VST3PluginFormat());

    auto fichier = module;
   #if JUCE_WINDOWS
    // L'hébergement VST3 de JUCE 7.0.5 sous Windows ne charge qu'un fichier : dans un paquet, c'est
    // Contents/x86_64-win/<nom>.vst3.
    if (module.isDirectory())
        fichier = module.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (module.getFileName());
   #endif

    juce::OwnedArray<juce::PluginDescription> types;
    // Only the first plug-in class found in the file is kept.
    formats.getFormat (0)->findAllTypesForFile (types, fichier.getFullPathName());
    if (types.isEmpty())
    {
        erreur = "aucune classe audio dans " + module.getFullPathName();
        return false;
    }

    desc = *types.getFirst();
    // On failure createPluginInstance fills erreur and the result is false; frequency and block
    // size are stored either way.
    instance = formats.createPluginInstance (desc, frequence, bloc, erreur);
    frequenceCourante = frequence;
    blocCourant = bloc;
    return instance != nullptr;
}

// Needs a loaded instance; uniqueId is written as hexadecimal text.
juce::var Hote::identite() const
{
    return objet ({
        { "nom", desc.name },
        { "fabricant", desc.manufacturerName },
        { "version", desc.version },
        { "categorie", desc.category },
        { "format", desc.pluginFormatName },
        { "identifiantUnique", juce::String::toHexString (desc.uniqueId) },
        { "instrument", desc.isInstrument },
        { "nomInstance", instance->getName() },
        { "accepteMidi", instance->acceptsMidi() },
        { "produitMidi", instance->producesMidi() },
        { "queueSecondes", instance->getTailLengthSeconds() },
        { "editeur", instance->hasEditor() },
        { "programmes", instance->getNumPrograms() },
    });
}

juce::var Hote::bus() const
{
    juce::Array<juce::var> liste;
    // Input buses are listed first, then output buses, each with its index within its direction.
    for (const bool entree : { true, false })
        for (int i = 0; i < instance->getBusCount (entree); ++i)
        {
            const auto* b = instance->getBus (entree, i);
            liste.add (objet ({
                { "sens", entree ? "entree" : "sortie" },
                { "indice", i },
                { "nom", b->getName() },
                { "dispositionParDefaut", b->getDefaultLayout().getDescription() },
                { "canauxParDefaut", b->getDefaultLayout().size() },
                { "canaux", b->getNumberOfChannels() },
                { "actif", b->isEnabled() },
            }));
        }
    return liste;
}

juce::var Hote::parametres() const
{
    juce::Array<juce::var> liste;
    for (auto* p : instance->getParameters())
    {
        juce::String identifiant;
        // Only parameters of type HostedAudioProcessorParameter have an ID; the others get an
        // empty string.
        if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            identifiant = avecId->getParameterID();

        liste.add (objet ({
            { "indice", p->getParameterIndex() },
            { "identifiant", identifiant },
            { "nom", p->getName (128) },
            { "unite", p->getLabel() },
            { "texte", p->getCurrentValueAsText() },
            { "normalise", p->getValue() },
            { "defaut", p->getDefaultValue() },
            { "pas", p->getNumSteps() },
            { "discret", p->isDiscrete() },
            { "automatisable", p->isAutomatable() },
        }));
    }
    return liste;
}

bool Hote::preparer (double frequence, int bloc, Disposition disposition)
{
    // Resources are released before the layout change, as a plug-in is reconfigured only while not
    // prepared.
    instance->releaseResources();

    auto demande = instance->getBusesLayout();
    // Input bus 0 gets the main count and every other input the sidechain count; output bus 0 gets
    // canauxSortie, or canaux when that is negative, and the other outputs are disabled. With
    // canaux 2, sidechain 1 and sortie -1, the layout is stereo in, mono key, stereo out.
    for (int i = 0; i < demande.inputBuses.size(); ++i)
        demande.inputBuses.getReference (i) = ensemble (i == 0 ? disposition.canaux : disposition.canauxSidechain);
    for (int i = 0; i < demande.outputBuses.size(); ++i)
        demande.outputBuses.getReference (i) = ensemble (i == 0 ? (disposition.canauxSortie < 0 ? disposition.canaux
                                                                                              : disposition.canauxSortie)
                                                                 : 0);

    // A refused layout returns false with the plug-in still released and neither rate nor block
    // stored.
    if (! instance->setBusesLayout (demande))
        return false;

    frequenceCourante = frequence;
    blocCourant = bloc;
    instance->setRateAndBufferSizeDetails (frequence, bloc);
    instance->prepareToPlay (frequence, bloc);

    // L'hébergement VST3 de JUCE lit la latence avant d'activer le composant, donc avant que le module
    // ne la connaisse ; il la relit à l'annonce du module, qui passe par la boucle des messages. Actif,
    // le module la donne lui-même : on attend son annonce tant qu'elle manque, un temps borné, puis
    // on prend sa valeur, qu'elle soit venue ou non.
    if (const int latenceModule = latenceDuModule (*instance); latenceModule >= 0)
    {
        // Waits at most one second, pumping messages in 5 ms steps, then forces the plug-in's own
        // figure.
        const auto limite = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        while (instance->getLatencySamples() != latenceModule && juce::Time::getMillisecondCounterHiRes() < limite)
            pomperMessages (5);
        instance->setLatencySamples (latenceModule);
    }

    // One buffer wide enough for inputs and outputs, since processBlock works in place; its length
    // fixes the largest block traiterBloc may be given.
    tampon.setSize (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), bloc);
    return true;
}

// First parameter whose name matches exactly, case included; nullptr when none does.
juce::AudioProcessorParameter* Hote::parametre (const juce::String& nom) const
{
    for (auto* p : instance->getParameters())
        if (p->getName (128) == nom)
            return p;
    return nullptr;
}

// Returns an empty string when the plug-in accepts the text as given, otherwise a message
// explaining the refusal.
juce::String Hote::refusTexte (const juce::String& nom, const juce::String& texte) const
{
    auto* p = parametre (nom);
    if (p == nullptr)
    {
        juce::StringArray noms;
        for (auto* q : instance->getParameters())
            noms.add (q->getName (128));
        return juce::String::fromUTF8 ("paramètre inconnu : ") + nom + juce::String::fromUTF8 (" ; paramètres : ")
             + noms.joinIntoString (", ");
    }

    // Ce que le plug-in fait du texte : le relire comme il l'écrit dit s'il l'a pris tel quel.
    const auto lu = p->getText (p->getValueForText (texte), 128);
    // Accepted when the plug-in writes back the same text, ignoring case and surrounding spaces.
    if (lu.trim().equalsIgnoreCase (texte.trim()))
        return {};

    const auto refus = nom + juce::String::fromUTF8 (" n'accepte pas « ") + texte + juce::String::fromUTF8 (" » : ");
    // The texts at both ends of the range decide whether the parameter is numeric.
    const auto bas = p->getText (0.0f, 128), haut = p->getText (1.0f, 128);
    NombreEnTete nBas, nHaut, nTexte, nLu;

    // Paramètre à textes : ils se comptent par ses pas.
    if (! nBas.lire (bas) && ! nHaut.lire (haut))
    {
        // Lists the choices by sampling evenly across the steps, clamped to 2..32: with 3 steps,
        // values 0, 0.5 and 1; duplicate texts appear once.
        juce::StringArray textes;
        const int pas = juce::jlimit (2, 32, p->getNumSteps());
        for (int k = 0; k < pas; ++k)
            textes.addIfNotAlreadyThere (p->getText ((float) k / (float) (pas - 1), 128));
        return refus + textes.joinIntoString (", ");
    }

    const auto unite = p->getLabel();
    // Gives e.g. "de -60 dB à 0 dB"; trim drops the trailing space when the unit is empty.
    const auto plage = "de " + (bas + " " + unite).trim() + juce::String::fromUTF8 (" à ") + (haut + " " + unite).trim();

    // Un nombre, suivi au plus de l'unité ou de ce que le plug-in écrit après les siens (« :1 », « Hz »).
    if (! nTexte.lire (texte)
        || ! (nTexte.reste.isEmpty() || nTexte.reste.equalsIgnoreCase (unite)
              || nTexte.reste == nHaut.reste || nTexte.reste == nBas.reste))
        return refus + "un nombre " + plage;

    // Un texte à lui au bout de la plage (« Off ») : le plug-in y range ce nombre.
    if (! nLu.lire (lu))
        return {};

    // Arrondi au pas et à l'affichage du plug-in : à une demi-unité du dernier chiffre qu'il écrit.
    const double ecart = 0.5 * std::pow (10.0, -nLu.decimales) * (1.0 + 1e-6) + 1e-9 * std::abs (nTexte.valeur);
    if (std::abs (nLu.valeur - nTexte.valeur) <= ecart)
        return {};

    return texte + juce::String::fromUTF8 (" est hors de la plage de ") + nom + " : " + plage;
}

bool Hote::reglerTexte (const juce::String& nom, const juce::String& texte)
{
    // Sets the value without checking the text; refusTexte is the check.
    auto* p = parametre (nom);
    if (p == nullptr)
        return false;
    // Wrapped in a begin/end gesture, as a host does when it automates a parameter.
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->getValueForText (texte));
    p->endChangeGesture();
    return true;
}

bool Hote::reglerNormalise (const juce::String& nom, float valeur)
{
    auto* p = parametre (nom);
    if (p == nullptr)
        return false;
    p->beginChangeGesture();
    // Values outside 0..1 are clamped, so 1.5 sets the maximum.
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, valeur));
    p->endChangeGesture();
    return true;
}

// Processes the whole input in blocks of the size set by preparer; the output has as many channels
// as the main output bus and the same length as the input.
juce::AudioBuffer<float> Hote::jouer (const juce::AudioBuffer<float>& entree, const juce::AudioBuffer<float>* sidechain)
{
    const int total = entree.getNumSamples();
    juce::AudioBuffer<float> sortie (instance->getMainBusNumOutputChannels(), total);

    for (int debut = 0; debut < total; debut += blocCourant)
    {
        traiterBloc (entree, sidechain, debut, juce::jmin (blocCourant, total - debut), sortie);

       #if JUCE_WINDOWS
        // Sous Windows, le plug-in n'a pas de fil des messages à lui : ce qu'il poste (un « regler »
        // reçu du chef…) attend dans la file du fil qui l'a chargé. Quand c'est celui qui joue, rien
        // d'autre ne la viderait : on le fait entre deux blocs, sans jamais attendre.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
       #endif
    }

    return sortie;
}

void Hote::traiterBloc (const juce::AudioBuffer<float>& entree, const juce::AudioBuffer<float>* sidechain,
                        int debut, int n, juce::AudioBuffer<float>& sortie)
{
    const int canauxPrincipaux = instance->getMainBusNumInputChannels();
    const int canauxSortie = instance->getMainBusNumOutputChannels();
    const int canauxCle = instance->getBusCount (true) > 1 ? instance->getChannelCountOfBus (true, 1) : 0;

    // Wraps the scratch buffer's channels over n samples without allocating; clearing it gives
    // zeros on every channel not copied below.
    juce::AudioBuffer<float> vue (tampon.getArrayOfWritePointers(), tampon.getNumChannels(), n);
    vue.clear();

    // When the input has fewer channels than the bus, its last channel is repeated: a mono file
    // feeds both sides of a stereo bus.
    for (int c = 0; c < canauxPrincipaux && entree.getNumChannels() > 0; ++c)
        vue.copyFrom (c, 0, entree, juce::jmin (c, entree.getNumChannels() - 1), debut, n);

    // Key channels follow the main channels in the buffer, where the second input bus sits in
    // processBlock's layout, and reuse the same repeat-last-channel rule.
    if (sidechain != nullptr && sidechain->getNumChannels() > 0)
        for (int c = 0; c < canauxCle; ++c)
            vue.copyFrom (canauxPrincipaux + c, 0, *sidechain, juce::jmin (c, sidechain->getNumChannels() - 1), debut, n);

    instance->processBlock (vue, midi);

    // The first channels of the processed buffer hold the main output bus.
    for (int c = 0; c < canauxSortie; ++c)
        sortie.copyFrom (c, debut, vue, c, 0, n);
}

juce::MemoryBlock Hote::sauverEtat() const
{
    juce::MemoryBlock bloc;
    instance->getStateInformation (bloc);
    return bloc;
}

bool Hote::restaurerEtat (const juce::MemoryBlock& bloc)
{
    // Un module qui refuse un bloc n'en dit rien à l'hôte : il garde son état.
    const auto avant = sauverEtat();
    instance->setStateInformation (bloc.getData(), (int) bloc.getSize());
    // Gives the plug-in 50 ms of message processing, in case it applies the state asynchronously,
    // before its state is read back.
    pomperMessages (50);
    const auto apres = sauverEtat();
    // True if the state now equals the block, or at least changed; a refused block leaves the
    // state equal to avant and gives false.
    return apres == bloc || apres != avant;
}

void Hote::signalerPiste (const juce::String& nom)
{
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = nom;
    instance->updateTrackProperties (proprietes);
    // Gives the plug-in 100 ms of message processing to react to the new track name.
    pomperMessages (100);
}

bool lireWav (const juce::File& fichier, juce::AudioBuffer<float>& son, double& frequence, juce::String& erreur)
{
    // createReaderFor lit le flux sans le vérifier : un fichier absent n'en a pas.
    auto flux = fichier.createInputStream();
    // The reader takes ownership of the counting stream (true below), so compte stays valid as
    // long as lecteur does.
    auto* compte = flux != nullptr ? new FluxCompte (std::move (flux)) : nullptr;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> lecteur (compte != nullptr ? wav.createReaderFor (compte, true) : nullptr);
    // A file with no channels or no positive sample rate is refused like an unreadable one.
    if (lecteur == nullptr || lecteur->numChannels < 1 || lecteur->sampleRate <= 0.0)
    {
        erreur = "fichier WAV illisible : " + fichier.getFullPathName();
        return false;
    }

    // Checked before lengthInSamples is narrowed to int.
    if (lecteur->lengthInSamples > echantillonsMax)
    {
        erreur = "fichier WAV trop long : " + fichier.getFullPathName() + " (" + juce::String (echantillonsMax)
               + juce::String::fromUTF8 (" échantillons au plus, une heure à 48 kHz)");
        return false;
    }

    const auto annonces = (int) lecteur->lengthInSamples;
    son.setSize ((int) lecteur->numChannels, annonces);
    // Counters are reset so the bytes read while parsing the header don't count.
    compte->demandes = compte->obtenus = 0;
    lecteur->read (&son, 0, annonces, 0, true, true);

    // Chaque demande du lecteur compte des trames entières : ce qu'il a obtenu se ramène en trames.
    if (compte->obtenus < compte->demandes)
    {
        // Example: 48000 frames announced, 192000 bytes requested, 96000 obtained:
        // 96000*48000/192000 = 24000 frames present.
        const auto presents = compte->obtenus * annonces / compte->demandes;
        erreur = juce::String::fromUTF8 ("fichier WAV tronqué : ") + juce::String (annonces)
               + juce::String::fromUTF8 (" échantillons annoncés, ") + juce::String (presents)
               + juce::String::fromUTF8 (" présents (") + fichier.getFullPathName() + ")";
        return false;
    }

    frequence = lecteur->sampleRate;
    return true;
}

bool ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& son, double frequence)
{
    // Removing the old file first keeps a longer previous file from leaving its tail behind.
    fichier.deleteFile();
    auto flux = fichier.createOutputStream();
    if (flux == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (
        wav.createWriterFor (flux.get(), frequence, (unsigned int) son.getNumChannels(), 32, {}, 0));
    // If no writer was created, flux still owns the stream and frees it.
    if (ecrivain == nullptr)
        return false;
    flux.release();   // l'écrivain possède désormais le flux
    return ecrivain->writeFromAudioSampleBuffer (son, 0, son.getNumSamples());
}

// Largest absolute finite sample of all channels, in dB; silence or a buffer with no samples gives
// the -200 dB floor.
double creteDb (const juce::AudioBuffer<float>& son)
{
    double crete = 0.0;
    for (int c = 0; c < son.getNumChannels(); ++c)
        for (int i = 0; i < son.getNumSamples(); ++i)
            if (const auto v = (double) son.getSample (c, i); std::isfinite (v))
                crete = juce::jmax (crete, std::abs (v));
    return juce::Decibels::gainToDecibels (crete, -200.0);
}

// RMS over all channels together, skipping non-finite samples; the divisor of at least 1 makes an
// empty buffer give -200 dB instead of dividing by zero.
double efficaceDb (const juce::AudioBuffer<float>& son)
{
    double somme = 0.0;
    juce::int64 n = 0;
    for (int c = 0; c < son.getNumChannels(); ++c)
        for (int i = 0; i < son.getNumSamples(); ++i)
            if (const auto v = (double) son.getSample (c, i); std::isfinite (v))
            {
                somme += v * v;
                ++n;
            }
    return juce::Decibels::gainToDecibels (std::sqrt (somme / (double) juce::jmax ((juce::int64) 1, n)), -200.0);
}

// Number of NaN or infinite samples over all channels.
int nonFinis (const juce::AudioBuffer<float>& son)
{
    int n = 0;
    for (int c = 0; c < son.getNumChannels(); ++c)
        for (int i = 0; i < son.getNumSamples(); ++i)
            n += std::isfinite (son.getSample (c, i)) ? 0 : 1;
    return n;
}

void pomperMessages (int ms)
{
    // Runs the message loop for at most ms milliseconds on the calling thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
}
