/*
 * Checks how the VST3 component's setState and getState behave with host streams that are legal
 * but unusual, or broken. FluxLu serves a byte block through read; a Service value sets how it
 * does so: chunk size, a failing position, lying counts, no seek, trailing zeros, and an optional
 * ISizeableStream whose size may be off. FluxEcrit collects what getState writes under similar
 * constraints. The fixture builds two distinct states, avant and source, by playing one block of
 * parameter changes into raw instances. Each test then expects either source restored byte for
 * byte, or kResultFalse with the instance still at avant and still able to take source.
 */
#include "HoteBrut.h"
#include "Module.h"

#include <algorithm>

// L'état du composant tel qu'un hôte le sauve et le rend par ses propres flux, légaux mais inhabituels
// ou cassés : le module rend l'état entier, ou répond kResultFalse sans rien en appliquer.
namespace
{
    using essai::InstanceBrute;
    using Steinberg::int32;
    using Steinberg::int64;
    using Steinberg::tresult;
    using Steinberg::kResultOk;
    using Steinberg::kResultFalse;

    // Compares the 16-byte TUID with the interface's iid byte by byte, so queryInterface answers
    // only an exact match.
    template <typename Interface>
    bool memeInterface (const Steinberg::TUID iid)
    {
        return std::memcmp (iid, Interface::iid, sizeof (Steinberg::TUID)) == 0;
    }

    // Comment un flux de l'hôte sert ses lectures.
    struct Service
    {
        bool dimensionne = false;          // offre ISizeableStream
        // Added to total() in getStreamSize; for example, avecTaille(-100) announces 100 bytes
        // fewer than the stream really serves.
        int64 ecartAnnonce = 0;            // taille annoncée moins la vraie
        int32 parLecture = std::numeric_limits<int32>::max();
        // -1 disables the failure; otherwise reads stop exactly at this position and every read
        // from there on fails.
        int64 echec = -1;                  // une lecture à cette position répond kResultFalse
        // Applied only to reads that gave at least one byte, so a zero-byte read still reports 0.
        int32 enTrop = 0;                  // ce que le compte ajoute à chaque lecture qui donne des octets
        bool compteNegatif = false;        // ou le compte dit -1
        bool finParEchec = false;          // la fin dite par kResultFalse, 0 octet
        bool positionnable = true;
        // Counted in total(), so reads, seeks to the end and the announced size all include these
        // zeros.
        int64 zerosApres = 0;              // octets nuls servis après les données

        // Each builder copies the current Service and changes one field, so calls chain:
        // Service().parMorceaux (7).avecTaille() gives 7-byte reads with the exact size announced.
        Service avecTaille (int64 ecart = 0) const    { auto s = *this; s.dimensionne = true; s.ecartAnnonce = ecart; return s; }
        Service parMorceaux (int32 n) const           { auto s = *this; s.parLecture = n; return s; }
        Service echecA (int64 position) const        { auto s = *this; s.echec = position; return s; }
        Service compteGonfle (int32 n) const          { auto s = *this; s.enTrop = n; return s; }
        Service compteMoinsUn() const                 { auto s = *this; s.compteNegatif = true; return s; }
        Service finDiteParEchec() const               { auto s = *this; s.finParEchec = true; return s; }
        Service sansPositionnement() const            { auto s = *this; s.positionnable = false; return s; }
        Service suiviDeZeros (int64 n) const          { auto s = *this; s.zerosApres = n; return s; }
    };

    // Un flux de l'hôte à lire : les octets donnés, servis selon `service`.
    class FluxLu : public essai::SurLaPile<Steinberg::IBStream>
    {
    public:
        FluxLu (juce::MemoryBlock donnees, Service s) : octets (std::move (donnees)), service (s) {}

        // Hands out the nested Taille object only when the service is dimensioned and exactly
        // ISizeableStream is asked for; every other request goes to the SurLaPile base.
        tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (service.dimensionne && memeInterface<Steinberg::ISizeableStream> (iid))
            {
                *obj = &taille;
                return kResultOk;
            }
            return SurLaPile::queryInterface (iid, obj);
        }

