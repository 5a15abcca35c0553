#include "core/PulaElementow.h"

#include "core/Object.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

struct PulaElementow::Blok {
    Blok* poprzedni = nullptr;
    Blok* nastepny = nullptr;
    void* wolne = nullptr;      // freed slots, each holding the next
    std::uint32_t zajete = 0;   // slots in use
    std::uint32_t wydane = 0;   // slots handed out fresh so far
    bool naLiscie = false;
};

namespace {

// A slot's size is a multiple of its element's alignment, and the slots
// start on a memory line, so every slot is aligned as its element needs
// (no element asks for more than a memory line). Rounding to the size of a
// pointer rather than of the largest alignment keeps the slots as dense as
// the elements.
constexpr std::size_t Wyrownanie = alignof(void*);
// The slots start on the memory line after the block's header.
constexpr std::size_t PoczatekSlotow = 64;

constexpr std::size_t ZaokraglijRozmiar(std::size_t rozmiar) {
    return (rozmiar + Wyrownanie - 1) / Wyrownanie * Wyrownanie;
}

} // namespace

PulaElementow::PulaElementow(std::size_t rozmiarSlotu)
    : rozmiar_(ZaokraglijRozmiar(rozmiarSlotu < sizeof(void*) ? sizeof(void*) : rozmiarSlotu)),
      slotowWBloku_(static_cast<std::uint32_t>((RozmiarBloku - PoczatekSlotow) / rozmiar_)) {
    static_assert(sizeof(Blok) <= PoczatekSlotow);
}

PulaElementow::~PulaElementow() {
    // Only an emptied pool gives its last block back; slots still in use
    // keep theirs.
    if (biezacy_ && biezacy_->zajete == 0)
        std::free(biezacy_);
}

std::size_t PulaElementow::Bloki() const {
    std::lock_guard lock(blokada_);
    return bloki_;
}

PulaElementow::Blok* PulaElementow::NowyBlok() {
    void* pamiec = std::aligned_alloc(RozmiarBloku, RozmiarBloku);
    if (!pamiec)
        throw std::bad_alloc();
    ++bloki_;
    return new (pamiec) Blok;
}

void PulaElementow::DoListyZMiejscem(Blok* blok) {
    blok->poprzedni = nullptr;
    blok->nastepny = zMiejscem_;
    if (zMiejscem_)
        zMiejscem_->poprzedni = blok;
    zMiejscem_ = blok;
    blok->naLiscie = true;
}

void PulaElementow::ZListyZMiejscem(Blok* blok) {
    if (blok->poprzedni)
        blok->poprzedni->nastepny = blok->nastepny;
    else
        zMiejscem_ = blok->nastepny;
    if (blok->nastepny)
        blok->nastepny->poprzedni = blok->poprzedni;
    blok->poprzedni = blok->nastepny = nullptr;
    blok->naLiscie = false;
}

void* PulaElementow::Przydziel() {
    std::lock_guard lock(blokada_);
    Blok* blok = biezacy_;
    if (!blok || (!blok->wolne && blok->wydane == slotowWBloku_)) {
        // The full block is on no list; a slot freed in it later puts it
        // on the list of blocks with room.
        if (zMiejscem_) {
            blok = zMiejscem_;
            ZListyZMiejscem(blok);
        } else {
            blok = NowyBlok();
        }
        biezacy_ = blok;
    }
    void* slot;
    if (blok->wolne) {
        slot = blok->wolne;
        blok->wolne = *static_cast<void**>(slot);
    } else {
        slot = reinterpret_cast<char*>(blok) + PoczatekSlotow + std::size_t{blok->wydane} * rozmiar_;
        ++blok->wydane;
    }
    ++blok->zajete;
    return slot;
}

void PulaElementow::Zwolnij(void* slot) {
    auto* blok = reinterpret_cast<Blok*>(reinterpret_cast<std::uintptr_t>(slot) & ~(RozmiarBloku - 1));
    std::lock_guard lock(blokada_);
    *static_cast<void**>(slot) = blok->wolne;
    blok->wolne = slot;
    --blok->zajete;
    if (blok == biezacy_)
        return;
    if (blok->zajete == 0) {
        if (blok->naLiscie)
            ZListyZMiejscem(blok);
        --bloki_;
        std::free(blok);
    } else if (!blok->naLiscie) {
        DoListyZMiejscem(blok);
    }
}

PulaElementow* PulaElementow::DlaRozmiaru(std::size_t rozmiar) {
    if (rozmiar > NajwiekszySlot)
        return nullptr;
    // Made on first use and never destroyed: elements of a model still
    // alive at exit give their slots back after every static is gone.
    static std::array<std::atomic<PulaElementow*>, NajwiekszySlot / Wyrownanie + 1> pule{};
    std::atomic<PulaElementow*>& miejsce = pule[ZaokraglijRozmiar(rozmiar) / Wyrownanie];
    PulaElementow* pula = miejsce.load(std::memory_order_acquire);
    if (pula)
        return pula;
    auto* nowa = new PulaElementow(rozmiar);
    if (miejsce.compare_exchange_strong(pula, nowa, std::memory_order_acq_rel))
        return nowa;
    delete nowa;
    return pula;
}

void* PrzydzielElement(std::size_t rozmiar) {
    if constexpr (PulaElementow::Wlaczone)
        if (PulaElementow* pula = PulaElementow::DlaRozmiaru(rozmiar))
            return pula->Przydziel();
    return ::operator new(rozmiar);
}

void ZwolnijElement(void* element, std::size_t rozmiar) noexcept {
    if constexpr (PulaElementow::Wlaczone)
        if (PulaElementow* pula = PulaElementow::DlaRozmiaru(rozmiar)) {
            pula->Zwolnij(element);
            return;
        }
#if defined(__cpp_sized_deallocation)
    // Sized, so that the sanitizer checks the size every element class's
    // delete hands back against the size it was made with.
    ::operator delete(element, rozmiar);
#else
    ::operator delete(element);
#endif
}
