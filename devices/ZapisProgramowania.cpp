/*
 * Moves controller programming data between the global model, a controller's memory image and the
 * database. UstawLokale fills the image from the model's flats. The Zapisz functions write the
 * image back: each runs its own transaction and copies the values into the model records only
 * after the commit. UslugiProgramowania packs these into ProgramowanieCentral::Uslugi callbacks,
 * which hold the connection by reference, so the connection must outlive the services. It turns
 * DbErrors into memo lines and reports instead of exceptions.
 */
#include "devices/ZapisProgramowania.h"

#include <array>
#include <vector>

#include "core/DataCzas.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/PamiecCentrali.h"
#include "devices/SlotyCentrali.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

namespace db = platform::db;

namespace {

// Calls f for every flat of the controller with an entry in its memory.
template <typename F>
void LokaleCentrali(const Object_Zarvo_Centrala& centrala, F&& f) {
    // A null Lokale gives no calls. Only flats of this controller whose Pin lies in
    // 1..liczbaLokali (the image's flat entries) are passed on; any others are skipped.
    for (int i = 0; Lokale && i < Lokale->Rozmiar(); ++i) {
        auto* l = static_cast<Object_Lokal*>(Lokale->Element(i));
        if (l->IdCentralaZarvoGsm == centrala.Id() && l->Pin >= 1 && l->Pin <= pamiec::liczbaLokali)
            f(*l);
    }
}

} // namespace

void UstawLokale(const Object_Zarvo_Centrala& c, MapaPamieciCentraliInterface& mapa) {
    mapa.UstawNumerCentralki(static_cast<std::uint16_t>(c.Adres));
    mapa.UstawAdresPC(c.AdresCentraliPC);
    LokaleCentrali(c, [&](const Object_Lokal& l) {
        mapa.UstawNumerLokalu(l.Pin, static_cast<std::uint16_t>(l.LokalCentralaZarvo));
        mapa.UstawKodLokalu(l.Pin, static_cast<std::uint16_t>(l.KodDomofonu));
        mapa.UstawFlagaPin(l.Pin, l.PinWlaczony);
        mapa.UstawFlagaKod(l.Pin, l.KodDomofonuWlaczony);
        mapa.UstawFlagaPowiadamiania(l.Pin, l.PowiadamianieWlaczone);
    });
}

void ZapiszKonfiguracje(db::Connection& polaczenie, Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface& mapa) {
    // The buffer has the model's full configuration length, zero-filled beyond what
    // PobierzNaglowek writes. The column gets only the first RozmiarNaglowka() bytes, so that size
    // must not exceed DlugoscKonfiguracji.
    std::vector<std::uint8_t> naglowek(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0);
    mapa.PobierzNaglowek(naglowek.data(), naglowek.size());
    const DataCzas teraz = TerazLokalnie();
    const int adres = mapa.NumerCentralki();
    // A layout without the desk address writes the controller's current value back unchanged.
    const std::uint16_t adresPC = mapa.MaAdresPC() ? mapa.AdresPC() : c.AdresCentraliPC;
    const db::Bytes zapisany(naglowek.begin(), naglowek.begin() + std::ptrdiff_t(mapa.RozmiarNaglowka()));
    // The model fields are assigned after commit(), so a throw from execute or commit leaves c as
    // it was.
    db::Transaction transakcja(polaczenie);
    db::Command polecenie(polaczenie);
    polecenie.setText("UPDATE centrala_zarvo_gsm SET Adres=:Adres, AdresCentraliPC=:AdresCentraliPC, "
                      "Konfiguracja=:Konfiguracja, KonfiguracjaNowa=:KonfiguracjaNowa, "
                      "DataCzasKonfiguracja=:DataCzasKonfiguracja WHERE IdCentralaZarvoGsm=:IdCentralaZarvoGsm");
    polecenie.param("Adres") = adres;
    polecenie.param("AdresCentraliPC") = adresPC;
    polecenie.param("Konfiguracja") = zapisany;
    polecenie.param("KonfiguracjaNowa") = zapisany;
    polecenie.param("DataCzasKonfiguracja") = DataCzasDoBazy(teraz);
    polecenie.param("IdCentralaZarvoGsm") = c.Id();
    polecenie.execute();
    transakcja.commit();
    c.Konfiguracja = naglowek;
    c.KonfiguracjaNowa = std::move(naglowek);
    c.DataCzasKonfiguracja = teraz;
    c.Adres = adres;
    c.AdresCentraliPC = adresPC;
}