        // *lus is cleared first, so every early return reports 0 bytes read.
        tresult PLUGIN_API read (void* destination, int32 n, int32* lus) override
        {
            if (lus != nullptr)
                *lus = 0;
            if (n < 0 || destination == nullptr)
                return Steinberg::kInvalidArgument;
            // Once the position reaches echec, reads fail and give nothing; echecA (0) therefore
            // fails the very first read.
            if (service.echec >= 0 && position >= service.echec)
                return kResultFalse;

            // Worked example: 1000 bytes, 7-byte chunks, position 994 and a request for 64 gives k
            // = min (64, 7, 6) = 6.
            auto k = std::min ({ (int64) n, (int64) service.parLecture, total() - position });
            // Shortens the read so it ends exactly at echec; with echec 999 in that example, k
            // becomes 5 and the next read fails.
            if (service.echec >= 0)
                k = std::min (k, service.echec - position);

            // Bytes past the real data, within suiviDeZeros, are not copied; the memset below
            // fills them with zeros.
            const auto reels = juce::jlimit ((int64) 0, k, (int64) octets.getSize() - position);
            if (reels > 0)
                std::memcpy (destination, static_cast<const char*> (octets.getData()) + position, (size_t) reels);
            std::memset (static_cast<char*> (destination) + reels, 0, (size_t) (k - reels));
            position += k;
            servis += k;

            // compteGonfle (16) turns a 7-byte read into a report of 23; compteMoinsUn reports -1
            // whatever was given.
            if (lus != nullptr && k > 0)
                *lus = service.compteNegatif ? -1 : (int32) k + service.enTrop;
            // End of data is a zero-byte kResultOk, or kResultFalse under finParEchec; reads past
            // the end never fail otherwise.
            return k == 0 && service.finParEchec ? kResultFalse : kResultOk;
        }

        tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

        // Every byte handed out, trailing zeros included; the endless-stream test uses it to see
        // where the module stopped reading.
        int64 servis = 0;

