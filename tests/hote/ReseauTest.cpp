#include "Module.h"
#include "hote/Signaux.h"
#include "network/ProcessusChef.h"

// Le module construit, chargé par notre hôte, face au programme r2v-chef : il s'annonce, suit un
// « regler », signale le nom de piste que l'hôte lui donne et sa réduction de gain quand il joue,
// nulle quand l'hôte le contourne.
TEST (ReseauDuModule, AnnonceReglageEtPisteParLeChef)
{
    ASSERT_TRUE (essai::ProcessusChef::programme().existsAsFile());

    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai + 1) }));
    ASSERT_TRUE (chef.attendre ("chef a l'ecoute")) << chef.lu;

    int numero = 0;
    {
        hote::Hote h;
        juce::String erreur;
        ASSERT_TRUE (h.charger (essai::moduleR2V(), 48000.0, 512, erreur)) << erreur;
        ASSERT_TRUE (h.preparer (48000.0, 512, {}));

        ASSERT_TRUE (chef.attendre ("plugin Tolva 1.0.1 (plugin), piste \"\"")) << chef.lu;
        EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -20.0 dB  [brut -20.0, valeur 0.5]")) << chef.lu;
        EXPECT_TRUE (chef.attendre ("  vu (VU) = GR  [brut 0.0, valeur 0.0]")) << chef.lu;

        h.signalerPiste ("Basse");
        ASSERT_TRUE (chef.attendre ("piste \"Basse\"")) << chef.lu;

        // L'hébergement VST3 de JUCE crée et détruit une première instance en chargeant : le
        // numéro du membre vivant est celui de la fiche qui porte la piste.
        const auto avantPiste = juce::String (chef.lu).upToFirstOccurrenceOf ("piste \"Basse\"", false, false);
        numero = avantPiste.fromLastOccurrenceOf ("membre ", false, false).getIntValue();
        ASSERT_GT (numero, 0);
        const auto regler = "regler " + std::to_string (numero) + " ";

        chef.commande (regler + "seuil brut -30");
        EXPECT_TRUE (chef.attendre ("  seuil (Threshold) = -30.0 dB  [brut -30.0, valeur 0.25]")) << chef.lu;
        EXPECT_FLOAT_EQ (h.parametre ("Threshold")->getValue(), 0.25f);

        chef.commande (regler + "mix valeur 0.5");
        EXPECT_TRUE (chef.attendre ("  mix (Mix) = 50 %  [brut 50.0, valeur 0.5]")) << chef.lu;
        EXPECT_FLOAT_EQ (h.parametre ("Mix")->getValue(), 0.5f);

        // Du son fort sous un seuil à -30 dB : la réduction arrive au chef par « mesures ».
        juce::AudioBuffer<float> son;
        ASSERT_TRUE (hote::genererSignal ("sinus:997:-6", 48000.0, 1.0, 2, son, erreur)) << erreur;
        h.jouer (son);
        ASSERT_TRUE (chef.attendre ("membre " + juce::String (numero) + " mesures : reduction ")) << chef.lu;
        const auto ligne = juce::String (chef.lu).fromLastOccurrenceOf (" mesures : reduction ", false, false);
        EXPECT_GT (ligne.getDoubleValue(), 10.0) << ligne;
        EXPECT_GT (ligne.fromFirstOccurrenceOf ("crete ", false, false).getDoubleValue(), 10.0) << ligne;

        // Contourné, il ne compresse plus : le chef voit la réduction tomber à 0 au lieu de rester
        // sur la dernière.
        chef.lu.clear();
        h.plugin().getBypassParameter()->setValueNotifyingHost (1.0f);
        h.jouer (son);
        EXPECT_TRUE (chef.attendre ("membre " + juce::String (numero) + " mesures : reduction 0.0 dB, crete 0.0 dB")) << chef.lu;
    }

    // Module déchargé : le chef voit partir son membre.
    EXPECT_TRUE (chef.attendre ("membre " + juce::String (numero) + " parti")) << chef.lu;
    chef.commande ("quitter");
    EXPECT_EQ (chef.attendreFin (5000), 0);
}
