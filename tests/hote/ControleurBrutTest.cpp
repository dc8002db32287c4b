/*
 * Drives the module's VST3 controller and component through their raw interfaces with wrong input:
 * indexes past either end, unknown IDs, NaN and out-of-range values, enum values outside their
 * range, and null buffers. Each such call must return one of the two refusal codes, throw nothing,
 * and leave the answer struct byte for byte as `Marquee` filled it. Valid calls are checked next
 * to the refused ones, so a blanket refusal would fail. The bus test plays a refused-on instance
 * against an untouched reference to show that the refusals left its sound alone.
 */
#include "HoteBrut.h"
#include "Module.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <cstring>
#include <limits>

// Ce qu'un hôte demande au contrôleur et au composant par un index, un identifiant ou une valeur
// qu'ils n'ont pas : refusé, sans exception, et rien n'est écrit là où la réponse irait.
namespace
{
    namespace vst = Steinberg::Vst;
    using Steinberg::int32;
    using Steinberg::tresult;

    // The int32 extremes probe bounds checks where a negative index or an overflowing `index + 1`
    // could slip through.
    constexpr int32 min32 = std::numeric_limits<int32>::min();
    constexpr int32 max32 = std::numeric_limits<int32>::max();
    // La liste des programmes du client, telle que getProgramListInfo la nomme.
    constexpr vst::ProgramListID listeDesProgrammes = 0x70727374;

    // Either code counts as a refusal; kResultOk or any other result fails the check.
    bool refuse (tresult r)
    {
        return r == Steinberg::kResultFalse || r == Steinberg::kInvalidArgument;
    }

    // Une réponse remplie d'avance d'un motif : un appel refusé doit la rendre telle quelle.
    template <typename T>
    struct Marquee
    {
        // Filled by memset and compared by memcmp, so T must be trivially copyable.
        T valeur;

        Marquee() { std::memset (&valeur, 0xa5, sizeof (T)); }

        // Compares against a freshly filled copy; a write that stores the very same bytes would go
        // unseen.
        bool intacte() const
        {
            T temoin;
            std::memset (&temoin, 0xa5, sizeof (T));
            return std::memcmp (&temoin, &valeur, sizeof (T)) == 0;
        }
    };

    // Reads UTF-16 up to the terminating zero, so it must only be given a buffer the module
    // actually wrote.
    juce::String texte (const vst::TChar* s)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s)));
    }

    // Un contrôleur créé par la fabrique et initialisé, jamais relié à un composant.
    struct ControleurSeul
    {
        // Null when the factory has no class of that category; every use below is checked against
        // null first.
        vst::IEditController* controleur = nullptr;

        explicit ControleurSeul (const essai::ModuleBrut& module)
        {
            controleur = module.creer<vst::IEditController> (kVstComponentControllerClass);
            // Initialised with no host context, and never connected to a component.
            if (controleur != nullptr && controleur->initialize (nullptr) != Steinberg::kResultOk)
                ADD_FAILURE() << "contrôleur non initialisé";
        }

        // terminate comes before release, undoing initialize and then creation in reverse order.
        ~ControleurSeul()
        {
            if (controleur != nullptr)
            {
                controleur->terminate();
                controleur->release();
            }
        }
    };
}

TEST (ControleurBrut, UnIndexDeParametreHorsDeLaListeEstRefuse)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);
    essai::InstanceBrute instance (module);
    auto& controleur = instance.controleur();
    const auto n = controleur.getParameterCount();
    // 12 is the full count, Bypass included.
    ASSERT_EQ (n, 12);

    // L'hôte qui boucle un de trop, garde un ancien compte ou tire au hasard.
    for (const int32 i : { -1, n, n + 1, 1 << 20, max32, min32 })
    {
        Marquee<vst::ParameterInfo> info;
        // Starts at kResultOk so that, if the call throws and never assigns, `refuse` fails as
        // well.
        tresult r = Steinberg::kResultOk;
        EXPECT_NO_THROW (r = controleur.getParameterInfo (i, info.valeur)) << i;
        EXPECT_TRUE (refuse (r)) << i << " : " << r;
        EXPECT_TRUE (info.intacte()) << i;
    }

    // Les index de la liste répondent toujours, chacun de son paramètre.
    juce::Array<vst::ParamID> ids;
    // Every valid index must succeed and give a distinct ID, or two indexes would describe the
    // same parameter.
    for (int32 i = 0; i < n; ++i)
    {
        vst::ParameterInfo info {};
        ASSERT_EQ (controleur.getParameterInfo (i, info), Steinberg::kResultOk) << i;
        EXPECT_FALSE (ids.contains (info.id)) << i;
        ids.add (info.id);
    }
    // The last index must be the Bypass parameter.
    EXPECT_EQ (instance.titres()[n - 1].toStdString(), "Bypass");
}

