#include "FaceAuChef.h"
#include "Module.h"

// Le module construit, chargé par notre hôte, face au programme r2v-chef de la même construction : il
// s'annonce, suit un « regler », signale le nom de piste et sa réduction de gain quand il joue, nulle
// quand l'hôte le contourne.
TEST (ReseauDuModule, AnnonceReglageEtPisteParLeChef)
{
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile());

    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai + 1) }));
    ASSERT_TRUE (chef.attendre ("chef à l'écoute")) << chef.lu;

    essai::moduleFaceAuChef (chef, essai::moduleR2V());
}
