#include "database/WarstwyWizualizacji.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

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

// The tables read as one snapshot: a save from another desk landing
// between two statements would pair its footprints, buttons and event kinds
// with the old layers. In a caller's transaction the reads share its one.
class Migawka {
public:
    explicit Migawka(db::Connection& connection) : connection_(connection), wlasna_(!connection.inTransaction()) {
        if (wlasna_) connection_.execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    ~Migawka() {
        if (!wlasna_) return;
        try {
            connection_.execute("ROLLBACK");
        } catch (...) {
            // The session is gone, and the transaction with it.
        }
    }
    Migawka(const Migawka&) = delete;
    Migawka& operator=(const Migawka&) = delete;
    void zakoncz() {
        if (!wlasna_) return;
        wlasna_ = false;
        connection_.execute("COMMIT");
    }

private:
    db::Connection& connection_;
    bool wlasna_;
};

std::mutex przerwaZamek;
std::function<void()> przerwa_;

std::function<void()> przerwaOdczytu() {
    const std::lock_guard lock(przerwaZamek);
    return przerwa_;
}

} // namespace

void UstawPrzerweOdczytuWarstw(std::function<void()> przerwa) {
    const std::lock_guard lock(przerwaZamek);
    przerwa_ = std::move(przerwa);
}

std::vector<WarstwaWizualizacji> WczytajWarstwy(db::Connection& connection, std::vector<int>* wszystkieWarstwy) {
    Migawka migawka(connection);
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
    if (const auto przerwa = przerwaOdczytu()) przerwa();
    if (wszystkieWarstwy) {
        wszystkieWarstwy->clear();
        db::RowStream s(connection);
        s.open("SELECT IdPrzycisku FROM przyciski WHERE WszystkieWarstwy=1 ORDER BY IdPrzycisku");
        while (s.next())
            if (!s.isNull(0)) wszystkieWarstwy->push_back(static_cast<int>(s.field(0).asInt64()));
    }
    if (wiersze.empty()) {
        migawka.zakoncz();
        return {};
    }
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
    migawka.zakoncz();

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

void zapiszWiersze(db::Query& insert, const std::vector<WarstwaWizualizacji>& warstwy, int rodzic, int& nastepny,
                   std::vector<Zapisana>& zapisane) {
    for (const auto& w : warstwy) {
        const int id = nastepny++;
        insert.param("IdObiekt") = id;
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
        insert.execSql();
        zapisane.push_back({&w, id});
        zapiszWiersze(insert, w.Dzieci, id, nastepny, zapisane);
    }
}

std::string listaId(const std::unordered_set<int>& ids) {
    std::string lista;
    for (const int id : ids) lista += (lista.empty() ? "" : ",") + std::to_string(id);
    return lista;
}

// The stored layers a read reaches: from the roots (parent 0) down, each
// once. Also the highest id or parent id of the rows it does not reach.
std::unordered_set<int> osiagalne(db::Connection& connection, int& najwyzszyPoza) {
    std::vector<std::pair<int, int>> wiersze;
    std::unordered_map<int, std::vector<int>> dzieci;
    {
        db::RowStream s(connection);
        s.open("SELECT IdObiekt, IdObiektRodzic FROM obiekty");
        while (s.next()) {
            const int id = liczba(s, 0);
            wiersze.push_back({id, s.isNull(1) ? 0 : liczba(s, 1)});
            if (!s.isNull(1)) dzieci[liczba(s, 1)].push_back(id);
        }
    }
    std::unordered_set<int> wynik;
    std::vector<int> stos{0};
    while (!stos.empty()) {
        const auto found = dzieci.find(stos.back());
        stos.pop_back();
        if (found == dzieci.end()) continue;
        for (const int id : found->second)
            if (wynik.insert(id).second) stos.push_back(id);
        dzieci.erase(found);
    }
    najwyzszyPoza = 0;
    for (const auto& [id, rodzic] : wiersze)
        if (!wynik.count(id)) najwyzszyPoza = std::max({najwyzszyPoza, id, rodzic});
    return wynik;
}

int najwyzszyId(db::Connection& connection, const char* tabela) {
    db::Query q(connection);
    q.setSql(std::string("SELECT max(IdObiekt) FROM ") + tabela);
    q.open();
    return q.field(0).isNull() ? 0 : static_cast<int>(q.field(0).asInt64());
}

// The table's serial goes on from its highest row, as a fresh table's would;
// unlike setval, a RESTART is undone with the transaction.
void ponumerujOdNowa(db::Connection& connection, const char* tabela, const char* kolumna) {
    // The function takes the column's name as the catalogue spells it.
    std::string nazwa = kolumna;
    std::transform(nazwa.begin(), nazwa.end(), nazwa.begin(), [](unsigned char c) { return std::tolower(c); });
    db::Query q(connection);
    q.setSql(std::string("SELECT pg_get_serial_sequence('") + tabela + "', '" + nazwa + "'), coalesce(max(" +
             kolumna + "), 0) + 1 FROM " + tabela);
    q.open();
    const std::string sekwencja(q.field(0).asString());
    const std::string od = std::to_string(q.field(1).asInt64());
    q.close();
    connection.execute("ALTER SEQUENCE " + sekwencja + " RESTART WITH " + od);
}

} // namespace

