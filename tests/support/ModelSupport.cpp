/*
 * Sets up the global containers for one test and tears them down after, and counts element
 * pointers by passing a Linki visitor that only counts to each element's DlaLinkow.
 */
#include "tests/support/ModelSupport.h"

#include "core/Mozg.h"
#include "core/Objects_globals.h"

GlobalModel::GlobalModel() { ObiektyUtworz(); }

GlobalModel::~GlobalModel() {
    // The Mozg is stopped first, and only when it is running, so nothing is left running when the
    // containers are removed.
    if (MozgIsRunning())
        MozgStop();
    ObiektyUsun();
}

namespace {

// Counts the pointers to one element, or all of them, and cuts none.
class LinkCounter final : public Linki {
public:
    explicit LinkCounter(const Object* target) : target_(target) {}
    // Counts only non-null pointers: with a null target every one counts, else only those equal to
    // it; the pointer is never changed.
    void Link(Object*& element) override {
        if (element && (!target_ || element == target_))
            ++count;
    }
    int count = 0;

private:
    const Object* target_;
};

} // namespace

int LinksTo(const Object& element) {
    LinkCounter counter(&element);
    // The container numbers run inclusively, and a number with no container is skipped.
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr)
        if (Objects* kontener = KontenerGlobalny(static_cast<NumerKontenera>(nr)))
            for (int i = 0; i < kontener->Rozmiar(); ++i)
                kontener->Element(i)->DlaLinkow(counter);
    return counter.count;
}

int LinksFrom(Object& element) {
    LinkCounter counter(nullptr);
    element.DlaLinkow(counter);
    return counter.count;
}

std::vector<int> Ids(const Objects& kontener) {
    std::vector<int> ids;
    for (int i = 0; i < kontener.Rozmiar(); ++i)
        ids.push_back(kontener.Element(i)->Id());
    return ids;
}
