#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Un hôte qui ne passe que par les interfaces VST3, sans l'hébergement de JUCE entre lui et le module :
// il fait ce qu'un hôte négligent peut faire (fréquence absurde, valeur NaN, appel mal formé) et
// montre ce que le module en fait.
namespace essai
{
    namespace vst = Steinberg::Vst;

    // L'interface `Interface` de `objet`, une référence prise ; nulle s'il ne l'a pas.
    template <typename Interface>
    Interface* demander (Steinberg::FUnknown* objet)
    {
        void* p = nullptr;
        if (objet == nullptr || objet->queryInterface (Interface::iid, &p) != Steinberg::kResultOk)
            return nullptr;
        return static_cast<Interface*> (p);
    }

    // Objets du côté de l'hôte, sur la pile de l'essai : le module ne les garde pas au-delà d'un appel.
    template <typename Interface>
    struct SurLaPile : public Interface
    {
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (std::memcmp (iid, Interface::iid, sizeof (Steinberg::TUID)) == 0
                || std::memcmp (iid, Steinberg::FUnknown::iid, sizeof (Steinberg::TUID)) == 0)
            {
                *obj = this;
                return Steinberg::kResultOk;
            }
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    struct FileDeValeurs : public SurLaPile<vst::IParamValueQueue>
    {
        vst::ParamID id = 0;
        std::vector<std::pair<Steinberg::int32, vst::ParamValue>> points;

        vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 i, Steinberg::int32& position, vst::ParamValue& valeur) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 position, vst::ParamValue valeur, Steinberg::int32& i) override;
    };

    // Les changements de paramètres d'un bloc, une file par paramètre.
    struct Changements : public SurLaPile<vst::IParameterChanges>
    {
        std::vector<std::unique_ptr<FileDeValeurs>> files;

        void ajouter (vst::ParamID id, vst::ParamValue valeur, Steinberg::int32 position = 0);

        Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) files.size(); }
        vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 i) override;
        vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, Steinberg::int32& i) override;
    };

    // Flux en mémoire, pour l'état que le composant écrit.
    struct FluxMemoire : public SurLaPile<Steinberg::IBStream>
    {
        juce::MemoryBlock octets;
        Steinberg::int64 position = 0;

        Steinberg::tresult PLUGIN_API read (void* destination, Steinberg::int32 n, Steinberg::int32* lus) override;
        Steinberg::tresult PLUGIN_API write (void* source, Steinberg::int32 n, Steinberg::int32* ecrits) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* resultat) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    };

    // Le module R2V ouvert comme par un hôte : entrée du module, fabrique ; refermé à la destruction.
    class ModuleBrut
    {
    public:
        ModuleBrut();
        ~ModuleBrut();

        Steinberg::IPluginFactory* fabrique() const { return usine; }

        // Une instance de la première classe de `categorie` (kVstAudioEffectClass, …), nulle sans elle.
        template <typename Interface>
        Interface* creer (const char* categorie) const
        {
            return static_cast<Interface*> (creerInstance (categorie, Interface::iid));
        }

    private:
        void* creerInstance (const char* categorie, const Steinberg::TUID iid) const;

        juce::DynamicLibrary bibliotheque;
        Steinberg::IPluginFactory* usine = nullptr;
    };

    // Une instance : composant et contrôleur créés par la fabrique et reliés l'un à l'autre, bus
    // principaux stéréo actifs, préparée à `frequence` par blocs de `bloc` et active.
    class InstanceBrute
    {
    public:
        InstanceBrute (const ModuleBrut& module, double frequence = 48000.0, int bloc = 256);
        ~InstanceBrute();

        vst::IComponent& composant() const { return *comp; }
        vst::IAudioProcessor& processeur() const { return *audio; }
        vst::IEditController& controleur() const { return *edition; }

        Steinberg::tresult preparer (double frequence, int bloc,
                                     Steinberg::int32 taille = vst::kSample32);
        // Désactive puis réactive, comme un hôte après un changement de réglage.
        void reactiver();

        // L'identifiant VST3 du paramètre de ce titre (« Threshold », … « Bypass »).
        vst::ParamID identifiant (const juce::String& titre) const;
        juce::StringArray titres() const;

        // Joue `n` échantillons de `entree` (deux canaux) à partir de `debut`, sortie écrite au même
        // endroit de `sortie`. Rend le résultat de process.
        Steinberg::tresult jouer (const juce::AudioBuffer<float>& entree, juce::AudioBuffer<float>& sortie,
                                  int debut, int n, Changements* changements = nullptr);

        juce::MemoryBlock etat() const;

    private:
        vst::IComponent* comp = nullptr;
        vst::IAudioProcessor* audio = nullptr;
        vst::IEditController* edition = nullptr;
    };

    // 220 Hz à gauche, 331 Hz à droite, -6 dBFS : deux canaux qui ne se confondent pas.
    juce::AudioBuffer<float> deuxSinus (int echantillons, double frequence = 48000.0);

    // Premier écart entre deux sons, « aucun » s'ils sont identiques au bit près.
    std::string premierEcart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infini = std::numeric_limits<double>::infinity();
}
