#include "processor/TolvaProcessor.h"

#include "autoadjust/AnalysePiste.h"
#include "editor/TolvaEditor.h"

#include <cmath>

juce::AudioProcessor::BusesProperties TolvaProcessor::busDeTolva()
{
    return BusesProperties()
        .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

TolvaProcessor::TolvaProcessor()
    : juce::AudioProcessor (busDeTolva()),
      etat (*this, nullptr, "TOLVA", creerParametres())
{
    seuilBrut       = etat.getRawParameterValue ("seuil");
    ratioBrut       = etat.getRawParameterValue ("ratio");
    attaqueBrut     = etat.getRawParameterValue ("attaque");
    relacheBrut     = etat.getRawParameterValue ("relache");
    gainBrut        = etat.getRawParameterValue ("gain");
    modeBrut        = etat.getRawParameterValue ("mode");
    compressionBrut = etat.getRawParameterValue ("compression");
    mixBrut         = etat.getRawParameterValue ("mix");
    filtreBrut      = etat.getRawParameterValue ("filtre");
    externeBrut     = etat.getRawParameterValue ("externe");

    filReduction = std::make_unique<FilReduction> (*this);
    filReduction->startThread (juce::Thread::Priority::low);

    brancherReseau (membreReseau, etat);

    // En dernier : Auto ne peut lancer de calcul qu'une fois tout le reste en place.
    reglageAuto.analyse = [this] (const juce::AudioBuffer<float>& capture, double sampleRate)
    {
        return analyser (capture, sampleRate);
    };
}

brevald::autoreglage::Resultat TolvaProcessor::analyser (const juce::AudioBuffer<float>& capture, double sampleRate)
{
    juce::String piste;
    {
        std::lock_guard<std::mutex> garde (membreReseau.verrou);
        piste = membreReseau.piste;
    }

    return brevald::autoreglage::analyserPiste (capture, sampleRate, piste);
}

TolvaProcessor::~TolvaProcessor()
{
    // Avant tout membre qu'il lit : les membres partent ensuite dans l'ordre inverse de leur déclaration.
    filReduction->stopThread (2000);
}

const juce::String TolvaProcessor::getName() const { return "R2V"; }

namespace
{
    // Chaque « & » ouvre une référence complète : &nom;, &#chiffres; ou &#xhexa;. Sur « &#x » en fin
    // de texte, le lecteur XML de JUCE saute le zéro final et lit au-delà de la chaîne.
    bool entitesCompletes (const juce::String& texte)
    {
        for (int i = texte.indexOfChar ('&'); i >= 0; i = texte.indexOfChar (i + 1, '&'))
        {
            const auto fin = texte.indexOfChar (i + 1, ';');
            if (fin < 0)
                return false;

            const auto nom = texte.substring (i + 1, fin);
            const bool hexa = nom.startsWithIgnoreCase ("#x");
            const auto chiffres = nom.substring (hexa ? 2 : 1);

            const bool bon = nom.startsWithChar ('#')
                ? (chiffres.isNotEmpty() && chiffres.length() <= (hexa ? 8 : 12)
                     && chiffres.containsOnly (hexa ? "0123456789abcdefABCDEF" : "0123456789"))
                : (nom.isNotEmpty() && nom.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
            if (! bon)
                return false;
        }
        return true;
    }

    // Le moteur et la capture travaillent sur un ou deux canaux.
    int canauxTraites (int canaux) { return canaux < 1 ? 1 : juce::jmin (canaux, 2); }
}

ReglagesCompresseur TolvaProcessor::lireReglages() const
{
    ReglagesCompresseur r;
    r.seuil = seuilBrut->load();
    r.ratio = ratioBrut->load();
    r.attaque = attaqueBrut->load();
    r.relache = relacheBrut->load();
    r.gain = gainBrut->load();
    r.mode = juce::jlimit (0, 2, (int) std::lroundf (modeBrut->load()));
    r.compression = compressionBrut->load() > 0.5f;
    r.mix = mixBrut->load();
    r.filtre = filtreBrut->load();
    r.externe = externeBrut->load() > 0.5f;
    return r;
}

void TolvaProcessor::prepareToPlay (double frequence, int blocMax)
{
    const int canauxEntree = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    const int canaux = canauxTraites (canauxEntree);

    compresseur.preparer (frequence, juce::jmax (32, blocMax), canaux);
    contournement.preparer (frequence, compresseur.blocMax, compresseur.latence);
    setLatencySamples (compresseur.latence);

    // La capture d'Auto ne se refait que si la fréquence, les canaux ou sa longueur changent :
    // une seconde préparation identique laisse une écoute en cours continuer.
    std::lock_guard<std::mutex> garde (reglageAuto.verrou);
    auto& capture = reglageAuto.capture;
    const int longueur = (int) std::ceil (6.0 * frequence);

    if (std::abs (frequence - reglageAuto.frequence) > 0.5
        || canaux != capture.getNumChannels() || longueur != capture.getNumSamples())
    {
        reglageAuto.enCapture = false;
        if (canaux != capture.getNumChannels() || longueur != capture.getNumSamples())
            reglageAuto.dimensionnerCapture (canaux, longueur);
        reglageAuto.frequence = frequence;
        reglageAuto.echantillonsCaptures = 0;
    }
}

void TolvaProcessor::releaseResources() {}

void TolvaProcessor::processBlock (juce::AudioBuffer<float>& tampon, juce::MidiBuffer&)
{
    traiterBloc (tampon, false);
}

void TolvaProcessor::processBlockBypassed (juce::AudioBuffer<float>& tampon, juce::MidiBuffer&)
{
    traiterBloc (tampon, true);
}

void TolvaProcessor::traiterBloc (juce::AudioBuffer<float>& tampon, bool contourne)
{
    juce::ScopedNoDenormals sansDenormaux;

    const int n = tampon.getNumSamples();
    auto principal = busPrincipal (tampon);
    const int m = principal.getNumChannels();
    const int p = canauxTraites (m);

    // Contourné, Auto n'écoute pas : ce qu'il réglerait ne s'entendrait pas.
    if (! contourne)
        capturerPourAuto (principal);

    const float* cle[2] = { nullptr, nullptr };
    int canauxCle = 0;
    if (getBusCount (true) >= 2 && getChannelCountOfBus (true, 1) >= 1)
    {
        auto sidechain = getBusBuffer (tampon, true, 1);
        canauxCle = juce::jmin (sidechain.getNumChannels(), 2);
        for (int c = 0; c < canauxCle; ++c)
            cle[c] = sidechain.getReadPointer (c);
    }

    // Sans canal principal (disposition refusée, hôte fautif), il n'y a rien à traiter.
    if (m < 1)
        return;

    const auto reglages = lireReglages();
    float* canaux[2] = { principal.getWritePointer (0), p == 2 ? principal.getWritePointer (1) : nullptr };
    compresseur.mesuresCoupees = contourne;

    // Le contournement garde un morceau d'entrée brute : un bloc plus grand que préparé passe en
    // morceaux, sans rien allouer. Avant toute préparation, le moteur laisse le son tel quel.
    // Les mesures, elles, sont celles du bloc entier, publiées une fois : un bloc fort dont le
    // dernier morceau se tait reste un bloc fort pour le VU, la lampe et l'activité.
    const int morceau = contournement.morceauMax() > 0 ? contournement.morceauMax() : juce::jmax (n, 1);
    for (int w = 0; w < n; w += morceau)
    {
        const int t = juce::jmin (morceau, n - w);
        float* ici[2] = { canaux[0] + w, p == 2 ? canaux[1] + w : nullptr };
        const float* cleIci[2] = { cle[0] != nullptr ? cle[0] + w : nullptr, cle[1] != nullptr ? cle[1] + w : nullptr };

        contournement.retarder (ici, p, t);
        compresseur.traiterMorceau (ici, p, t, reglages, canauxCle > 0 ? cleIci : nullptr, canauxCle);
        contournement.melanger (ici, p, t, contourne);
    }

    // Un bloc vide (l'hôte qui ne fait passer que des paramètres) ne décrit rien : les mesures
    // restent celles du dernier bloc, comme le moteur qu'il n'a pas fait tourner.
    if (n > 0)
        compresseur.publierMesures();

    // Contourné, le niveau de sortie est celui de ce qui sort vraiment.
    if (contourne)
    {
        double energie = 0.0;
        for (int c = 0; c < p; ++c)
            for (int i = 0; i < n; ++i)
                energie += (double) canaux[c][i] * (double) canaux[c][i];
        compresseur.niveauSortie.store ((float) (10.0 * std::log10 (energie / (double) juce::jmax (p * n, 1) + 1e-12)));
    }

    // L'activité suit l'entrée, contournée ou non : le fil de mesure envoie des « mesures » à 0
    // pendant un contournement au lieu de laisser le chef sur la dernière réduction.
    noterActivite();

    // Maximum atomique : seul le fil de mesure le remet à 0. Contourné, la réduction publiée est 0.
    const float reduction = compresseur.reductionGain.load();
    float crete = creteReduction.load();
    while (reduction > crete && ! creteReduction.compare_exchange_weak (crete, reduction)) {}
}

void TolvaProcessor::capturerPourAuto (const juce::AudioBuffer<float>& principal)
{
    // Capture de l'entrée brute, sans verrou : le minuteur d'Auto baisse enCapture avant de lire, et
    // seuls les échantillons au-delà du compte qu'il lit s'écrivent encore.
    if (! reglageAuto.enCapture.load())
        return;

    auto& capture = reglageAuto.capture;
    const int n = principal.getNumSamples();
    const int m = principal.getNumChannels();
    const int deja = reglageAuto.echantillonsCaptures.load();
    const int place = capture.getNumSamples() - deja;
    if (n < 1 || place < 1 || m < 1)
        return;

    // La porte du moteur, dans la crête comme dans la capture : l'analyse entend ce qu'il entend.
    float pic = 0.0f;
    for (int c = 0; c < m; ++c)
        for (int i = 0; i < n; ++i)
            pic = juce::jmax (pic, std::abs (echantillonSain (principal.getSample (c, i))));

    // Le silence avant la lecture et les pauses ne remplissent pas la capture.
    if (pic < 0.001f)
        return;

    const int q = juce::jmin (place, n);
    for (int j = 0; j < capture.getNumChannels(); ++j)
    {
        const auto* source = principal.getReadPointer (juce::jmin (j, m - 1));
        auto* destination = reglageAuto.canauxCapture[j] + deja;
        for (int i = 0; i < q; ++i)
            destination[i] = echantillonSain (source[i]);
    }

    if (reglageAuto.echantillonsCaptures.fetch_add (q) + q >= capture.getNumSamples())
        reglageAuto.enCapture = false;
}

juce::AudioBuffer<float> TolvaProcessor::busPrincipal (juce::AudioBuffer<float>& tampon)
{
    auto principal = getBusBuffer (tampon, true, 0);
    const int n = principal.getNumSamples();

    for (int c = canauxTraites (principal.getNumChannels()); c < principal.getNumChannels(); ++c)
        principal.clear (c, 0, n);

    return principal;
}

void TolvaProcessor::noterActivite()
{
    if (compresseur.niveauEntree.load() > -60.0f)
        derniereActivite = juce::Time::getMillisecondCounterHiRes();
}

bool TolvaProcessor::isBusesLayoutSupported (const BusesLayout& disposition) const
{
    // Ensembles exacts : un canal unique d'un autre type n'est pas du mono.
    auto monoOuStereo = [] (const juce::AudioChannelSet& c) {
        return c == juce::AudioChannelSet::mono() || c == juce::AudioChannelSet::stereo();
    };

    const auto entree = disposition.getMainInputChannelSet();
    const auto sortie = disposition.getMainOutputChannelSet();

    if (entree != sortie || entree.size() < 1 || ! monoOuStereo (entree))
        return false;

    // Sidechain absente ou coupée : acceptée.
    if (disposition.inputBuses.size() > 1)
    {
        const auto cle = disposition.inputBuses.getReference (1);
        if (cle.size() > 0 && ! monoOuStereo (cle))
            return false;
    }
    return true;
}

double TolvaProcessor::getTailLengthSeconds() const { return 0.0; }
bool TolvaProcessor::acceptsMidi() const { return false; }
bool TolvaProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TolvaProcessor::createEditor()
{
    return new TolvaEditor (*this);
}

bool TolvaProcessor::hasEditor() const { return true; }

int TolvaProcessor::getNumPrograms() { return 1; }
int TolvaProcessor::getCurrentProgram() { return 0; }
void TolvaProcessor::setCurrentProgram (int) {}
const juce::String TolvaProcessor::getProgramName (int) { return {}; }
void TolvaProcessor::changeProgramName (int, const juce::String&) {}

namespace
{
    // La valeur d'un enfant de l'état, lue comme le framework la lira : par le nombre en tête de son texte.
    double valeurEnregistree (const juce::XmlElement& enfant)
    {
        return enfant.getStringAttribute ("value").getDoubleValue();
    }
}

void TolvaProcessor::getStateInformation (juce::MemoryBlock& bloc)
{
    // copyState ne tient le verrou de l'état que le temps de la copie ; le XML se construit sans lui.
    auto xml = etat.copyState().createXml();
    if (xml == nullptr)
        return;

    // Chaque paramètre part avec un nombre fini. Le framework n'écrit la valeur d'un enfant que si
    // elle a changé depuis son dernier passage : un état restauré sans valeur (ou dont la valeur se
    // lisait NaN) pour un paramètre déjà à son défaut laisserait l'enfant sans « value ». Il prend
    // alors la valeur du paramètre, ou son défaut si l'hôte l'a mis hors de tout nombre. Un enfant
    // étranger qu'un état restauré a laissé dans l'arbre perd une valeur non finie.
    for (auto* enfant : xml->getChildIterator())
    {
        auto* p = enfant->hasTagName ("PARAM") ? etat.getParameter (enfant->getStringAttribute ("id")) : nullptr;
        const bool finie = enfant->hasAttribute ("value") && std::isfinite (valeurEnregistree (*enfant));

        if (p != nullptr && ! finie)
        {
            const auto actuelle = p->convertFrom0to1 (p->getValue());
            const auto valeur = std::isfinite (actuelle) ? actuelle : p->convertFrom0to1 (p->getDefaultValue());
            enfant->setAttribute ("value", juce::var (valeur).toString());
        }
        else if (p == nullptr && enfant->hasAttribute ("value") && ! finie)
        {
            enfant->removeAttribute ("value");
        }
    }

    copyXmlToBinary (*xml, bloc);
}

void TolvaProcessor::setStateInformation (const void* donnees, int taille)
{
    restaurerEtat (donnees, taille);
}

bool TolvaProcessor::restaurerEtat (const void* donnees, int taille)
{
    // Un bloc illisible est refusé : les paramètres gardent leurs valeurs.
    // Le lecteur XML de JUCE suit les octets de tête UTF-8 sans voir la fin du texte : une séquence
    // coupée le fait lire au-delà du bloc. Un texte qui n'est pas de l'UTF-8 est donc illisible aussi.
    // Il développe aussi les entités d'une DTD, récursivement et sans limite : une entité qui se cite
    // bloque l'hôte pour toujours. Et une instruction « <?…?> » suivie de texte dans un élément le fait
    // tourner sans fin. Nos blocs n'ont ni DTD ni instruction après la déclaration : refusés, comme
    // une référence « & » incomplète.
    if (taille > 8 && juce::ByteOrder::littleEndianInt (donnees) == 0x21324356)
    {
        const auto* octets = static_cast<const char*> (donnees);
        const auto longueur = (int) juce::ByteOrder::littleEndianInt (octets + 4);
        const auto n = juce::jmin (taille - 8, longueur);

        if (longueur > 0)
        {
            if (! brevald::reseau::utf8Valide (octets + 8, (size_t) n))
                return false;

            const auto texte = juce::String::fromUTF8 (octets + 8, n).trimStart();
            const auto finDeclaration = texte.startsWith ("<?xml") ? texte.indexOf ("?>") + 2 : 0;
            if (texte.containsIgnoreCase ("<!DOCTYPE") || texte.indexOf (juce::jmax (1, finDeclaration), "<?") >= 0
                 || ! entitesCompletes (texte))
                return false;
        }
    }

    if (auto xml = getXmlFromBinary (donnees, taille))
        if (xml->hasTagName (etat.state.getType()))
        {
            // L'arbre est nettoyé tel que le framework le lira, tous les enfants, de n'importe quelle
            // balise, puisqu'il applique à son paramètre l'« id » de chacun. Un attribut répété y
            // devient deux propriétés dont il lit la première : on ne garde qu'elle, sans quoi la
            // sauvegarde écrirait l'autre. Une valeur qui se lit NaN part, et le paramètre prend son
            // défaut comme un « PARAM » sans valeur : elle le rendrait indéfini, et toute la sortie
            // avec. Les infinis, eux, se bornent à la plage.
            auto arbre = juce::ValueTree::fromXml (*xml);
            for (auto enfant : arbre)
            {
                juce::NamedValueSet lues;
                for (int i = 0; i < enfant.getNumProperties(); ++i)
                    if (const auto nom = enfant.getPropertyName (i); ! lues.contains (nom))
                        lues.set (nom, enfant.getProperty (nom));

                if (std::isnan ((double) lues["value"]))
                    lues.remove ("value");

                enfant.removeAllProperties (nullptr);
                for (const auto& propriete : lues)
                    enfant.setProperty (propriete.name, propriete.value, nullptr);
            }

            etat.replaceState (arbre);
            return true;
        }

    return false;
}

void TolvaProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    // JUCE 7.0.5 laisse le nom vide quand l'hôte ne le donne pas : vide veut dire inconnu.
    if (proprietes.name.isNotEmpty())
        membreReseau.definirPiste (proprietes.name);
}

TolvaProcessor::FilReduction::FilReduction (TolvaProcessor& p)
    : juce::Thread ("Tolva reduction"), processeur (p)
{
}

void TolvaProcessor::FilReduction::run()
{
    while (! threadShouldExit())
    {
        wait (300);

        // Remise à zéro à chaque tour, envoi ou pas : chaque message ne porte que sa période.
        const auto crete = processeur.creteReduction.exchange (0.0f);
        const auto maintenant = juce::Time::getMillisecondCounterHiRes();

        // Seulement connecté et avec du son depuis moins d'une seconde ; `envoyer` revérifie
        // la connexion sous le verrou du membre.
        if (processeur.membreReseau.connecte && maintenant - processeur.derniereActivite.load() < 1000.0)
            processeur.membreReseau.envoyer (brevald::reseau::creerObjet ({
                { "type", "mesures" },
                { "reduction", (double) processeur.compresseur.reductionGain.load() },
                { "reductionCrete", (double) crete } }));
    }
}

namespace
{
    // Un « regler » compte pour un geste complet, même s'il ne change rien.
    void reglerEnUnGeste (juce::RangedAudioParameter& parametre, float normalise)
    {
        parametre.beginChangeGesture();
        parametre.setValueNotifyingHost (normalise);
        parametre.endChangeGesture();
    }
}

void TolvaProcessor::brancherReseau (brevald::reseau::Membre& membre, juce::AudioProcessorValueTreeState& etat)
{
    auto* e = &etat;

    membre.logiciel = juce::String (juce::PluginHostType().getHostDescription());

    // Fil du membre : les accesseurs des paramètres sont sûrs sans verrou.
    membre.listerParametres = [e]
    {
        juce::Array<juce::var> liste;
        for (auto* p : e->processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
                liste.add (brevald::reseau::creerElementParametre (*r));
        return juce::var (liste);
    };

    // Fil des messages. Un NaN venu du réseau (« brut »: "nan" se lit ainsi) n'a pas de place
    // dans une plage : la demande est ignorée plutôt que de rendre le paramètre indéfini.
    membre.reglerNormalise = [e] (const juce::String& id, float valeur)
    {
        if (auto* p = e->getParameter (id); p != nullptr && ! std::isnan (valeur))
            reglerEnUnGeste (*p, juce::jlimit (0.0f, 1.0f, valeur));
    };

    membre.reglerBrut = [e] (const juce::String& id, float valeur)
    {
        if (auto* p = e->getParameter (id); p != nullptr && ! std::isnan (valeur))
        {
            const auto& plage = p->getNormalisableRange();
            reglerEnUnGeste (*p, p->convertTo0to1 (juce::jlimit (plage.start, plage.end, valeur)));
        }
    };

    if (! membre.isThreadRunning())
        membre.startThread (juce::Thread::Priority::low);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolvaProcessor();
}