        // The result is clamped to [0, total()], so seeking past either end lands on that end. Any
        // mode other than set or current counts from total(). Without positionnable, seek refuses
        // while tell keeps working.
        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* resultat) override
        {
            if (! service.positionnable)
                return Steinberg::kNotImplemented;
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : total();
            position = juce::jlimit ((int64) 0, total(), base + pos);
            if (resultat != nullptr)
                *resultat = position;
            return kResultOk;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos != nullptr)
                *pos = position;
            return kResultOk;
        }

    private:
        // Real data plus the zeros served after it; both reads and the announced size are measured
        // against this.
        int64 total() const { return (int64) octets.getSize() + service.zerosApres; }

        // Lives inside its FluxLu and refers back to it, so the pointer handed out by
        // queryInterface is valid only while that stream exists.
        struct Taille : public essai::SurLaPile<Steinberg::ISizeableStream>
        {
            explicit Taille (FluxLu& f) : flux (f) {}

            // With avecTaille (-n) on an n-byte state and no trailing zeros, this announces 0.
            tresult PLUGIN_API getStreamSize (int64& t) override { t = flux.total() + flux.service.ecartAnnonce; return kResultOk; }
            tresult PLUGIN_API setStreamSize (int64) override    { return kResultFalse; }

            FluxLu& flux;
        };

        juce::MemoryBlock octets;
        Service service;
        int64 position = 0;
        // Declared last, so octets, service and position are already built when it takes the
        // reference; it only reads them when asked for the size.
        Taille taille { *this };
    };

    // Un flux de l'hôte où le composant écrit son état : au plus `parEcriture` octets pris à chaque
    // écriture, une écriture en échec dès `echec` octets pris, un compte rendu faux.
    struct FluxEcrit : public essai::SurLaPile<Steinberg::IBStream>
    {
        int32 parEcriture = std::numeric_limits<int32>::max();
        int64 echec = -1;
        int32 enTrop = 0;
        bool compteNegatif = false;

        juce::MemoryOutputStream recus;
        // Un module qui écrirait sans fin sans avancer : le flux finit par refuser, et le dit ici.
        int sansProgres = 0;
        bool abandon = false;

        tresult PLUGIN_API write (void* source, int32 n, int32* ecrits) override
        {
            if (ecrits != nullptr)
                *ecrits = 0;
            if (n < 0 || source == nullptr)
                return Steinberg::kInvalidArgument;
            // Once echec bytes have been accepted, every further write fails; echec 0 refuses the
            // first one.
            if (echec >= 0 && (int64) recus.getDataSize() >= echec)
                return kResultFalse;

            // k is capped by the chunk and by the room left before echec. For example, echec 100
            // and a 300-byte write accepts 100 with kResultOk, and the next call fails.
            auto k = std::min (n, parEcriture);
            if (echec >= 0)
                k = (int32) std::min ((int64) k, echec - (int64) recus.getDataSize());
            // Zero-byte writes are counted over the whole stream, progress or not; the 101st one
            // is refused and sets abandon. With parEcriture 0, every write takes nothing.
            if (k == 0 && ++sansProgres > 100)
            {
                abandon = true;
                return kResultFalse;
            }

            recus.write (source, (size_t) k);
            if (ecrits != nullptr)
                *ecrits = compteNegatif ? -1 : k + enTrop;
            return kResultOk;
        }

        tresult PLUGIN_API read (void*, int32, int32*) override { return kResultFalse; }
        // Accepts any seek without moving; tell always reports the bytes received so far.
        tresult PLUGIN_API seek (int64, int32, int64*) override  { return kResultOk; }
        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos != nullptr)
                *pos = (int64) recus.getDataSize();
            return kResultOk;
        }
    };

    constexpr int blocBrut = 256;

    // Les onze paramètres à `v` (normalisé) et le contournement à `contourne`, posés par un bloc joué.
    void regler (InstanceBrute& instance, double v, bool contourne)
    {
        // Every parameter the instance lists gets one change: Bypass gets 0 or 1, the rest get v.
        // All are carried by a single played block. The ASSERT_EQ returns only from this helper,
        // not from the calling test.
        const auto entree = essai::deuxSinus (blocBrut);
        juce::AudioBuffer<float> sortie (2, blocBrut);
        essai::Changements changements;
        for (const auto& titre : instance.titres())
            changements.ajouter (instance.identifiant (titre), titre == "Bypass" ? (contourne ? 1.0 : 0.0) : v);
        ASSERT_EQ (instance.jouer (entree, sortie, 0, blocBrut, &changements), kResultOk);
    }

    // FluxLu takes the block by value, so each call serves its own copy, starting at position 0.
    tresult rendre (InstanceBrute& instance, const juce::MemoryBlock& octets, Service s = {})
    {
        FluxLu flux (octets, s);
        return instance.composant().setState (&flux);
    }

    juce::MemoryBlock morceau (const juce::MemoryBlock& octets, size_t debut, size_t n)
    {
        return juce::MemoryBlock (static_cast<const char*> (octets.getData()) + debut, n);
    }

    // Copies the characters without the terminating null.
    juce::MemoryBlock texte (const char* t)
    {
        return juce::MemoryBlock (t, std::strlen (t));
    }

    // L'état décrit pour un message d'échec : les paramètres du processeur et le contournement.
    std::string resume (const juce::MemoryBlock& etat)
    {
        // Reads the layout this file relies on: an XML length as a little-endian int at offset 4
        // and the XML from offset 8. At the end come a private ValueTree, its 64-bit size and the
        // 15-byte JUCEPrivateData marker.
        const auto* octets = static_cast<const char*> (etat.getData());
        const auto n = etat.getSize();
        const auto marque = std::strlen ("JUCEPrivateData");
        // Anything under 40 bytes (9 + 16 + 15), or not ending in the marker, is summarised as
        // illisible.
        if (n < 9 + 16 + marque || std::memcmp (octets + n - marque, "JUCEPrivateData", marque) != 0)
            return "illisible";

        juce::String texte;
        // The announced XML length is clamped to the bytes after the 8-byte header before it is
        // parsed.
        const auto longueur = juce::jmin ((size_t) juce::ByteOrder::littleEndianInt (octets + 4), n - 8);
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (octets + 8, (int) longueur)))
            for (auto* param : xml->getChildIterator())
                texte << param->getStringAttribute ("id") << "=" << param->getStringAttribute ("value") << " ";

        // The private size is used only when it fits inside the block; tailleFausse's 2^40 leaves
        // Bypass out of the summary.
        const auto taillePrivee = (size_t) juce::ByteOrder::littleEndianInt64 (octets + n - marque - 8);
        if (taillePrivee < n - marque - 16)
            texte << "Bypass=" << juce::ValueTree::readFromData (octets + n - marque - 8 - taillePrivee, taillePrivee)
                                      .getProperty ("Bypass").toString();
        return texte.toStdString();
    }

    // « aucun » si les deux états sont les mêmes octets, sinon ce qui les distingue.
    std::string ecart (const juce::MemoryBlock& lu, const juce::MemoryBlock& attendu)
    {
        // MemoryBlock equality compares size and every byte.
        if (lu == attendu)
            return "aucun";
        return "lu (" + std::to_string (lu.getSize()) + " octets) : " + resume (lu)
             + "\nattendu (" + std::to_string (attendu.getSize()) + " octets) : " + resume (attendu);
    }

    juce::MemoryBlock rebut (size_t n)
    {
        // Fixed seed, so each size gives the same bytes on every run.
        juce::Random hasard (41);
        juce::MemoryBlock octets (n);
        hasard.fillBitsRandomly (octets.getData(), n);
        return octets;
    }

    // Deux états qui diffèrent en tout, paramètres et contournement, l'un de l'autre et des défauts :
    // `avant`, où l'instance essayée se trouve, et `source`, que les flux lui servent.
    struct EtatBrut : public testing::Test
    {
        essai::ModuleBrut module;
        juce::MemoryBlock avant, source;

        // Instance a is set to 0.25 and not bypassed; b is set to 0.75 and bypassed. The asserts
        // require the three states to differ pairwise, so a restore that does nothing, or that
        // resets to defaults, shows up in ecart.
        void SetUp() override
        {
            ASSERT_NE (module.fabrique(), nullptr);
            InstanceBrute a (module), b (module), neuve (module);
            regler (a, 0.25, false);
            regler (b, 0.75, true);
            avant = a.etat();
            source = b.etat();
            ASSERT_GT (source.getSize(), 100u);
            ASSERT_NE (avant, source);
            ASSERT_NE (avant, neuve.etat());
            ASSERT_NE (source, neuve.etat());
        }

        struct Refus { std::string nom; juce::MemoryBlock octets; Service service; };

        // Chaque flux refusé, sur une instance à `avant` : kResultFalse, rien d'appliqué, puis l'état
        // valable suivant rendu exactement.
        void verifierRefus (const std::vector<Refus>& cas)
        {
            // One instance is reused for every case. Each case first restores avant and checks it,
            // so a case's baseline never depends on what the previous case did. The closing
            // restore of source shows that a refusal leaves the instance able to take a valid
            // state.
            InstanceBrute instance (module);
            for (const auto& c : cas)
            {
                ASSERT_EQ (rendre (instance, avant), kResultOk) << c.nom;
                ASSERT_EQ (ecart (instance.etat(), avant), "aucun") << c.nom;

                EXPECT_EQ (rendre (instance, c.octets, c.service), kResultFalse) << c.nom;
                EXPECT_EQ (ecart (instance.etat(), avant), "aucun") << c.nom << " : l'état a changé";

                EXPECT_EQ (rendre (instance, source), kResultOk) << c.nom << ", puis un état valable";
                EXPECT_EQ (ecart (instance.etat(), source), "aucun") << c.nom << ", puis un état valable";
            }
        }
    };
}

