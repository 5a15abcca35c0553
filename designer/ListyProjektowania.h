#pragma once
#include "designer/ListaElementow.h"

// The lists of the device-network designer, one per tab: columns with the
// header sort kinds, the dialog that adds and edits, the deletion's checks,
// question and captions. A cell that names another element looks it up by
// id and stays empty when that element is gone.
OpisListy OpisMagistral();
OpisListy OpisKart();
OpisListy OpisCzytnikow();
OpisListy OpisWejsc();
OpisListy OpisWyjsc();
OpisListy OpisRodzajowZdarzen();
OpisListy OpisPrzyciskow();
OpisListy OpisNeuronow();
OpisListy OpisSynaps();
// The links' columns: "Początek", "Koniec", "Negowanie", "Opóźnienie
// sygnału"; the connections view shows the first three.
std::vector<KolumnaListy> KolumnySynaps();
// Added and edited through the installed controller dialog; never deleted
// while the system runs, whose logic and ports hold the controller.
OpisListy OpisCentral();
OpisListy OpisAkcjiZdarzen();
OpisListy OpisEnkoderow();