TEST (ControleurBrut, UnNaNNaPasDeTexteEtUneValeurHorsDePlageALeTexteDeSaBorne)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);
    essai::InstanceBrute instance (module);
    auto& controleur = instance.controleur();

    constexpr auto qNaN = std::numeric_limits<double>::quiet_NaN();
    // Positive and negative quiet NaN, a signalling NaN and one with a payload, since a check on a
    // single bit pattern could miss the others.
    const double nans[] = { qNaN, -qNaN, std::numeric_limits<double>::signaling_NaN(), std::nan ("123") };
    // Every value above 1, infinity included, must read as the text of the upper bound.
    const double versUn[] = { essai::infini, 1.0 + 1e-12, 1.5, 1e300, std::numeric_limits<double>::max() };
    // -0.0 compares equal to 0 but is listed so its sign bit is exercised too.
    const double versZero[] = { -essai::infini, -0.0, -1e-300, -0.5, -1e300, std::numeric_limits<double>::lowest() };

    auto lire = [&] (vst::ParamID id, double v, std::string& resultat)
    {
        Marquee<vst::String128> chaine;
        const auto r = controleur.getParamStringByValue (id, v, chaine.valeur);
        // An untouched buffer has no terminating zero, so it is reported as "(intacte)" rather
        // than passed to `texte`.
        resultat = chaine.intacte() ? "(intacte)" : texte (chaine.valeur).toStdString();
        return r;
    };

    for (const auto& titre : instance.titres())
    {
        const auto id = instance.identifiant (titre);
        std::string haut, bas, lu;
        // The texts at 1 and 0 are the reference every out-of-range value is compared against.
        ASSERT_EQ (lire (id, 1.0, haut), Steinberg::kResultOk) << titre;
        ASSERT_EQ (lire (id, 0.0, bas), Steinberg::kResultOk) << titre;

        for (const auto v : nans)
        {
            EXPECT_TRUE (refuse (lire (id, v, lu))) << titre;
            EXPECT_EQ (lu, "(intacte)") << titre;
        }
        for (const auto v : versUn)
        {
            EXPECT_EQ (lire (id, v, lu), Steinberg::kResultOk) << titre << " " << v;
            EXPECT_EQ (lu, haut) << titre << " " << v;
        }
        for (const auto v : versZero)
        {
            EXPECT_EQ (lire (id, v, lu), Steinberg::kResultOk) << titre << " " << v;
            EXPECT_EQ (lu, bas) << titre << " " << v;
        }
    }

    // Un identifiant inconnu n'a de texte pour aucune valeur.
    for (const auto v : { 0.5, qNaN })
    {
        std::string lu;
        // An ID not owned by any parameter, tried with both an ordinary value and a NaN.
        EXPECT_TRUE (refuse (lire (0x12345678, v, lu))) << v;
        EXPECT_EQ (lu, "(intacte)") << v;
    }

    // Sans chaîne où écrire ou à lire, rien n'est écrit ni lu.
    for (const auto& titre : instance.titres())
    {
        const auto id = instance.identifiant (titre);
        EXPECT_TRUE (refuse (controleur.getParamStringByValue (id, 0.5, nullptr))) << titre;
        vst::ParamValue valeur = 0.25;
        EXPECT_TRUE (refuse (controleur.getParamValueByString (id, nullptr, valeur))) << titre;
        // The value must keep its prior 0.25 when the call is refused.
        EXPECT_EQ (valeur, 0.25) << titre;
    }
}