TEST_F (EtatBrut, ChaqueFluxLegalRendLEtatOctetPourOctet)
{
    const auto n = (int64) source.getSize();
    // Announced sizes may be exact, 100 over or under, 0 (avecTaille (-n)) or 2^40; all of them
    // must still restore.
    const std::pair<const char*, Service> cas[] = {
        { "d'un coup", {} },
        { "d'un coup, taille juste", Service().avecTaille() },
        { "1 octet par lecture", Service().parMorceaux (1) },
        { "1 octet par lecture, taille juste", Service().parMorceaux (1).avecTaille() },
        { "7 octets par lecture", Service().parMorceaux (7) },
        { "7 octets par lecture, taille juste", Service().parMorceaux (7).avecTaille() },
        { "taille annoncée 100 de trop", Service().avecTaille (100) },
        { "taille annoncée 100 de trop, 7 octets par lecture", Service().avecTaille (100).parMorceaux (7) },
        { "taille annoncée 100 de moins", Service().avecTaille (-100) },
        { "taille annoncée 100 de moins, 7 octets par lecture", Service().avecTaille (-100).parMorceaux (7) },
        { "taille annoncée nulle", Service().avecTaille (-n) },
        { "taille annoncée démesurée", Service().avecTaille (int64 (1) << 40) },
        { "fin dite par kResultFalse", Service().finDiteParEchec() },
        { "fin dite par kResultFalse, 7 octets par lecture, taille juste", Service().finDiteParEchec().parMorceaux (7).avecTaille() },
    };

    for (const auto& [nom, service] : cas)
    {
        InstanceBrute instance (module);
        // Starting from the 0.25 state means a setState that applied nothing would leave bytes
        // different from source.
        regler (instance, 0.25, false);
        EXPECT_EQ (rendre (instance, source, service), kResultOk) << nom;
        EXPECT_EQ (ecart (instance.etat(), source), "aucun") << nom;
    }
}