void ZapiszLokale(db::Connection& polaczenie, const Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface& mapa,
                  const std::function<void(const Object_Lokal&, const db::DbError&)>& bladLokalu) {
    struct Wiersz {
        int id;
        int numer, kod;
        bool pin, kodWlaczony, powiadamianie;
    };
    std::vector<Wiersz> wiersze;
    // Every value is taken from the image before any write. The notification flag falls back to
    // the flat's own when the layout lacks it.
    LokaleCentrali(c, [&](Object_Lokal& l) {
        const int p = l.Pin;
        wiersze.push_back({l.Id(), mapa.NumerLokalu(p), mapa.KodLokalu(p), mapa.FlagaPin(p), mapa.FlagaKod(p),
                           mapa.MaFlagePowiadamiania() ? mapa.FlagaPowiadamiania(p) : l.PowiadamianieWlaczone});
    });
    if (wiersze.empty())
        return;
    // By id: a report of a refused flat may run the event loop, and a load
    // meanwhile replaces the records.
    auto lokal = [](const Wiersz& w) { return Lokale ? static_cast<Object_Lokal*>(Lokale->Znajdz(w.id)) : nullptr; };
    auto ustaw = [&](const Wiersz& w) {
        if (Object_Lokal* l = lokal(w)) {
            l->LokalCentralaZarvo = w.numer;
            l->KodDomofonu = w.kod;
            l->PinWlaczony = w.pin;
            l->KodDomofonuWlaczony = w.kodWlaczony;
            l->PowiadamianieWlaczone = w.powiadamianie;
        }
    };

    // Flats in one statement, their fields as arrays: one round trip per
    // flat would hold the caller (the main thread, between ticks) for the
    // network's latency hundreds of times over.
    auto zapisz = [&polaczenie](const Wiersz* od, const Wiersz* koniec) {
        // Each column becomes a PostgreSQL array literal in the flats' order. For example, flats
        // 12 and 15 with PIN on and off give Ids "{12,15}" and Piny "{t,f}".
        std::string ids = "{", numery = "{", kody = "{", piny = "{", kodyWlaczone = "{", powiadamiania = "{";
        for (const Wiersz* w = od; w != koniec; ++w) {
            const char* przecinek = w != od ? "," : "";
            ids += przecinek + std::to_string(w->id);
            numery += przecinek + std::to_string(w->numer);
            kody += przecinek + std::to_string(w->kod);
            piny += przecinek + std::string(w->pin ? "t" : "f");
            kodyWlaczone += przecinek + std::string(w->kodWlaczony ? "t" : "f");
            powiadamiania += przecinek + std::string(w->powiadamianie ? "t" : "f");
        }
        db::Transaction transakcja(polaczenie);
        db::Command polecenie(polaczenie);
        // unnest zips the arrays element by element into rows of v, and each row updates the flat
        // with that id. An id with no flat row updates nothing and raises no error.
        polecenie.setText("UPDATE lokale SET LokalCentralaZarvo=v.n, KodDomofonu=v.k, PinWlaczony=v.p, "
                          "KodDomofonuWlaczony=v.kw, PowiadamianieWlaczone=v.pw "
                          "FROM unnest(CAST(:Ids AS integer[]), CAST(:Numery AS integer[]), CAST(:Kody AS integer[]), "
                          "CAST(:Piny AS boolean[]), CAST(:KodyWlaczone AS boolean[]), "
                          "CAST(:Powiadamiania AS boolean[])) AS v(i, n, k, p, kw, pw) WHERE IdLokalu=v.i");
        polecenie.param("Ids") = ids + "}";
        polecenie.param("Numery") = numery + "}";
        polecenie.param("Kody") = kody + "}";
        polecenie.param("Piny") = piny + "}";
        polecenie.param("KodyWlaczone") = kodyWlaczone + "}";
        polecenie.param("Powiadamiania") = powiadamiania + "}";
        polecenie.execute();
        transakcja.commit();
    };
    try {
        // One statement for all flats; the model records change only once it has committed.
        zapisz(wiersze.data(), wiersze.data() + wiersze.size());
        for (const Wiersz& w : wiersze)
            ustaw(w);
        return;
    } catch (const db::DbError&) {
        // Some flat was refused: flat by flat, so that the refused one is
        // reported and the others are still written.
    }
    for (const Wiersz& w : wiersze) {
        try {
            zapisz(&w, &w + 1);
        } catch (const db::DbError& e) {
            // A refused flat is reported only when its record still exists and a callback was
            // given.
            if (const Object_Lokal* l = lokal(w); l && bladLokalu)
                bladLokalu(*l, e);
            // With the server gone the flats after it would each fail
            // alike, after an attempt of their own to reach it.
            if (e.hasKind(db::DbError::ServerGone))
                return;
            // Skipping ustaw leaves the refused flat's record with its old values.
            continue;
        }
        ustaw(w);
    }
}