TEST (ControleurBrut, LesUnitesEtLesProgrammesRefusentCeQuiNExistePas)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);
    essai::InstanceBrute instance (module);
    ControleurSeul seul (module);
    ASSERT_NE (seul.controleur, nullptr);

    // Holds a reference to the object, so `instance` and `seul` must outlive `sujets`.
    struct Sujet { const char* nom; Steinberg::FUnknown& objet; bool relie; };
    const Sujet sujets[] = {
        { "contrôleur relié", instance.controleur(), true },
        { "composant", instance.composant(), true },
        { "contrôleur jamais relié", *seul.controleur, false },
    };

    for (const auto& s : sujets)
    {
        // Each interface from `demander` is released at the end of the loop body.
        auto* unites = essai::demander<vst::IUnitInfo> (&s.objet);
        ASSERT_NE (unites, nullptr) << s.nom;

        // Une seule unité, la racine.
        ASSERT_EQ (unites->getUnitCount(), 1) << s.nom;
        vst::UnitInfo racine {};
        EXPECT_EQ (unites->getUnitInfo (0, racine), Steinberg::kResultOk) << s.nom;
        EXPECT_EQ (racine.id, vst::kRootUnitId) << s.nom;
        for (const int32 i : { 1, -1, max32, min32 })
        {
            Marquee<vst::UnitInfo> info;
            EXPECT_TRUE (refuse (unites->getUnitInfo (i, info.valeur))) << s.nom << ", unité " << i;
            EXPECT_TRUE (info.intacte()) << s.nom << ", unité " << i;
        }

        // Relié, une liste d'un programme, sans nom ; sinon aucune.
        const int32 listes = s.relie ? 1 : 0;
        ASSERT_EQ (unites->getProgramListCount(), listes) << s.nom;
        if (s.relie)
        {
            vst::ProgramListInfo liste {};
            EXPECT_EQ (unites->getProgramListInfo (0, liste), Steinberg::kResultOk) << s.nom;
            EXPECT_EQ (liste.id, listeDesProgrammes) << s.nom;
            EXPECT_EQ (liste.programCount, 1) << s.nom;
            vst::String128 nom {};
            EXPECT_EQ (unites->getProgramName (listeDesProgrammes, 0, nom), Steinberg::kResultOk) << s.nom;
            EXPECT_EQ (texte (nom).toStdString(), "") << s.nom;
        }
        // The first index tried is the first one past the end: 1 when a list exists, 0 otherwise.
        for (const int32 i : { listes, listes + 1, -1, max32, min32 })
        {
            Marquee<vst::ProgramListInfo> info;
            EXPECT_TRUE (refuse (unites->getProgramListInfo (i, info.valeur))) << s.nom << ", liste " << i;
            EXPECT_TRUE (info.intacte()) << s.nom << ", liste " << i;
        }

        struct Programme { vst::ProgramListID liste; int32 indice; };
        // Wrong indexes in the real list, then index 0 in lists that do not exist.
        std::vector<Programme> programmes {
            { listeDesProgrammes, 1 }, { listeDesProgrammes, -1 }, { listeDesProgrammes, max32 },
            { listeDesProgrammes, min32 }, { listeDesProgrammes + 1, 0 }, { vst::kNoProgramListId, 0 },
            { 0, 0 }, { max32, 0 },
        };
        // Le contrôleur jamais relié n'a aucun programme, pas même le premier.
        if (! s.relie)
            programmes.push_back ({ listeDesProgrammes, 0 });
        for (const auto& p : programmes)
        {
            Marquee<vst::String128> nom;
            EXPECT_TRUE (refuse (unites->getProgramName (p.liste, p.indice, nom.valeur)))
                << s.nom << ", liste " << p.liste << " programme " << p.indice;
            EXPECT_TRUE (nom.intacte()) << s.nom << ", liste " << p.liste << " programme " << p.indice;
        }

        // Chaque canal d'un bus qui existe est de la racine ; le reste n'est d'aucune unité.
        struct Canal { vst::MediaType type; vst::BusDirection sens; int32 bus; int32 canal; bool existe; };
        // Only channels 0 and 1 of input buses 0 and 1 and of output bus 0 exist. Type and
        // direction 2 and -1 lie outside their enums, and event buses are absent.
        const Canal canaux[] = {
            { vst::kAudio, vst::kInput, 0, 0, true },   { vst::kAudio, vst::kInput, 0, 1, true },
            { vst::kAudio, vst::kInput, 1, 1, true },   { vst::kAudio, vst::kOutput, 0, 1, true },
            { vst::kAudio, vst::kInput, 0, 2, false },  { vst::kAudio, vst::kInput, 0, -1, false },
            { vst::kAudio, vst::kInput, 2, 0, false },  { vst::kAudio, vst::kOutput, 1, 0, false },
            { vst::kAudio, vst::kInput, -1, 0, false }, { vst::kAudio, vst::kInput, max32, 0, false },
            { vst::kAudio, vst::kInput, min32, 0, false }, { vst::kAudio, 2, 0, 0, false },
            { vst::kAudio, -1, 0, 0, false },           { vst::kEvent, vst::kInput, 0, 0, false },
            { vst::kEvent, vst::kOutput, 0, 0, false }, { 2, vst::kInput, 0, 0, false },
        };
        for (const auto& c : canaux)
        {
            Marquee<vst::UnitID> unite;
            const auto r = unites->getUnitByBus (c.type, c.sens, c.bus, c.canal, unite.valeur);
            const auto quoi = std::string (s.nom) + ", type " + std::to_string (c.type) + " sens " + std::to_string (c.sens)
                            + " bus " + std::to_string (c.bus) + " canal " + std::to_string (c.canal);
            // Even an existing channel is refused by the unconnected controller.
            if (c.existe && s.relie)
            {
                EXPECT_EQ (r, Steinberg::kResultOk) << quoi;
                EXPECT_EQ (unite.valeur, vst::kRootUnitId) << quoi;
            }
            else
            {
                EXPECT_TRUE (refuse (r)) << quoi << " : " << r;
                EXPECT_TRUE (unite.intacte()) << quoi;
            }
        }
        unites->release();
    }

    // Le contrôleur jamais relié n'a aucun paramètre à décrire.
    EXPECT_EQ (seul.controleur->getParameterCount(), 0);
    for (const int32 i : { 0, -1, max32 })
    {
        Marquee<vst::ParameterInfo> info;
        EXPECT_TRUE (refuse (seul.controleur->getParameterInfo (i, info.valeur))) << i;
        EXPECT_TRUE (info.intacte()) << i;
    }

    // Sans tampon où écrire le nom, le nom n'est pas écrit.
    for (const auto& s : sujets)
        if (auto* unites = essai::demander<vst::IUnitInfo> (&s.objet))
        {
            EXPECT_TRUE (refuse (unites->getProgramName (listeDesProgrammes, 0, nullptr))) << s.nom;
            unites->release();
        }
}

