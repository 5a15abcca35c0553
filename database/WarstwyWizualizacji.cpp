#include "database/WarstwyWizualizacji.h"

#include <cstdint>
#include <unordered_map>

#include "platform/db/CopyWriter.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "platform/db/Transaction.h"

namespace db = platform::db;

namespace {

int liczba(const db::RowStream& s, int i) { return s.isNull(i) ? 0 : static_cast<int>(s.field(i).asInt64()); }
double ulamek(const db::RowStream& s, int i) { return s.isNull(i) ? 0 : s.field(i).asDouble(); }

struct Wiersz {
    WarstwaWizualizacji warstwa;
    int rodzic = 0;
    bool maRodzica = false;
    std::size_t wierzcholkow = 0; // rows, also past the limit
    std::vector<std::int64_t> indeksy;
    std::size_t indeksow = 0;
};

// Rows of a child table, "IdObiekt" first, in layer and row order: f takes
// the layer's row (nullptr for a layer that is not in obiekty) and the row.
template <typename F>
void czytaj(db::Connection& connection, const char* select, std::unordered_map<int, Wiersz*>& poId, F f) {
    db::RowStream s(connection);
    s.open(select);
    int ostatni = 0;
    Wiersz* wiersz = nullptr;
    while (s.next()) {
        if (s.isNull(0)) continue;
        const int id = static_cast<int>(s.field(0).asInt64());
        if (!wiersz || id != ostatni) {
            const auto found = poId.find(id);
            wiersz = found == poId.end() ? nullptr : found->second;
            ostatni = id;
        }
        if (wiersz) f(*wiersz, s);
    }
}

// The triangles whose three indices all lie below the vertex count, the
// stored integer compared before any 16-bit cut; a trailing part of a
// triangle is no triangle.
void ustawObrys(Wiersz& w) {
    auto& warstwa = w.warstwa;
    const std::size_t n = w.wierzcholkow;
    if (n == 0 || n > MaksWierzcholkowWarstwy || w.indeksow == 0 || w.indeksow > MaksIndeksowWarstwy) {
        warstwa.Wierzcholki.clear();
        return;
    }
    for (std::size_t t = 0; t + 3 <= w.indeksy.size(); t += 3) {
        bool dobry = true;
        for (std::size_t k = t; k < t + 3; ++k)
            if (w.indeksy[k] < 0 || static_cast<std::uint64_t>(w.indeksy[k]) >= n) dobry = false;
        if (dobry)
            for (std::size_t k = t; k < t + 3; ++k) warstwa.Indeksy.push_back(static_cast<std::uint16_t>(w.indeksy[k]));
    }
    if (warstwa.Indeksy.empty()) warstwa.Wierzcholki.clear();
}

} // namespace

std::vector<WarstwaWizualizacji> WczytajWarstwy(db::Connection& connection) {
    std::vector<Wiersz> wiersze;
    {
        db::RowStream s(connection);
        s.open("SELECT IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, X, Y, Z, "
               "Wysokosc, Poziom, Widok, NazwaPolozenie FROM obiekty ORDER BY IdObiekt");
        while (s.next()) {
            Wiersz w;
            auto& l = w.warstwa;
            l.IdObiekt = liczba(s, 0);
            w.maRodzica = !s.isNull(1);
            w.rodzic = liczba(s, 1);
            l.Rodzaj = liczba(s, 2);
            l.Nazwa = std::string(s.text(3));
            l.KolorDach = liczba(s, 4);
            l.KolorSciany = liczba(s, 5);
            l.KolorPodloga = liczba(s, 6);
            l.X = ulamek(s, 7);
            l.Y = ulamek(s, 8);
            l.Z = ulamek(s, 9);
            l.Wysokosc = ulamek(s, 10);
            l.Poziom = ulamek(s, 11);
            l.Widok = liczba(s, 12);
            l.NazwaPolozenie = liczba(s, 13);
            wiersze.push_back(std::move(w));
        }
    }
    if (wiersze.empty()) return {};
    std::unordered_map<int, Wiersz*> poId;
    for (auto& w : wiersze) poId.emplace(w.warstwa.IdObiekt, &w);

    czytaj(connection,
           "SELECT IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ FROM obiekty_vertices "
           "ORDER BY IdObiekt, IdObiektVertices",
           poId, [](Wiersz& w, const db::RowStream& s) {
               // Past the limit the rows are only counted: the layer gets no
               // footprint, and memory stays bounded.
               if (++w.wierzcholkow > MaksWierzcholkowWarstwy) return;
               w.warstwa.Wierzcholki.push_back({static_cast<float>(ulamek(s, 1)), static_cast<float>(ulamek(s, 2)),
                                                static_cast<float>(ulamek(s, 3)), static_cast<float>(ulamek(s, 4)),
                                                static_cast<float>(ulamek(s, 5)), static_cast<float>(ulamek(s, 6))});
           });
    czytaj(connection, "SELECT IdObiekt, Index FROM obiekty_indices ORDER BY IdObiekt, IdObiektIndices", poId,
           [](Wiersz& w, const db::RowStream& s) {
               if (++w.indeksow > MaksIndeksowWarstwy) return;
               // NULL is no vertex: its triangle is dropped like any bad one.
               w.indeksy.push_back(s.isNull(1) ? -1 : s.field(1).asInt64());
           });
    czytaj(connection, "SELECT IdObiekt, IdPrzycisku FROM obiekty_przyciski ORDER BY IdObiekt, IdObiektPrzycisk",
           poId, [](Wiersz& w, const db::RowStream& s) { w.warstwa.IdPrzyciskow.push_back(liczba(s, 1)); });
    czytaj(connection,
           "SELECT IdObiekt, IdRodzajZdarzenia FROM obiekty_rodzaje_zdarzen "
           "ORDER BY IdObiekt, IdObiektRodzajZdarzenia",
           poId, [](Wiersz& w, const db::RowStream& s) { w.warstwa.IdRodzajowZdarzen.push_back(liczba(s, 1)); });

    // Children of every parent id, in IdObiekt order.
    std::unordered_map<int, std::vector<Wiersz*>> dzieci;
    for (auto& w : wiersze) {
        ustawObrys(w);
        if (w.maRodzica) dzieci[w.rodzic].push_back(&w);
    }
    // Depth first from the roots; a layer is taken once, so a stored cycle
    // cannot loop.
    std::vector<WarstwaWizualizacji> korzenie;
    struct Krok {
        int id;
        std::vector<WarstwaWizualizacji>* do_;
    };
    std::vector<Krok> stos{{0, &korzenie}};
    while (!stos.empty()) {
        const Krok krok = stos.back();
        stos.pop_back();
        const auto found = dzieci.find(krok.id);
        if (found == dzieci.end()) continue;
        auto lista = std::move(found->second);
        dzieci.erase(found);
        krok.do_->reserve(lista.size());
        for (Wiersz* w : lista) krok.do_->push_back(std::move(w->warstwa));
        for (std::size_t i = 0; i < lista.size(); ++i) {
            auto& warstwa = (*krok.do_)[i];
            stos.push_back({warstwa.IdObiekt, &warstwa.Dzieci});
        }
    }
    return korzenie;
}