TEST_F (EtatBrut, UnEtatIncompletOuIllisibleEstRefuseSansRienAppliquer)
{
    const auto n = source.getSize();
    const auto marque = std::strlen ("JUCEPrivateData");

    // La fin privée du client : 8 octets nuls, l'arbre, sa taille sur 8 octets, la marque.
    const auto taillePrivee = (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (source.getData()) + n - marque - 8);
    ASSERT_LT (taillePrivee + 16 + marque, n);
    const auto blocSeul = morceau (source, 0, n - marque - 16 - taillePrivee);
    const auto finSeule = morceau (source, blocSeul.getSize(), n - blocSeul.getSize());

    // Keeps source's processor block and a correct size and marker, so only the tree's content
    // differs from a valid state.
    auto avecArbre = [&] (juce::MemoryBlock arbre)
    {
        juce::MemoryOutputStream sortie;
        sortie.write (blocSeul.getData(), blocSeul.getSize());
        sortie.writeInt64 (0);
        sortie.write (arbre.getData(), arbre.getSize());
        sortie.writeInt64 ((juce::int64) arbre.getSize());
        sortie << "JUCEPrivateData";
        return sortie.getMemoryBlock();
    };
    // The tree starts right after source's 8 null bytes.
    const auto arbre = morceau (source, blocSeul.getSize() + 8, taillePrivee);
    auto arbreDAutreType = juce::ValueTree ("AutreChose");
    arbreDAutreType.setProperty ("Bypass", true, nullptr);
    juce::MemoryOutputStream arbreAutre;
    arbreDAutreType.writeToStream (arbreAutre);
    // Type et propriétés, puis un nombre d'enfants que les données ne tiennent pas.
    auto arbreTropDEnfants = morceau (arbre, 0, arbre.getSize() - 1);
    arbreTropDEnfants.append ("\x03\xa0\x86\x01", 4);

    // Writes 2^40 in little-endian order over the size field; everything else is source unchanged.
    auto tailleFausse = source;
    const auto demesuree = juce::ByteOrder::swapIfBigEndian (juce::uint64 (1) << 40);
    std::memcpy (static_cast<char*> (tailleFausse.getData()) + n - marque - 8, &demesuree, 8);

    // A complete valid state followed by 16 extra bytes.
    auto suivi = source;
    suivi.append ("0123456789abcdef", 16);

    // Shaped like the processor block (a 4-byte int, the XML length, the XML with an AUTRE root, a
    // null byte) and followed by source's real private tail.
    juce::MemoryOutputStream autrePlugin;
    autrePlugin.writeInt (0x21324356);
    const juce::String xmlAutre ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <AUTRE><PARAM id=\"seuil\" value=\"-5.0\"/></AUTRE>");
    autrePlugin.writeInt ((int) xmlAutre.getNumBytesAsUTF8());
    autrePlugin << xmlAutre;
    autrePlugin.writeByte (0);
    autrePlugin.write (finSeule.getData(), finSeule.getSize());

    // Source's XML text alone, without the header or the private tail.
    const juce::String xmlNu (juce::CharPointer_UTF8 (static_cast<const char*> (source.getData()) + 8),
                              (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (source.getData()) + 4));

    std::vector<Refus> cas;
    // Each failing read position, and the empty stream, is tried both with and without an exact
    // size announced.
    for (const bool dimensionne : { false, true })
    {
        const auto s = dimensionne ? Service().avecTaille() : Service();
        const std::string taille = dimensionne ? ", taille juste" : "";
        for (const int64 position : { int64 (0), int64 (1), int64 (8), int64 (200), (int64) n - 1 })
            cas.push_back ({ "lecture en échec à l'octet " + std::to_string (position) + taille, source, s.echecA (position) });
        cas.push_back ({ "lecture en échec au dernier octet, 7 octets par lecture" + taille, source, s.parMorceaux (7).echecA ((int64) n - 1) });
        cas.push_back ({ "vide" + taille, {}, s });
    }
    // Truncations at 8 bytes, at half the state and at n - 1 bytes.
    for (const size_t k : { size_t (8), n / 2, n - 1 })
        cas.push_back ({ "coupé à " + std::to_string (k) + " octets", morceau (source, 0, k), {} });
    // Serves n - 1 bytes but announces n, because total() is n - 1 and ecartAnnonce adds 1.
    cas.push_back ({ "coupé au dernier octet, taille annoncée entière", morceau (source, 0, n - 1), Service().avecTaille (1) });
    cas.push_back ({ "rebut de 7 octets", rebut (7), {} });
    cas.push_back ({ "rebut de 100 octets", rebut (100), Service().avecTaille() });
    cas.push_back ({ "rebut de 5000 octets", rebut (5000), {} });
    cas.push_back ({ "1 Kio de zéros", juce::MemoryBlock (1024, true), {} });
    cas.push_back ({ "le XML d'un autre plug-in", autrePlugin.getMemoryBlock(), {} });
    cas.push_back ({ "du XML nu", texte (xmlNu.toRawUTF8()), {} });
    cas.push_back ({ "l'état suivi d'autre chose", suivi, {} });
    cas.push_back ({ "le bloc du processeur sans la fin privée", blocSeul, {} });
    cas.push_back ({ "la fin privée seule", finSeule, {} });
    cas.push_back ({ "un arbre privé d'un autre type", avecArbre (arbreAutre.getMemoryBlock()), {} });
    cas.push_back ({ "un arbre privé qui annonce plus d'enfants qu'il n'en tient", avecArbre (arbreTropDEnfants), {} });
    cas.push_back ({ "une taille privée hors des données", tailleFausse, {} });
    // The full valid state, but every seek answers kNotImplemented; a refusal is expected.
    cas.push_back ({ "sans positionnement", source, Service().sansPositionnement() });

    verifierRefus (cas);
}

