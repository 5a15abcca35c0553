#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

// Where the elements live. The tick walks tens of thousands of inputs,
// outputs and readers every 10 ms; made one by one by the general heap they
// land wherever a hole is, between other kinds and the remains of earlier
// loads, and each step waits on memory for each of them. A pool keeps the
// elements of one size in blocks of their own, side by side in the order
// they were made, so a step reads them as one stream.
//
// One pool per element size. A block is 64 KiB at an address it is aligned
// to, so a slot finds its block from its own address. A block hands out
// freed slots first, then fresh ones; a block left empty goes back to the
// heap, except the one being filled. Any thread may take and give back.
class PulaElementow {
public:
    // Under the address sanitizer every element keeps an allocation of its
    // own, so that a use after free and a leaked element are still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool Wlaczone = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool Wlaczone = false;
#else
    static constexpr bool Wlaczone = true;
#endif
#else
    static constexpr bool Wlaczone = true;
#endif
    static constexpr std::size_t RozmiarBloku = 64 * 1024;
    // Larger elements are few; they come from the general heap.
    static constexpr std::size_t NajwiekszySlot = 1024;

    explicit PulaElementow(std::size_t rozmiarSlotu);
    ~PulaElementow();
    PulaElementow(const PulaElementow&) = delete;
    PulaElementow& operator=(const PulaElementow&) = delete;

    void* Przydziel();
    // Only what this pool gave.
    void Zwolnij(void* slot);

    std::size_t RozmiarSlotu() const { return rozmiar_; }
    std::size_t Bloki() const;

    // The pool of the elements of this size; null above NajwiekszySlot.
    static PulaElementow* DlaRozmiaru(std::size_t rozmiar);

private:
    struct Blok;
    Blok* NowyBlok();
    void DoListyZMiejscem(Blok* blok);
    void ZListyZMiejscem(Blok* blok);

    const std::size_t rozmiar_;
    const std::uint32_t slotowWBloku_;
    mutable std::mutex blokada_;
    Blok* biezacy_ = nullptr;
    // Blocks other than the current one with a freed slot.
    Blok* zMiejscem_ = nullptr;
    std::size_t bloki_ = 0;
};
