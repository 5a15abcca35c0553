#pragma once
#include <initializer_list>
#include <vector>

#include "platform/db/Table.h"

// Opens those of the tables that are closed, without reading rows unless
// asked (editors locate their rows in them), and closes exactly those again
// on the way out, a failure included: a caller that keeps a table open
// finds it open afterwards.
class OtwarteNaChwile {
public:
    enum Wiersze { BezWierszy, ZWierszami };

    explicit OtwarteNaChwile(std::initializer_list<platform::db::Table*> tabele, Wiersze wiersze = BezWierszy) {
        try {
            for (platform::db::Table* tabela : tabele)
                if (!tabela->active()) {
                    tabela->open(wiersze == ZWierszami);
                    otwarte_.push_back(tabela);
                }
        } catch (...) {
            Zamknij();
            throw;
        }
    }
    ~OtwarteNaChwile() { Zamknij(); }
    OtwarteNaChwile(const OtwarteNaChwile&) = delete;
    OtwarteNaChwile& operator=(const OtwarteNaChwile&) = delete;

private:
    void Zamknij() {
        for (platform::db::Table* tabela : otwarte_)
            tabela->close();
    }
    std::vector<platform::db::Table*> otwarte_;
};