void ZapiszWarstwy(db::Connection& connection, const std::vector<WarstwaWizualizacji>& warstwy) {
    db::Transaction transaction(connection);
    // One desk saves at a time; readers go on reading their snapshot.
    connection.execute("LOCK TABLE obiekty, obiekty_vertices, obiekty_indices, obiekty_przyciski, "
                       "obiekty_rodzaje_zdarzen IN EXCLUSIVE MODE");

    // Only what a read reaches is replaced: layers no root leads to (a NULL,
    // unknown or circular parent) were never shown, so they stay as stored.
    int najwyzszy = 0;
    const std::unordered_set<int> czytane = osiagalne(connection, najwyzszy);

    // A footprint past the 16-bit limits is not read, so the layer comes
    // back without one: its stored rows stay, unless a footprint was drawn
    // in their place. A copy of the layer does not take them.
    std::unordered_set<int> bezObrysu;
    {
        std::unordered_set<int> widziane;
        std::function<void(const std::vector<WarstwaWizualizacji>&)> zbierz = [&](const auto& lista) {
            for (const auto& w : lista) {
                if (w.IdObiekt > 0 && czytane.count(w.IdObiekt) && widziane.insert(w.IdObiekt).second &&
                    w.Rodzaj == 0 && w.Indeksy.empty())
                    bezObrysu.insert(w.IdObiekt);
                zbierz(w.Dzieci);
            }
        };
        zbierz(warstwy);
    }
    std::unordered_set<int> zachowane;
    if (!bezObrysu.empty()) {
        const std::string lista = listaId(bezObrysu);
        db::RowStream s(connection);
        s.open("SELECT IdObiekt FROM obiekty_vertices WHERE IdObiekt IN (" + lista + ") GROUP BY IdObiekt HAVING "
               "count(*) > " + std::to_string(MaksWierzcholkowWarstwy) + " UNION SELECT IdObiekt FROM obiekty_indices "
               "WHERE IdObiekt IN (" + lista + ") GROUP BY IdObiekt HAVING count(*) > " +
               std::to_string(MaksIndeksowWarstwy));
        while (s.next()) zachowane.insert(liczba(s, 0));
    }

    if (!czytane.empty()) {
        const std::string lista = listaId(czytane);
        std::unordered_set<int> doUsuniecia = czytane;
        for (const int id : zachowane) doUsuniecia.erase(id);
        const std::string bezZachowanych = listaId(doUsuniecia);
        for (const char* tabela : {"obiekty_vertices", "obiekty_indices"})
            if (!bezZachowanych.empty())
                connection.execute(std::string("DELETE FROM ") + tabela + " WHERE IdObiekt IN (" + bezZachowanych +
                                   ")");
        for (const char* tabela : {"obiekty_przyciski", "obiekty_rodzaje_zdarzen", "obiekty"})
            connection.execute(std::string("DELETE FROM ") + tabela + " WHERE IdObiekt IN (" + lista + ")");
    }

    // The new ids lie above every id the rows left in place use, so none of
    // them takes a stranger's rows or parent; with nothing left they start
    // at 1.
    for (const int id : zachowane) najwyzszy = std::max(najwyzszy, id);
    for (const char* tabela : {"obiekty_vertices", "obiekty_indices", "obiekty_przyciski", "obiekty_rodzaje_zdarzen"})
        najwyzszy = std::max(najwyzszy, najwyzszyId(connection, tabela));
    for (const auto& [tabela, kolumna] :
         {std::pair{"obiekty_vertices", "IdObiektVertices"}, std::pair{"obiekty_indices", "IdObiektIndices"},
          std::pair{"obiekty_przyciski", "IdObiektPrzycisk"},
          std::pair{"obiekty_rodzaje_zdarzen", "IdObiektRodzajZdarzenia"}})
        ponumerujOdNowa(connection, tabela, kolumna);

    // The layers one by one (a few hundred); the many rows under them in one
    // COPY a table.
    std::vector<Zapisana> zapisane;
    int nastepny = najwyzszy + 1;
    db::Query insert(connection);
    insert.setSql("INSERT INTO obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, "
                  "KolorPodloga, X, Y, Z, Wysokosc, Poziom, Widok, NazwaPolozenie) VALUES (:IdObiekt, "
                  ":IdObiektRodzic, :Rodzaj, :Nazwa, :KolorDach, :KolorSciany, :KolorPodloga, :X, :Y, :Z, "
                  ":Wysokosc, :Poziom, :Widok, :NazwaPolozenie)");
    zapiszWiersze(insert, warstwy, 0, nastepny, zapisane);
    ponumerujOdNowa(connection, "obiekty", "IdObiekt");

    // A kept footprint follows its layer to the new id.
    {
        std::unordered_set<int> przeniesione;
        for (const auto& z : zapisane)
            if (zachowane.count(z.warstwa->IdObiekt) && przeniesione.insert(z.warstwa->IdObiekt).second)
                for (const char* tabela : {"obiekty_vertices", "obiekty_indices"})
                    connection.execute(std::string("UPDATE ") + tabela + " SET IdObiekt = " + std::to_string(z.id) +
                                       " WHERE IdObiekt = " + std::to_string(z.warstwa->IdObiekt));
    }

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
