#include "processor/TolvaProcessor.h"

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
}

TolvaProcessor::~TolvaProcessor() = default;

const juce::String TolvaProcessor::getName() const { return "R2V"; }

void TolvaProcessor::prepareToPlay (double, int) {}
void TolvaProcessor::releaseResources() {}

void TolvaProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Le signal traverse tel quel tant que le moteur n'est pas branché.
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
    return new juce::GenericAudioProcessorEditor (*this);
}

bool TolvaProcessor::hasEditor() const { return true; }

int TolvaProcessor::getNumPrograms() { return 1; }
int TolvaProcessor::getCurrentProgram() { return 0; }
void TolvaProcessor::setCurrentProgram (int) {}
const juce::String TolvaProcessor::getProgramName (int) { return {}; }
void TolvaProcessor::changeProgramName (int, const juce::String&) {}

void TolvaProcessor::getStateInformation (juce::MemoryBlock& bloc)
{
    // copyState ne tient le verrou de l'état que le temps de la copie ; le XML se construit sans lui.
    if (auto xml = etat.copyState().createXml())
        copyXmlToBinary (*xml, bloc);
}

void TolvaProcessor::setStateInformation (const void* donnees, int taille)
{
    // Un bloc illisible est ignoré sans bruit : les paramètres gardent leurs valeurs.
    if (auto xml = getXmlFromBinary (donnees, taille))
        if (xml->hasTagName (etat.state.getType()))
            etat.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolvaProcessor();
}