void ZapiszKamery(db::Connection& polaczenie, Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface& mapa) {
    // Image cameras 0..9 map to columns 1..10. Each parameter is bound to both sets: for i = 0 the
    // text reads "KameraSieciowa1=:K1, KameraSieciowaNowa1=:K1".
    std::array<std::uint16_t, 10> kamery{};
    std::string zestaw;
    for (int i = 0; i < 10; ++i) {
        kamery[std::size_t(i)] = mapa.Kamera(i);
        const std::string n = std::to_string(i + 1);
        zestaw += (i ? ", " : "") + ("KameraSieciowa" + n + "=:K" + n + ", KameraSieciowaNowa" + n + "=:K" + n);
    }
    db::Transaction transakcja(polaczenie);
    db::Command polecenie(polaczenie);
    polecenie.setText("UPDATE centrala_zarvo_gsm SET " + zestaw + " WHERE IdCentralaZarvoGsm=:IdCentralaZarvoGsm");
    for (int i = 0; i < 10; ++i)
        polecenie.param("K" + std::to_string(i + 1)) = kamery[std::size_t(i)];
    polecenie.param("IdCentralaZarvoGsm") = c.Id();
    polecenie.execute();
    transakcja.commit();
    // Both model sets are updated only after the commit.
    c.KameraSieciowa = kamery;
    c.KameraSieciowaNowa = kamery;
}

ProgramowanieCentral::Uslugi UslugiProgramowania(
    db::Connection& polaczenie, std::function<void(const std::string&)> log,
    std::function<void(const Object_Lokal&, const db::DbError&)> bladLokalu,
    std::function<void(const std::string&)> bladSlotow) {
    ProgramowanieCentral::Uslugi u;
    u.Log = log;
    // A slot read failure is logged and returns false, so the run does not go on with slots it
    // could not load.
    u.WczytajSloty = [log, &polaczenie](const Object_Zarvo_Centrala& c, std::vector<BRELOK>& s) {
        try {
            WczytajSloty(polaczenie, c, s);
            return true;
        } catch (const db::DbError& e) {
            if (log)
                log(TekstBledu("Nie udało się odczytać transponderów centrali " + c.Nazwa.str(), e));
            return false;
        }
    };
    u.PrzydzielBreloki = [](const Object_Zarvo_Centrala& c, std::vector<BRELOK>& s) {
        // The time is taken anew on every call, so each controller is judged at its own moment of
        // the run.
        return FobSlotAssignment(c, s, TerazLokalnie());
    };
    u.UstawLokale = [](const Object_Zarvo_Centrala& c, MapaPamieciCentraliInterface& m) { ::UstawLokale(c, m); };
    u.StatystykaBrelokow = [](const MapaPamieciCentraliInterface& m) { return StatystykaBrelokow(m); };
    // A failure is logged as its lead and one line per error, and shown
    // where pokaz is given.
    auto zapis = [log, &polaczenie](const char* naglowek, auto funkcja,
                                    std::function<void(const std::string&)> pokaz = {}) {
        return [=, &polaczenie](Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface& m) {
            try {
                funkcja(polaczenie, c, m);
            } catch (const db::DbError& e) {
                const std::string tekst = TekstBledu(naglowek + c.Nazwa.str(), e);
                if (log)
                    log(tekst);
                if (pokaz)
                    pokaz(tekst);
            }
        };
    };
    u.ZapiszKonfiguracje = zapis("Nie udało się zapisać konfiguracji centrali ",
                                 [](auto& p, auto& c, auto& m) { ZapiszKonfiguracje(p, c, m); });
    u.ZapiszKamery = zapis("Nie udało się zapisać kamer sieciowych centrali ",
                           [](auto& p, auto& c, auto& m) { ZapiszKamery(p, c, m); });
    u.ZapiszSloty = zapis("Nie udało się zapisać transponderów centrali ",
                          [](auto& p, auto& c, auto& m) { ZapiszSloty(p, c.NumerSeryjny, m); }, bladSlotow);
    // Not wrapped by zapis: ZapiszLokale catches its own DbErrors and reports each refused flat
    // through bladLokalu instead of the memo.
    u.ZapiszLokale = [&polaczenie, bladLokalu](Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface& m) {
        ZapiszLokale(polaczenie, c, m, bladLokalu);
    };
    return u;
}