TEST_F (EtatBrut, UnCompteDOctetsQuiMentEstRefuseSansRienLireAuDela)
{
    // FluxLu hands over the real bytes but reports k + 16, k + 100000 or -1. Each variant is tried
    // with and without a size, and in 7-byte chunks.
    const auto taille = Service().avecTaille();
    const std::vector<Refus> cas = {
        { "16 de trop, taille juste", source, taille.compteGonfle (16) },
        { "16 de trop, taille juste, 7 octets par lecture", source, taille.compteGonfle (16).parMorceaux (7) },
        { "16 de trop", source, Service().compteGonfle (16) },
        { "16 de trop, 7 octets par lecture", source, Service().compteGonfle (16).parMorceaux (7) },
        { "-1", source, Service().compteMoinsUn() },
        { "-1, 7 octets par lecture", source, Service().compteMoinsUn().parMorceaux (7) },
        { "100000 de trop, taille juste", source, taille.compteGonfle (100000) },
        { "100000 de trop, taille juste, 7 octets par lecture", source, taille.compteGonfle (100000).parMorceaux (7) },
        { "-1, taille juste", source, taille.compteMoinsUn() },
        { "-1, taille juste, 7 octets par lecture", source, taille.compteMoinsUn().parMorceaux (7) },
        { "100000 de trop", source, Service().compteGonfle (100000) },
        { "100000 de trop, 7 octets par lecture", source, Service().compteGonfle (100000).parMorceaux (7) },
    };
    verifierRefus (cas);
}

