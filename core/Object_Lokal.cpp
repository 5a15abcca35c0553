/*
 * Links flats to their address and exchange, and orders them by address, flat, exchange name,
 * exchange number or PIN, with the id as the last tie-break. It also creates, finds and writes
 * flats. Porownaj checks the kind and hands the keys to PorownajKlucze, whose address helpers give
 * 0 when either flat has no address, so the next key decides. The exchange's name comes from the
 * nazwaCentrali_ hook and is empty when there is no hook or no exchange. ZerujLiczniki clears the
 * identifier counts that the identifier container's counting pass then adds to.
 */
#include "core/Object_Lokal.h"

#include "core/Object_Adres.h"
#include "core/Objects_globals.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"

namespace {


int Naturalnie(std::string_view a, std::string_view b) { return Objects::PorownajNaturalnie(a, b); }

// House number, then street, when both flats have an address; equal
// otherwise, so the keys after it decide.
int NumerUlica(const Object_Lokal& a, const Object_Lokal& b) {
    if (!a.Adres || !b.Adres)
        return 0;
    if (int r = Naturalnie(a.Adres->Numer, b.Adres->Numer))
        return r;
    return Naturalnie(a.Adres->Ulica, b.Adres->Ulica);
}

// Street first, then house number; the kinds sorted by street use this one.
int UlicaNumer(const Object_Lokal& a, const Object_Lokal& b) {
    if (!a.Adres || !b.Adres)
        return 0;
    if (int r = Naturalnie(a.Adres->Ulica, b.Adres->Ulica))
        return r;
    return Naturalnie(a.Adres->Numer, b.Adres->Numer);
}

} // namespace

void Object_Lokal::Polacz() {
    Adres = Polaczony<Object_Adres>(Adresy, IdAdresu);
    // The exchange is looked up in the global container by its number; an id of 0 or a missing
    // container leaves Centrala null.
    Objects* centrale = KontenerGlobalny(NrCentrale);
    Centrala = IdCentralaZarvoGsm && centrale ? centrale->Znajdz(IdCentralaZarvoGsm) : nullptr;
}

void Object_Lokal::DlaLinkow(Linki& linki) { linki(Adres, Centrala); }

std::string Objects_Lokale::NazwaCentrali(const Object* centrala) {
    return centrala && nazwaCentrali_ ? nazwaCentrali_(centrala) : std::string();
}

namespace {

// Kinds 4 and 5 have a single key, so ties there always fall to the id in Porownaj.
int PorownajKlucze(int rodzaj, const Object_Lokal& a, const Object_Lokal& b) {
    int r = 0;
    switch (rodzaj) {
    case 0:
        if ((r = UlicaNumer(a, b)))
            return r;
        return Naturalnie(a.Lokal, b.Lokal);
    case 1:
        if ((r = NumerUlica(a, b)))
            return r;
        return Naturalnie(a.Lokal, b.Lokal);
    case 2:
        if ((r = Naturalnie(a.Lokal, b.Lokal)))
            return r;
        return NumerUlica(a, b);
    case 3:
        if ((r = Naturalnie(Objects_Lokale::NazwaCentrali(a.Centrala), Objects_Lokale::NazwaCentrali(b.Centrala))))
            return r;
        if ((r = NumerUlica(a, b)))
            return r;
        return Naturalnie(a.Lokal, b.Lokal);
    case 4:
        return PorownajLiczby(a.LokalCentralaZarvo, b.LokalCentralaZarvo);
    case 5:
        return PorownajLiczby(a.Pin, b.Pin);
    default:
        return 0;
    }
}

} // namespace

// Flats equal in every key end on the id, so the lookups that take the
// first match find the same flat at every load, whatever the shuffle.
int Objects_Lokale::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Lokal&>(*oa);
    const auto& b = static_cast<const Object_Lokal&>(*ob);
    // Kinds outside 0..5 return 0 without the id tie-break.
    if (rodzaj < 0 || rodzaj > 5)
        return 0;
    const int r = PorownajKlucze(rodzaj, a, b);
    // Worked: under kind 2, two flats named "12" with no address and ids 7 and 3 tie on every key,
    // so their ids order them.
    return r ? r : PorownajLiczby(a.Id(), b.Id());
}

