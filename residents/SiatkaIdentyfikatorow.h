#pragma once
#include <QString>

#include <functional>
#include <vector>

#include "core/DataCzas.h"
#include "designer/KolumnyListy.h"

class Object_Identyfikator;
class Objects_Identyfikatory;

// "yyyy-mm-dd hh:nn:ss", with ".zzz" (milliseconds) when asked for; empty
// for a time not set.
QString TekstCzasu(DataCzas czas, bool zMilisekundami = false);

// The grid of a dialog's identifier list: "L.p.", "Nr seryjny", "Użycia",
// "Data dodania" and "Rodzaj", then the dialog's own columns. With
// kodDziesietnie a temporary code shows, right-aligned, the number its
// serial spells in hexadecimal, written in decimal. The text of a row whose
// identifier the condition names is red. A click on the header of "L.p." or
// "Nr seryjny" sorts the list by serial; every header click repaints.
void UstawSiatkeIdentyfikatorow(platform::ui::DrawGrid& siatka, Objects_Identyfikatory& lista,
                                std::vector<KolumnaListy> dalsze, bool kodDziesietnie,
                                std::function<bool(const Object_Identyfikator&)> czerwony);
