#pragma once
#include <vector>

#include "designer/KolumnyListy.h"

// The columns every list of flats shows: "Ulica" and "Numer" of the flat's
// address (empty without one) and "Lokal", its designation. Sorted, a
// header click orders the flats by the flats' sort kinds 0 (street), 1
// (number) and 2 (designation).
std::vector<KolumnaListy> KolumnyLokali(bool sortowane);

// One cell of a flats grid: "L.p.", the columns above, "Centrala ZARVO",
// "Pin", "Lokal centrali ZARVO" (empty below 1), "Transpondery" (the count
// the flat keeps, red while it is 0), "Wyłączony" as "Tak" or "Nie",
// "Telefon przekierowania domofonu" and "Email użytkowników", the e-mails
// of the residents linked to the flat. Row r ≥ 1 shows flat r - 1.
void RysujKomorkeLokalu(const Objects& lokale, platform::ui::DrawGrid& siatka, QPainter& painter, int kolumna,
                        int wiersz, const QRect& komorka);