namespace {

struct Zapisana {
    const WarstwaWizualizacji* warstwa;
    int id;
};

void zapiszWiersze(db::Query& insert, const std::vector<WarstwaWizualizacji>& warstwy, int rodzic,
                   std::vector<Zapisana>& zapisane) {
    for (const auto& w : warstwy) {
        insert.param("IdObiektRodzic") = rodzic;
        insert.param("Rodzaj") = w.Rodzaj;
        insert.param("Nazwa") = w.Nazwa;
        insert.param("KolorDach") = w.KolorDach;
        insert.param("KolorSciany") = w.KolorSciany;
        insert.param("KolorPodloga") = w.KolorPodloga;
        insert.param("X") = w.X;
        insert.param("Y") = w.Y;
        insert.param("Z") = w.Z;
        insert.param("Wysokosc") = w.Wysokosc;
        insert.param("Poziom") = w.Poziom;
        insert.param("Widok") = w.Widok;
        insert.param("NazwaPolozenie") = w.NazwaPolozenie;
        insert.open();
        const int id = static_cast<int>(insert.field(0).asInt64());
        insert.close();
        zapisane.push_back({&w, id});
        zapiszWiersze(insert, w.Dzieci, id, zapisane);
    }
}

} // namespace

void ZapiszWarstwy(db::Connection& connection, const std::vector<WarstwaWizualizacji>& warstwy) {
    db::Transaction transaction(connection);
    for (const char* tabela : {"obiekty", "obiekty_vertices", "obiekty_indices", "obiekty_przyciski",
                               "obiekty_rodzaje_zdarzen"})
        connection.execute(std::string("TRUNCATE TABLE ") + tabela + " RESTART IDENTITY CASCADE");

    // The layers one by one for their new ids (a few hundred); the many
    // rows under them in one COPY a table.
    std::vector<Zapisana> zapisane;
    db::Query insert(connection);
    insert.setSql("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, X, Y, "
                  "Z, Wysokosc, Poziom, Widok, NazwaPolozenie) VALUES (:IdObiektRodzic, :Rodzaj, :Nazwa, :KolorDach, "
                  ":KolorSciany, :KolorPodloga, :X, :Y, :Z, :Wysokosc, :Poziom, :Widok, :NazwaPolozenie) "
                  "RETURNING IdObiekt");
    zapiszWiersze(insert, warstwy, 0, zapisane);

    db::CopyWriter copy(connection);
    copy.open("obiekty_vertices", {"IdObiekt", "PosX", "PosY", "PosZ", "NormalX", "NormalY", "NormalZ"});
    for (const auto& z : zapisane)
        if (z.warstwa->Rodzaj == 0)
            for (const auto& v : z.warstwa->Wierzcholki)
                copy.field(z.id).field(v.PosX).field(v.PosY).field(v.PosZ).field(v.NormalX).field(v.NormalY)
                    .field(v.NormalZ).endRow();
    copy.finish();
    copy.open("obiekty_indices", {"IdObiekt", "Index"});
    for (const auto& z : zapisane)
        if (z.warstwa->Rodzaj == 0)
            for (const auto i : z.warstwa->Indeksy) copy.field(z.id).field(static_cast<int>(i)).endRow();
    copy.finish();
    copy.open("obiekty_przyciski", {"IdObiekt", "IdPrzycisku"});
    for (const auto& z : zapisane)
        for (const int id : z.warstwa->IdPrzyciskow) copy.field(z.id).field(id).endRow();
    copy.finish();
    copy.open("obiekty_rodzaje_zdarzen", {"IdObiekt", "IdRodzajZdarzenia"});
    for (const auto& z : zapisane)
        for (const int id : z.warstwa->IdRodzajowZdarzen) copy.field(z.id).field(id).endRow();
    copy.finish();
    transaction.commit();
}