TEST_F (EtatBrut, UnFluxSansFinPlausibleNEstPasLuJusquAuBout)
{
    // L'état, puis des zéros à perte de vue (assez pour qu'aucun état ne s'y trouve, bornés pour que
    // l'essai finisse quoi que fasse le module) : le module cesse de lire de lui-même, et refuse.
    constexpr int64 zeros = int64 (200) << 20;
    // 200 << 20 is 209,715,200 zero bytes, and they count in the announced size when avecTaille is
    // set.
    for (const auto& service : { Service().suiviDeZeros (zeros), Service().suiviDeZeros (zeros).avecTaille() })
    {
        InstanceBrute instance (module);
        ASSERT_EQ (rendre (instance, avant), kResultOk);

        FluxLu flux (source, service);
        EXPECT_EQ (instance.composant().setState (&flux), kResultFalse) << service.dimensionne;
        // Fewer bytes served than zeros means the module stopped reading on its own before the
        // end.
        EXPECT_LT (flux.servis, zeros) << service.dimensionne;
        EXPECT_EQ (ecart (instance.etat(), avant), "aucun") << service.dimensionne;
    }
}

TEST_F (EtatBrut, GetStateEcritLEtatEntierOuRepondQuIlAEchoue)
{
    struct Cas { const char* nom; int32 parEcriture; int64 echec; int32 enTrop; bool compteNegatif; tresult attendu; };
    const auto n = (int64) source.getSize();
    const Cas cas[] = {
        { "d'un coup", std::numeric_limits<int32>::max(), -1, 0, false, kResultOk },
        { "1 octet par écriture", 1, -1, 0, false, kResultOk },
        { "7 octets par écriture", 7, -1, 0, false, kResultOk },
        { "100 octets par écriture", 100, -1, 0, false, kResultOk },
        { "rien de pris", 0, -1, 0, false, kResultFalse },
        { "écriture en échec d'emblée", std::numeric_limits<int32>::max(), 0, 0, false, kResultFalse },
        { "écriture en échec après 100 octets", std::numeric_limits<int32>::max(), 100, 0, false, kResultFalse },
        { "écriture en échec au dernier octet, 7 par écriture", 7, n - 1, 0, false, kResultFalse },
        { "compte au-delà de la demande", std::numeric_limits<int32>::max(), -1, 16, false, kResultFalse },
        { "compte négatif", 7, -1, 0, true, kResultFalse },
    };

    InstanceBrute instance (module);
    // Restoring source first means every successful getState must write exactly source's bytes.
    ASSERT_EQ (rendre (instance, source), kResultOk);
    for (const auto& c : cas)
    {
        // A fresh stream per case, so recus, sansProgres and abandon start empty.
        FluxEcrit flux;
        flux.parEcriture = c.parEcriture;
        flux.echec = c.echec;
        flux.enTrop = c.enTrop;
        flux.compteNegatif = c.compteNegatif;

        EXPECT_EQ (instance.composant().getState (&flux), c.attendu) << c.nom;
        // With parEcriture 0, the module must give up before 101 zero-byte writes, or abandon is
        // raised.
        EXPECT_FALSE (flux.abandon) << c.nom << " : le module écrit sans fin";
        if (c.attendu == kResultOk)
        {
            EXPECT_EQ (ecart (flux.recus.getMemoryBlock(), source), "aucun") << c.nom;
        }
    }
}
