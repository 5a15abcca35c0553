#pragma once
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/DataCzas.h"
#include "designer/KolumnyListy.h"

class QWidget;
class Object_Identyfikator;
class Objects_Identyfikatory;
struct KodOdczytany;

// "yyyy-mm-dd hh:nn:ss", with ".zzz" (milliseconds) when asked for; empty
// for a time not set.
QString TekstCzasu(DataCzas czas, bool zMilisekundami = false);

// "Aktywny od" and "Aktywny do": the validity period, empty where unbounded.
std::vector<KolumnaListy> KolumnyOkresu();

// The grid of a dialog's identifier list: "L.p.", "Nr seryjny", "Użycia",
// "Data dodania" and "Rodzaj", then the dialog's own columns. With
// kodDziesietnie a temporary code shows, right-aligned, the number its
// serial spells in hexadecimal, written in decimal. The text of a row whose
// identifier the condition names is red. A click on the header of "L.p." or
// "Nr seryjny" sorts the list by serial; every header click repaints.
// Without a condition no row is red.
void UstawSiatkeIdentyfikatorow(platform::ui::DrawGrid& siatka, Objects_Identyfikatory& lista,
                                std::vector<KolumnaListy> dalsze, bool kodDziesietnie,
                                std::function<bool(const Object_Identyfikator&)> czerwony);

// What the windows of identifier lists do alike to a list and its grid.

// The row count from the list; the row, unless it is -1, selected; a
// repaint.
void OdswiezIdentyfikatory(platform::ui::DrawGrid& siatka, const Objects_Identyfikatory& lista, int wiersz);
// "Usuń": when the operator agrees, the entries of the selected rows leave
// the list, the bottom one first; nothing is asked of an empty list.
void UsunZaznaczoneIdentyfikatory(platform::ui::DrawGrid& siatka, Objects_Identyfikatory& lista);
// "Wytnij": the entries of the selected rows move to the clipboard.
void WytnijZaznaczoneIdentyfikatory(platform::ui::DrawGrid& siatka, Objects_Identyfikatory& lista);
// "Wklej": the clipboard's entries move to the end of the list and the last
// row is selected. An entry the model does not hold by id, whose code (the
// same kind, in any letter case) the model or the list holds already, is
// dropped, and the operator told once. False when the clipboard was empty.
bool WklejIdentyfikatory(platform::ui::DrawGrid& siatka, Objects_Identyfikatory& lista);
// The message of a code read in that is stored already.
QString IdentyfikatorIstnieje();
// True, with the operator told under the caption, when the model holds an
// identifier of the kind and code (in any letter case): the identifiers
// have no unique key, and a second one could answer the gate for the first.
bool IdentyfikatorWModelu(QWidget* okno, const QString& tytul, int rodzaj, const std::string& kod);
// A code read in becomes an entry of those owners under a temporary id,
// sorted in, with no row selected; not when it is empty or the list holds
// it already (the same kind, in any letter case), nor, the operator told
// under the caption, when the model holds it. Whether it was added.
bool DodajOdczytany(platform::ui::DrawGrid& siatka, Objects_Identyfikatory& lista, const KodOdczytany& odczyt,
                    const QString& tytul, int idUzytkownika = 0, int idLokalu = 0);