TEST (ComposantBrut, UnBusQuiNExistePasEstRefuseEtNeChangeRien)
{
    essai::ModuleBrut module;
    ASSERT_NE (module.fabrique(), nullptr);
    // Both instances come from the same factory; `reference` gets no wrong calls and serves as the
    // expected sound.
    essai::InstanceBrute reference (module), instance (module);
    auto& composant = instance.composant();
    auto& processeur = instance.processeur();

    // Les bus se déclarent entre deux activations, comme le veut le contrat.
    processeur.setProcessing (false);
    composant.setActive (false);

    struct Compte { vst::MediaType type; vst::BusDirection sens; int32 attendu; };
    // Two stereo audio inputs and one output, no event buses, and a count of 0 for directions or
    // types outside the enums.
    const Compte comptes[] = {
        { vst::kAudio, vst::kInput, 2 }, { vst::kAudio, vst::kOutput, 1 }, { vst::kEvent, vst::kInput, 0 },
        { vst::kEvent, vst::kOutput, 0 }, { vst::kAudio, 2, 0 }, { vst::kAudio, -1, 0 }, { 2, vst::kInput, 0 },
    };
    for (const auto& c : comptes)
        EXPECT_EQ (composant.getBusCount (c.type, c.sens), c.attendu) << "type " << c.type << " sens " << c.sens;

    struct Bus { vst::MediaType type; vst::BusDirection sens; int32 indice; };
    const Bus absents[] = {
        { vst::kAudio, vst::kInput, 2 },      { vst::kAudio, vst::kInput, -1 },    { vst::kAudio, vst::kInput, max32 },
        { vst::kAudio, vst::kInput, min32 },  { vst::kAudio, vst::kOutput, 1 },    { vst::kAudio, vst::kOutput, -1 },
        { vst::kAudio, 2, 0 },                { vst::kAudio, -1, 0 },              { vst::kAudio, max32, 0 },
        { vst::kEvent, vst::kInput, 0 },      { vst::kEvent, vst::kOutput, 0 },    { vst::kEvent, vst::kInput, -1 },
        { 2, vst::kInput, 0 },                { -1, vst::kOutput, 0 },
    };
    for (const auto& b : absents)
    {
        const auto quoi = "type " + std::to_string (b.type) + " sens " + std::to_string (b.sens) + " bus " + std::to_string (b.indice);

        Marquee<vst::BusInfo> info;
        EXPECT_TRUE (refuse (composant.getBusInfo (b.type, b.sens, b.indice, info.valeur))) << quoi;
        EXPECT_TRUE (info.intacte()) << quoi;

        // Both activation states are tried, so a refusal of only one of them would be caught.
        for (const Steinberg::TBool etat : { 1, 0 })
            EXPECT_TRUE (refuse (composant.activateBus (b.type, b.sens, b.indice, etat))) << quoi << " état " << (int) etat;

        // getBusArrangement takes no media type, so only audio cases apply.
        if (b.type == vst::kAudio)
        {
            Marquee<vst::SpeakerArrangement> disposition;
            EXPECT_TRUE (refuse (processeur.getBusArrangement (b.sens, b.indice, disposition.valeur))) << quoi;
            EXPECT_TRUE (disposition.intacte()) << quoi;
        }
    }

    // Plus de dispositions que de bus, ou un compte négatif, ne se prennent pas.
    vst::SpeakerArrangement stereo[3] = { vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo };
    struct Dispositions { int32 entrees; int32 sorties; };
    // Counts up to 3 stay within `stereo`; max32 and the negative counts must be refused without
    // reading beyond it.
    for (const auto& d : { Dispositions { 3, 1 }, Dispositions { 2, 2 }, Dispositions { 3, 3 }, Dispositions { -1, 1 },
                           Dispositions { 2, -1 }, Dispositions { min32, min32 }, Dispositions { max32, 1 } })
        EXPECT_EQ (processeur.setBusArrangements (stereo, d.entrees, stereo, d.sorties), Steinberg::kResultFalse)
            << d.entrees << " entrées, " << d.sorties << " sorties";

    // Ce qui existe répond toujours de même.
    const Bus presents[] = { { vst::kAudio, vst::kInput, 0 }, { vst::kAudio, vst::kInput, 1 }, { vst::kAudio, vst::kOutput, 0 } };
    const char* noms[] = { "Entree", "Sidechain", "Sortie" };
    for (size_t i = 0; i < std::size (presents); ++i)
    {
        const auto& b = presents[i];
        vst::BusInfo info {};
        ASSERT_EQ (composant.getBusInfo (b.type, b.sens, b.indice, info), Steinberg::kResultOk) << noms[i];
        EXPECT_EQ (texte (info.name).toStdString(), noms[i]);
        EXPECT_EQ (info.direction, b.sens) << noms[i];
        EXPECT_EQ (info.channelCount, 2) << noms[i];
        vst::SpeakerArrangement disposition = 0;
        EXPECT_EQ (processeur.getBusArrangement (b.sens, b.indice, disposition), Steinberg::kResultOk) << noms[i];
        EXPECT_EQ (disposition, vst::SpeakerArr::kStereo) << noms[i];
    }
    // Exactly two stereo inputs and one stereo output are accepted, with kResultTrue.
    EXPECT_EQ (processeur.setBusArrangements (stereo, 2, stereo, 1), Steinberg::kResultTrue);

    // Rien de ce qui a été refusé n'a touché au son : il est celui d'une instance laissée en paix.
    composant.setActive (true);
    processeur.setProcessing (true);
    // 12 blocks of 256 make 3072 samples.
    constexpr int blocs = 12, bloc = 256;
    const auto entree = essai::deuxSinus (blocs * bloc);
    juce::AudioBuffer<float> attendue (2, entree.getNumSamples()), sortie (2, entree.getNumSamples());
    for (int b = 0; b < blocs; ++b)
    {
        // Both instances are played in lockstep with the same block offsets, so any state change
        // shows as a difference.
        ASSERT_EQ (reference.jouer (entree, attendue, b * bloc, bloc), Steinberg::kResultTrue);
        ASSERT_EQ (instance.jouer (entree, sortie, b * bloc, bloc), Steinberg::kResultTrue);
    }
    // Keeps two silent outputs from passing as equal.
    EXPECT_GT (sortie.getMagnitude (0, entree.getNumSamples()), 0.1f);
    // `premierEcart` names the first differing sample, or "aucun" when there is none.
    EXPECT_EQ (essai::premierEcart (sortie, attendue), "aucun");

    // Des comptes sans tableaux ne décrivent aucune disposition.
    processeur.setProcessing (false);
    composant.setActive (false);
    // A positive count with a null array is refused for inputs and for outputs.
    EXPECT_EQ (processeur.setBusArrangements (nullptr, 2, stereo, 1), Steinberg::kResultFalse);
    EXPECT_EQ (processeur.setBusArrangements (stereo, 2, nullptr, 1), Steinberg::kResultFalse);
    composant.setActive (true);
    processeur.setProcessing (true);
}
