#include "FaceAuChef.h"
#include "Module.h"
#include "commun/Programme.h"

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

// r2v-hote nomme la piste comme tout hôte VST3 : le module lit le nom dans un String128 et en reçoit
// au plus 127 unités UTF-16, quelle que soit la longueur donnée ; 128 est la première qui ne tient
// pas. Les accents passent la ligne de commande et la conversion en UTF-16, qui sous Windows ne
// doivent rien à la page de code ANSI.
TEST (ReseauDuModule, NomDePisteCoupeAuTamponDuModule)
{
    // Le chef sur le premier port que le module essaie : r2v-hote ne vit qu'un instant, et sous Wine un
    // port fermé essayé avant lui retarde la connexion au-delà.
    essai::ProcessusChef chef;
    ASSERT_TRUE (chef.lancer ({ std::to_string (essai::portEssai) }));
    ASSERT_TRUE (chef.attendre ("chef à l'écoute")) << chef.lu;

    // `n` caractères : la marque, puis le motif répété. Chaque nom a la sienne, aucun ne se lit dans
    // la fiche d'un autre ; tous leurs caractères tiennent en une unité UTF-16.
    const auto nom = [] (const char* marque, const char* motif, int n)
    {
        auto texte = juce::String::fromUTF8 (marque);
        while (texte.length() < n)
            texte += juce::String::fromUTF8 (motif);
        return texte.substring (0, n);
    };

    const struct { const char* quoi; juce::String nom; } cas[] = {
        { "127 caractères", nom ("a127 ", "abcdefghij", 127) },
        { "128 caractères", nom ("a128 ", "abcdefghij", 128) },
        { "200 caractères accentués", nom ("", "éàèùçôîëüœ", 200) },
        { "5000 caractères", nom ("a5000 ", "0123456789", 5000) },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.quoi);
        chef.lu.clear();

        const auto e = essai::executer ({ R2V_CHEMIN_HOTE, essai::moduleR2V().getFullPathName(), "--piste", c.nom,
                                          "--signal", "sinus:997:-6", "--duree", "1" },
                                        juce::ChildProcess::wantStdOut);
        // ChildProcess de JUCE rend 0 pour un programme tué par un signal : le rapport, écrit à la fin,
        // dit que l'hôte a joué tout le son et fini.
        EXPECT_EQ (e.code, 0) << e.sortie;
        EXPECT_EQ ((int) juce::JSON::parse (e.sortie)["lecture"]["echantillons"], 48000) << e.sortie;

        // Le guillemet fermant : le nom reçu s'arrête là, sans rien derrière.
        const auto attendu = "piste \"" + c.nom.substring (0, 127) + "\"";
        EXPECT_TRUE (chef.attendre (attendu)) << chef.lu;
    }

    chef.commande ("quitter");
    EXPECT_EQ (chef.attendreFin (5000), 0);
}