Object_Lokal* Objects_Lokale::DodajRekord(int id, int idAdresu, std::string_view lokal, int idCentralaZarvoGsm,
                                          std::uint16_t pin, bool pinWlaczony, std::int32_t lokalCentralaZarvo,
                                          bool wylaczony, std::string_view telefonDomofonu,
                                          std::int32_t kodDomofonu, bool kodDomofonuWlaczony,
                                          bool powiadamianieWlaczone, std::int32_t idPlaceCloud) {
    auto* l = static_cast<Object_Lokal*>(Nowy(id));
    l->IdAdresu = idAdresu;
    l->Lokal = lokal;
    l->IdCentralaZarvoGsm = idCentralaZarvoGsm;
    l->Pin = pin;
    l->PinWlaczony = pinWlaczony;
    l->LokalCentralaZarvo = lokalCentralaZarvo;
    l->Wylaczony = wylaczony;
    l->TelefonDomofonu = telefonDomofonu;
    l->KodDomofonu = kodDomofonu;
    l->KodDomofonuWlaczony = kodDomofonuWlaczony;
    l->PowiadamianieWlaczone = powiadamianieWlaczone;
    l->IdPlaceCloud = idPlaceCloud;
    return l;
}

Object_Lokal* Objects_Lokale::ZnajdzLokalCentrali(int idCentralaZarvoGsm, std::int32_t numer) const {
    // The search runs from the last element back, so among flats sharing an exchange and number,
    // the one latest in the container's current order is returned. Every call scans the whole
    // container linearly.
    for (int i = Rozmiar() - 1; i >= 0; --i) {
        auto* l = static_cast<Object_Lokal*>(Element(i));
        if (l->IdCentralaZarvoGsm == idCentralaZarvoGsm && l->LokalCentralaZarvo == numer)
            return l;
    }
    return nullptr;
}

Object_Lokal* Objects_Lokale::ZnajdzPin(int idCentralaZarvoGsm, std::int64_t pin) const {
    // The PIN is an unsigned 16-bit number: -1 must not find 65535.
    for (int i = Rozmiar() - 1; i >= 0; --i) {
        auto* l = static_cast<Object_Lokal*>(Element(i));
        // Worked: a stored PIN of 65535 widens to 65535 and a request for -1 stays -1, so the two
        // differ.
        if (l->IdCentralaZarvoGsm == idCentralaZarvoGsm && std::int64_t{l->Pin} == pin)
            return l;
    }
    return nullptr;
}

void Objects_Lokale::ZerujLiczniki() {
    for (int i = 0; i < Rozmiar(); ++i)
        static_cast<Object_Lokal*>(Element(i))->LiczbaIdentyfikatorow = 0;
}

int Objects_Lokale::Zapisz(const Object_Lokal& lokal, platform::db::Connection& polaczenie) {
    // A statement of its own per call: no parameter list is shared between
    // callers, and the statement is prepared once per session by its text.
    platform::db::Command polecenie(polaczenie);
    // Every column of the row is written, so the flat object must hold all its current fields, not
    // only the edited one.
    polecenie.setText("UPDATE lokale SET IdAdresu=:p0, Lokal=:p1, IdCentralaZarvoGsm=:p2, Pin=:p3, "
                      "LokalCentralaZarvo=:p4, Wylaczony=:p5, TelefonDomofonu=:p6, KodDomofonu=:p7, "
                      "KodDomofonuWlaczony=:p8, PowiadamianieWlaczone=:p9, PinWlaczony=:p10 "
                      "WHERE IdLokalu=:p11");
    polecenie.param("p0") = lokal.IdAdresu;
    polecenie.param("p1") = lokal.Lokal.str();
    polecenie.param("p2") = lokal.IdCentralaZarvoGsm;
    // Converted to int explicitly, so a PIN of 65535 is bound as 65535.
    polecenie.param("p3") = int{lokal.Pin};
    polecenie.param("p4") = lokal.LokalCentralaZarvo;
    polecenie.param("p5") = lokal.Wylaczony;
    polecenie.param("p6") = lokal.TelefonDomofonu.str();
    // The door code is bound as its decimal text, for example 1234 as "1234".
    polecenie.param("p7") = std::to_string(lokal.KodDomofonu);
    polecenie.param("p8") = lokal.KodDomofonuWlaczony;
    polecenie.param("p9") = lokal.PowiadamianieWlaczone;
    polecenie.param("p10") = lokal.PinWlaczony;
    polecenie.param("p11") = lokal.Id();
    std::int64_t wiersze = 0;
    try {
        wiersze = polecenie.execute();
    } catch (const platform::db::DbError& blad) {
        // Kind 0 is "other", not "no error": the row was not written.
        return blad.kind() != platform::db::DbError::Other ? blad.kind() : ZapisBladNieznany;
    }
    // The row may have been deleted meanwhile; the caller must not believe
    // the flat was saved.
    return wiersze > 0 ? 0 : ZapisBrakWiersza;
}
