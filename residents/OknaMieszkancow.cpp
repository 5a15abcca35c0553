/*
 * Creates each residents window once, as a child of the owner, and stores it in its global
 * pointer. A destroyed handler later sets that pointer back to null, so code that tests the global
 * sees when the window has gone with its owner.
 */
#include "residents/OknaMieszkancow.h"

#include <QWidget>

#include "residents/UnitAdministratorzy.h"
#include "residents/UnitAdministratorzyEdycja.h"
#include "residents/UnitAdresyEdycja.h"
#include "residents/UnitGrupyLokaliEdycja.h"
#include "residents/UnitGrupyUzytkownikowEdycja.h"
#include "residents/UnitObszaryEdycja.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitMiejsceParkingoweEdycja.h"
#include "residents/UnitUzytkownicyEdycja.h"
#include "residents/UnitWybieranieGrupLokali.h"
#include "residents/UnitWybieranieLokali.h"
#include "residents/UnitWybieranieZarvoKlawiatur.h"

namespace {

template <class Okno>
void Utworz(Okno*& globalny, QWidget* wlasciciel) {
    auto* okno = new Okno(wlasciciel);
    globalny = okno;
    // The handler holds the global by reference and compares it with this window, so a pointer
    // that already names a newer window is left as it is.
    QObject::connect(okno, &QObject::destroyed, [&globalny, okno] {
        if (globalny == okno)
            globalny = nullptr;
    });
}

} // namespace

void UtworzOknaMieszkancow(QWidget* wlasciciel) {
    Utworz(FormAdministratorzyEdycja, wlasciciel);
    Utworz(FormAdministratorzy, wlasciciel);
    Utworz(FormWybieranieZarvoKlawiatur, wlasciciel);
    Utworz(FormWybieranieLokali, wlasciciel);
    Utworz(FormWybieranieGrupLokali, wlasciciel);
    Utworz(FormAdresyEdycja, wlasciciel);
    Utworz(FormGrupyUzytkownikowEdycja, wlasciciel);
    Utworz(FormGrupyLokaliEdycja, wlasciciel);
    Utworz(FormObszaryEdycja, wlasciciel);
    Utworz(FormUzytkownicyEdycja, wlasciciel);
    Utworz(FormLokaleEdycja, wlasciciel);
    Utworz(FormMiejsceParkingoweEdycja, wlasciciel);
}
