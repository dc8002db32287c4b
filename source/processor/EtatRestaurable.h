#pragma once

// Un processeur qui dit s'il a pris le bloc d'état qu'on lui rend. setStateInformation ne rend rien :
// le client VST3 (corrigé) passe par ceci pour ne répondre à l'hôte que la vérité, et n'appliquer le
// reste de l'état (le contournement) qu'une fois le bloc pris. Sans dépendance : le client l'inclut.
class EtatRestaurable
{
public:
    virtual ~EtatRestaurable() = default;

    // Vrai si le bloc est pris, en entier ; faux s'il est refusé, et rien n'a alors changé.
    virtual bool restaurerEtat (const void* donnees, int taille) = 0;
};
