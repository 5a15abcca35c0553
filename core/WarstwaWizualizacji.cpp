#include "core/WarstwaWizualizacji.h"

#include "core/Tekst.h"

std::string ObetnijNazweWarstwy(std::string_view nazwa) {
    std::size_t bajtow = 0;
    for (std::size_t znakow = 0; znakow < MaksZnakowNazwyWarstwy && bajtow < nazwa.size(); ++znakow) {
        const std::size_t dlugosc = DlugoscZnakuUtf8(nazwa.substr(bajtow));
        bajtow += dlugosc == 0 ? 1 : dlugosc;
    }
    return std::string(nazwa.substr(0, bajtow));
}

bool ZmiesciSieWWarstwie(std::size_t maWierzcholkow, std::size_t maIndeksow, std::size_t dochodziWierzcholkow,
                         std::size_t dochodziIndeksow) {
    // Written as differences, so no sum of counts can wrap.
    return maWierzcholkow <= MaksWierzcholkowWarstwy &&
           dochodziWierzcholkow <= MaksWierzcholkowWarstwy - maWierzcholkow && maIndeksow <= MaksIndeksowWarstwy &&
           dochodziIndeksow <= MaksIndeksowWarstwy - maIndeksow;
}
