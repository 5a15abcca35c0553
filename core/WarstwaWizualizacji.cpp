/*
 * Cuts layer names to the stored 40 characters, and checks that a building layer's vertex and
 * index counts stay within the 16-bit limits after an addition.
 */
#include "core/WarstwaWizualizacji.h"

#include "core/TekstStaly.h"

std::string ObetnijNazweWarstwy(std::string_view nazwa) {
    return TekstStaly<MaksZnakowNazwyWarstwy>(nazwa).str();
}

bool ZmiesciSieWWarstwie(std::size_t maWierzcholkow, std::size_t maIndeksow, std::size_t dochodziWierzcholkow,
                         std::size_t dochodziIndeksow) {
    // Written as differences, so no sum of counts can wrap.
    return maWierzcholkow <= MaksWierzcholkowWarstwy &&
           dochodziWierzcholkow <= MaksWierzcholkowWarstwy - maWierzcholkow && maIndeksow <= MaksIndeksowWarstwy &&
           dochodziIndeksow <= MaksIndeksowWarstwy - maIndeksow;
}
