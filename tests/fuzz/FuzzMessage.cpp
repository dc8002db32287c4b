// Charge utile reçue d'un pair : n'importe quels octets, lus par blocVersJson puis traités par le
// membre d'un vrai processeur et par le chef. Un message illisible ne change rien de ce qu'ils gardent.

#include "fuzz/Commun.h"
#include "network/Chef.h"

#include <cstdint>

namespace
{
    using namespace brevald::reseau;

    const juce::String pisteGardee = "Voix lead";

    struct Chefs
    {
        Chef chef;
        Chef::Client client { chef };
    };

    Chefs& chefs()
    {
        // Jamais détruit, comme le processeur : voir essai::initialiserJuce.
        static auto* c = []
        {
            essai::initialiserJuce();
            return new Chefs();
        }();
        return *c;
    }

    // Ce qu'une fiche garde des messages « bonjour », « parametres » et « piste ».
    juce::String empreinte (const InfoMembre& f)
    {
        return juce::StringArray { f.id, f.plugin, f.role, f.version, f.piste, f.logiciel,
                                   juce::JSON::toString (f.parametres, true) }.joinIntoString ("\x1f");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    auto& p = essai::processeurIsole();
    auto& c = chefs();
    p.membreReseau.definirPiste (pisteGardee);

    const auto message = blocVersJson (juce::MemoryBlock (donnees, taille));
    const bool illisible = message.isVoid();

    if (! illisible && ! message.isObject() && ! message.isArray())
        essai::faute ("blocVersJson rend autre chose qu'un objet ou un tableau");

    const auto avant = essai::valeurs (p);
    p.membreReseau.traiterMessage (message);
    const auto apres = essai::valeurs (p);

    if (illisible && ! essai::memesValeurs (avant, apres))
        essai::faute ("un message illisible a changé un paramètre du membre");
    if (! essai::valeursDansLeursPlages (apres))
        essai::faute ("un « regler » a mis un paramètre hors de sa plage");
    {
        const std::lock_guard<std::mutex> l (p.membreReseau.verrou);
        if (p.membreReseau.piste != pisteGardee)
            essai::faute ("un message reçu a changé la piste du membre");
    }

    const auto ficheAvant = empreinte (c.chef.membres[&c.client]);
    c.chef.traiterMessage (c.client, message);
    const auto& fiche = c.chef.membres[&c.client];

    // La fiche garde le message illisible comme dernier message d'un autre type, et rien d'autre.
    if (illisible && empreinte (fiche) != ficheAvant)
        essai::faute ("un message illisible a changé la fiche du chef");
    if (fiche.numero != 1 || c.chef.membres.size() != 1)
        essai::faute ("le chef a renuméroté son membre");

    return 0;
}
