/*
 * Models a controller's 64 KB memory image and reads and writes its settings and slot tables at
 * fixed byte offsets. The base class owns the byte vector and bounds-checks every access through
 * helpers that treat offset 0 as "no place". Slot positions come from the region starts and widths
 * that each subclass hands to the base constructor. The Std and Ext subclasses supply the places
 * that differ between layouts (type byte, flat flags, volume pairs, allowed table) through virtual
 * hooks. UstawDomyslne fills the header, then the flats, then the spare code from one generator
 * seeded with the controller number, so the order of Next calls decides which code lands where.
 */
#include "devices/PamiecCentrali.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "database/Import.h"
#include "devices/KonfiguracjaPamieciCentrali.h"

namespace pamiec {

// Big-endian: the bytes {0x12, 0x34} give 0x1234. Both bytes are promoted to int before the shift,
// so the high byte keeps its bits.
std::uint16_t Czytaj16(const std::uint8_t* bajty) {
    return static_cast<std::uint16_t>((bajty[0] << 8) | bajty[1]);
}

// Mirror of Czytaj16: the high byte is written first.
void Zapisz16(std::uint8_t* bajty, std::uint16_t wartosc) {
    bajty[0] = static_cast<std::uint8_t>(wartosc >> 8);
    bajty[1] = static_cast<std::uint8_t>(wartosc);
}

// The first half is the high 16 bits. It is widened to 32 unsigned bits before the shift by 16, so
// 0xFFFF << 16 cannot overflow a signed int.
std::uint32_t Czytaj32(const std::uint8_t* bajty) {
    return (std::uint32_t{Czytaj16(bajty)} << 16) | Czytaj16(bajty + 2);
}

void Zapisz32(std::uint8_t* bajty, std::uint32_t wartosc) {
    Zapisz16(bajty, static_cast<std::uint16_t>(wartosc >> 16));
    Zapisz16(bajty + 2, static_cast<std::uint16_t>(wartosc));
}

} // namespace pamiec

// splitmix64 over the seed: any 16-bit seed gives a well-spread sequence, and
// the rule is ours, so it stays the same on every build and platform.
DefaultCodeGenerator::DefaultCodeGenerator(std::uint16_t seed) : state_(seed) {}

// Each call advances the state by the splitmix64 increment and mixes it. z % 9000 is 0..8999, so
// the code is 1000..9999: a remainder of 0 gives 1000 and 8999 gives 9999. The result depends only
// on the seed and on how many calls came before.
std::uint16_t DefaultCodeGenerator::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint16_t>(1000 + z % 9000);
}

// ---- MapaPamieciCentraliInterface ----

MapaPamieciCentraliInterface::MapaPamieciCentraliInterface(std::size_t rozmiarNaglowka, int pojemnosc,
                                                           const std::array<std::size_t, LiczbaRegionow>& poczatek,
                                                           std::size_t szerokoscId)
    : obraz_(pamiec::rozmiarObrazu, 0xFF),
      rozmiarNaglowka_(rozmiarNaglowka),
      pojemnosc_(pojemnosc),
      poczatek_(poczatek),
      szerokosc_{szerokoscId, 2, 1, 1, 2} {
    // Past the header the image stays 0xFF, so every slot identifier starts as the all-ones empty
    // value. The header is zeroed, so unset settings read 0.
    std::fill_n(obraz_.begin(), rozmiarNaglowka_, std::uint8_t{0});
}

// Unlike czytaj/zapisz, this accepts offset 0, which is the only way to reach byte 0. Any offset
// of 65536 or more gives nullptr.
std::uint8_t* MapaPamieciCentraliInterface::Wskaznik(std::size_t offset) {
    return offset < obraz_.size() ? obraz_.data() + offset : nullptr;
}

const std::uint8_t* MapaPamieciCentraliInterface::Wskaznik(std::size_t offset) const {
    return offset < obraz_.size() ? obraz_.data() + offset : nullptr;
}

// Offset 0 reads as brak, because the position helpers return 0 for an absent region or an
// argument out of range.
std::uint8_t MapaPamieciCentraliInterface::czytaj8(std::size_t offset, std::uint8_t brak) const {
    return offset != 0 && offset < obraz_.size() ? obraz_[offset] : brak;
}

void MapaPamieciCentraliInterface::zapisz8(std::size_t offset, std::uint8_t v) {
    if (offset != 0 && offset < obraz_.size())
        obraz_[offset] = v;
}

// offset + 2 <= size refuses a word starting at the last byte (65535) instead of reading one byte
// past the image.
std::uint16_t MapaPamieciCentraliInterface::czytaj16(std::size_t offset, std::uint16_t brak) const {
    return offset != 0 && offset + 2 <= obraz_.size() ? pamiec::Czytaj16(obraz_.data() + offset) : brak;
}

void MapaPamieciCentraliInterface::zapisz16(std::size_t offset, std::uint16_t v) {
    if (offset != 0 && offset + 2 <= obraz_.size())
        pamiec::Zapisz16(obraz_.data() + offset, v);
}

// Same rule for four bytes: the last accepted start is 65532.
std::uint32_t MapaPamieciCentraliInterface::czytaj32(std::size_t offset, std::uint32_t brak) const {
    return offset != 0 && offset + 4 <= obraz_.size() ? pamiec::Czytaj32(obraz_.data() + offset) : brak;
}

void MapaPamieciCentraliInterface::zapisz32(std::size_t offset, std::uint32_t v) {
    if (offset != 0 && offset + 4 <= obraz_.size())
        pamiec::Zapisz32(obraz_.data() + offset, v);
}

// Copies min(dlugosc, header size) bytes. A shorter input replaces only that prefix, and the rest
// of the header keeps its bytes.
void MapaPamieciCentraliInterface::WczytajNaglowek(const std::uint8_t* bajty, std::size_t dlugosc) {
    std::copy_n(bajty, std::min(dlugosc, rozmiarNaglowka_), obraz_.begin());
}

// A buffer longer than the header gets only the header's bytes; its tail is left untouched.
void MapaPamieciCentraliInterface::PobierzNaglowek(std::uint8_t* bajty, std::size_t dlugosc) const {
    std::copy_n(obraz_.begin(), std::min(dlugosc, rozmiarNaglowka_), bajty);
}

// Compares only the first min(dlugosc, header size) bytes, so a zero length compares as equal and
// returns false.
bool MapaPamieciCentraliInterface::NaglowekInny(const std::uint8_t* bajty, std::size_t dlugosc) const {
    return !std::equal(obraz_.begin(), obraz_.begin() + std::min(dlugosc, rozmiarNaglowka_), bajty);
}

// A layout without a camera region reads 0xFFFF for every camera, so it matches an array of all
// 0xFFFF.
bool MapaPamieciCentraliInterface::KameryInne(const std::array<std::uint16_t, pamiec::liczbaKamer>& kamery) const {
    for (int i = 0; i < pamiec::liczbaKamer; ++i)
        if (Kamera(i) != kamery[i])
            return true;
    return false;
}

// The image goes to a new file beside the chosen one, which takes the
// chosen name only once all of it was written: a save the disk refuses
// part-way leaves the earlier file as it was, and a named pipe under that
// name is replaced instead of waited on for a reader.
bool MapaPamieciCentraliInterface::ZapiszPlik(const std::filesystem::path& plik) const {
    namespace fs = std::filesystem;
    // Collects filesystem errors so that is_symlink and canonical report instead of throwing.
    std::error_code blad;
    // A link keeps naming the file it named: the copy goes beside that file.
    fs::path cel = plik;
    // If the link cannot be resolved, cel stays the link's own path, and the rename then replaces
    // the link itself.
    if (fs::is_symlink(plik, blad))
        if (const fs::path wskazany = fs::canonical(plik, blad); !blad)
            cel = wskazany;
    // The process id together with this counter keeps temporary names apart, both between
    // processes and between saves in one process.
    static std::atomic<unsigned> licznik{0};
    const std::string tymczasowy =
        cel.string() + ".zapis-" + std::to_string(::getpid()) + "-" + std::to_string(++licznik);
    // O_EXCL with O_NOFOLLOW makes open fail on any existing file or link at the temporary name
    // rather than write through it. The 0666 mode is still reduced by the umask.
    const int fd = ::open(tymczasowy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // An earlier file keeps its permissions.
    struct stat stary {};
    // stat follows links to the target. Only a regular file's permission bits are copied;
    // otherwise the new file keeps its umask-derived mode.
    if (::stat(cel.c_str(), &stary) == 0 && S_ISREG(stary.st_mode))
        ::fchmod(fd, stary.st_mode & 0777);
    bool caly = true;
    // Loops over short writes and retries after EINTR. A zero-byte write counts as failure so the
    // loop cannot spin.
    for (std::size_t zapisane = 0; caly && zapisane < obraz_.size();) {
        const ssize_t n = ::write(fd, obraz_.data() + zapisane, obraz_.size() - zapisane);
        if (n > 0)
            zapisane += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            caly = false;
    }
    // A write error can first show up at close, so a failed close also abandons the save.
    if (::close(fd) != 0)
        caly = false;
    // Only a complete, closed copy is renamed over cel. On any failure the temporary file is
    // removed and the old file stays as it was.
    if (caly && ::rename(tymczasowy.c_str(), cel.c_str()) == 0)
        return true;
    ::unlink(tymczasowy.c_str());
    return false;
}

// The operator picks the file: only a regular one is read. A named pipe's
// open would wait for a writer, and a device would pass its bytes for the
// image's.
bool MapaPamieciCentraliInterface::WczytajPlik(const std::filesystem::path& plik) {
    // If the file does not open, the function returns false before the image is touched.
    const PlikImportu in = OtworzPlikImportu(plik.string());
    if (!in)
        return false;
    // One byte more than the image, to tell a longer file from an exact one.
    std::vector<std::uint8_t> bufor(obraz_.size() + 1);
    // Asks for one byte more than the image. An exact file yields 65536 bytes, a longer one 65537
    // and a shorter one fewer, and the last two cases are refused.
    const std::size_t wczytane = std::fread(bufor.data(), 1, bufor.size(), in.get());
    if (std::ferror(in.get()) || wczytane != obraz_.size())
        return false;
    // The image changes only after every check has passed, so a refused file leaves it whole.
    std::copy_n(bufor.begin(), obraz_.size(), obraz_.begin());
    return true;
}

// There is no length check. A 100-byte file replaces bytes 0..99 and returns 100, and bytes past
// the file keep their values. An empty file returns 0 and changes nothing, and bytes beyond 65536
// are ignored.
std::optional<std::size_t> MapaPamieciCentraliInterface::WczytajPoczatekPliku(const std::filesystem::path& plik) {
    const PlikImportu in = OtworzPlikImportu(plik.string());
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bufor(obraz_.size());
    const std::size_t wczytane = std::fread(bufor.data(), 1, bufor.size(), in.get());
    // A read error returns before the copy, so the image is left untouched.
    if (std::ferror(in.get()))
        return std::nullopt;
    std::copy_n(bufor.begin(), wczytane, obraz_.begin());
    return wczytane;
}

void MapaPamieciCentraliInterface::UstawDomyslne(std::uint8_t kodTypu, std::uint16_t numer) {
    // 62 is 0x3E, which sets bits 1 to 5 of byte 1: the caretaker call through event logging are
    // on, while the reminder, the network limit and GSM calling are off.
    zapisz8(1, 62);
    for (int k = 1; k <= pamiec::liczbaKlawiatur; ++k) {
        UstawTypWywolaniaKlawiatury(k, 2);
        UstawCzasWywolaniaKlawiatury(k, 10);
        UstawCzasOczekiwaniaKlawiatury(k, 5);
        UstawCzasRozmowyKlawiatury(k, 30);
        UstawCzasOtwarciaRygla(k, 3);
        UstawTypKlawiatury(k, 2);
        // (0, k), big-endian, unlike the (value, 0) UstawSlowoKlawiatury
        // writes. Kept: headers already programmed hold these bytes, and
        // NaglowekInny compares new defaults against them byte for byte.
        zapisz16(42 + 2 * static_cast<std::size_t>(k), static_cast<std::uint16_t>(k));
        UstawGlosnoscKasetaUnifon(k, 3);
        UstawGlosnoscUnifonKaseta(k, 3);
        UstawGlosnoscSampli(k, 3);
        UstawCzasAutoentera(k, 2);
        UstawTypKomunikatu(k, 1);
    }
    // 0x7F has bit 7 clear and bits 0..6 set. In these inverted masks that makes keypads 1..7 all
    // read as off.
    zapisz8(58, 0x7F);
    zapisz8(59, 0x7F);
    zapisz8(60, 3);
    zapisz8(75, 3);
    zapisz16(97, 200);
    zapisz16(99, 300);
    // The controller number must be written here, before ustawDomyslneLokale, because that
    // function reads it back through NumerCentralki as the staircase for each button.
    zapisz16(101, numer);
    zapisz8(103, 10);
    zapisz8(104, 5);
    zapisz8(105, 30);
    // Ext reads this word as AdresPC. Flat codes start at 108 (106 + 2·1), so this word does not
    // overlap them.
    zapisz16(106, 0xFFFF);
    // The layout hook runs after the common header writes, so it has the last word on byte 0 and
    // on Ext's allowed table.
    ustawDomyslneUkladu(kodTypu);

    // The flats use the first 300 Next values, so the spare operator code is the 301st. Any change
    // to the number of calls before it changes that code.
    DefaultCodeGenerator generator(numer);
    ustawDomyslneLokale(generator);
    UstawZapasowyKodOperatora(generator.Next());
}

// Gives the same flat codes as UstawDomyslne for the same number, but leaves the spare operator
// code as it is.
void MapaPamieciCentraliInterface::UstawDomyslneLokale(std::uint16_t numer) {
    DefaultCodeGenerator generator(numer);
    ustawDomyslneLokale(generator);
}

void MapaPamieciCentraliInterface::ustawDomyslneLokale(DefaultCodeGenerator& generator) {
    for (int e = 1; e <= pamiec::liczbaLokali; ++e) {
        // Codes lie at 106 + 2e, which is 108..707 for e = 1..300, and numbers at 706 + 2e, which
        // is 708..1307. Each flat's number is simply e, and the spare code follows at 1308.
        zapisz16(pozycjaLokalu(106, e), generator.Next());
        zapisz16(pozycjaLokalu(706, e), static_cast<std::uint16_t>(e));
        // Flats 1..20 get their flags on. Ext clears the flags of the rest, while Std leaves them
        // as the word writes above left them.
        ustawDomyslneFlagi(e, e <= 20);
    }
    const std::uint16_t klatka = NumerCentralki();
    for (int k = 1; k <= pamiec::liczbaKlawiatur; ++k)
        for (int b = 0; b < pamiec::liczbaGuzikow; ++b) {
            // Keypads 1..3 map buttons 0..23 to flats 1..24 on this controller's staircase; the
            // other keypads get 0xFFFF.
            const bool uzywana = k <= 3;
            UstawLokalGuzika(k, b, uzywana ? static_cast<std::uint16_t>(b + 1) : 0xFFFF);
            UstawKlatkaGuzika(k, b, uzywana ? klatka : 0xFFFF);
        }
}

// Bits outside 0..7 read as false.
bool MapaPamieciCentraliInterface::BitKonfiguracji(int bit) const {
    return bit >= 0 && bit < 8 && (czytaj8(1, 0) >> bit) & 1;
}

void MapaPamieciCentraliInterface::UstawBitKonfiguracji(int bit, bool wartosc) {
    if (bit < 0 || bit >= 8)
        return;
    const auto maska = static_cast<std::uint8_t>(1u << bit);
    zapisz8(1, wartosc ? czytaj8(1, 0) | maska : czytaj8(1, 0) & ~maska);
}

// Each field is a 7-byte block at baza + k. With baza 1, keypads 1..7 use bytes 2..8, and the
// block with baza 8 starts at 9.
std::uint8_t MapaPamieciCentraliInterface::bajtKlawiatury(std::size_t baza, int k) const {
    return klawiaturaOk(k) ? czytaj8(baza + k, 0) : 0;
}

void MapaPamieciCentraliInterface::ustawBajtKlawiatury(std::size_t baza, int k, std::uint8_t v) {
    if (klawiaturaOk(k))
        zapisz8(baza + k, v);
}

// Reads only the first byte of the word at 42 + 2k, which spans 44..57 for k = 1..7.
std::uint8_t MapaPamieciCentraliInterface::SlowoKlawiatury(int k) const {
    return klawiaturaOk(k) ? czytaj8(42 + 2 * static_cast<std::size_t>(k), 0) : 0;
}

// Zeroing the second byte makes the controller's little-endian word equal v.
void MapaPamieciCentraliInterface::UstawSlowoKlawiatury(int k, std::uint8_t v) {
    if (!klawiaturaOk(k))
        return;
    const std::size_t pozycja = 42 + 2 * static_cast<std::size_t>(k);
    zapisz8(pozycja, v);
    zapisz8(pozycja + 1, 0);
}

// Both bit k-1 and bit 7 must be clear. For example, mask 0x00 has every keypad on, while 0x7F has
// keypad 1 off through bit 0.
bool MapaPamieciCentraliInterface::klawiaturaWMasce(std::size_t offset, int k) const {
    if (!klawiaturaOk(k))
        return false;
    const std::uint8_t maska = czytaj8(offset, 0xFF);
    return (maska & (1u << (k - 1))) == 0 && (maska & 0x80) == 0;
}

// Enabling clears bit k-1 and bit 7. For example, enabling keypad 2 in 0xFF gives 0xFF & ~0x82 =
// 0x7D.
void MapaPamieciCentraliInterface::ustawKlawiatureWMasce(std::size_t offset, int k, bool v) {
    if (!klawiaturaOk(k))
        return;
    const auto bity = static_cast<std::uint8_t>((1u << (k - 1)) | 0x80);
    const std::uint8_t maska = czytaj8(offset, 0xFF);
    zapisz8(offset, v ? maska & ~bity : maska | bity);
}

// The byte comes from the layout's pozycjaPary. A keypad out of range gives position 0, which
// reads 0 and writes nothing.
std::uint8_t MapaPamieciCentraliInterface::GlosnoscKasetaUnifon(int k) const { return czytaj8(pozycjaPary(k, false), 0); }
void MapaPamieciCentraliInterface::UstawGlosnoscKasetaUnifon(int k, std::uint8_t v) { zapisz8(pozycjaPary(k, false), v); }
std::uint8_t MapaPamieciCentraliInterface::GlosnoscUnifonKaseta(int k) const { return czytaj8(pozycjaPary(k, true), 0); }
void MapaPamieciCentraliInterface::UstawGlosnoscUnifonKaseta(int k, std::uint8_t v) { zapisz8(pozycjaPary(k, true), v); }

// Each keypad takes 48 bytes, that is 24 two-byte buttons, and k starts at 1. Lokal buttons
// therefore run from 1310 (k 1, b 0) to 1644 (k 7, b 23), and staircases from 1646 to 1980.
std::size_t MapaPamieciCentraliInterface::pozycjaGuzika(std::size_t baza, int k, int b) {
    if (!klawiaturaOk(k) || b < 0 || b >= pamiec::liczbaGuzikow)
        return 0;
    return baza + 48 * static_cast<std::size_t>(k) + 2 * static_cast<std::size_t>(b);
}

// Returns 0 when the layout has no value region, as with Std above capacity 6000 or Ext types
// other than 4.
std::size_t MapaPamieciCentraliInterface::PozycjaKoduLokalu(int e) const {
    return regionJest(RegionWartosc) ? pozycjaLokalu(106, e) : 0;
}

std::size_t MapaPamieciCentraliInterface::PozycjaNumeruLokalu(int e) const {
    return regionJest(RegionWartosc) ? pozycjaLokalu(706, e) : 0;
}

// Cameras are limited to 10 entries; the other regions are limited by the capacity. For Std with
// capacity 1000, slot 5's identifier lies at 1982 + 5·2 = 1992. The last check refuses an entry
// that would run past 65536.
std::size_t MapaPamieciCentraliInterface::PozycjaWRegionie(Region region, int s) const {
    if (region < 0 || region >= LiczbaRegionow || !regionJest(region))
        return 0;
    const int granica = region == RegionKamery ? pamiec::liczbaKamer : pojemnosc_;
    if (s < 0 || s >= granica)
        return 0;
    const std::size_t pozycja = poczatek_[region] + static_cast<std::size_t>(s) * szerokosc_[region];
    return pozycja + szerokosc_[region] <= obraz_.size() ? pozycja : 0;
}

std::uint8_t* MapaPamieciCentraliInterface::WskaznikWRegionie(Region region, int s) {
    const std::size_t pozycja = PozycjaWRegionie(region, s);
    return pozycja != 0 ? obraz_.data() + pozycja : nullptr;
}

// Where the first-byte region is absent, as in Std, the position is 0 and nothing is written.
void MapaPamieciCentraliInterface::UstawPierwszyBajtId(int s, std::uint32_t id) {
    zapisz8(PozycjaBajtuSlotu(s), PierwszyBajtId(id));
}

// With a mask region, a slot out of range reads 255. Without one, the mask is derived from the
// identifier.
std::uint8_t MapaPamieciCentraliInterface::MaskaSlotu(int s) const {
    if (regionJest(RegionMaska))
        return czytaj8(PozycjaMaskiSlotu(s), 255);
    return IdSlotu(s) == pustyId() ? 255 : 126;
}

// ---- MapaPamieciCentraliStd ----

namespace {

// With c <= 6000: identifiers (2 bytes) at 1982, values (2 bytes) at 1982 + 2c, masks (1 byte) at
// 1982 + 4c, and cameras at 1982 + 5c. For c = 1000 these are 1982, 3982, 5982 and 6982. Above
// 6000 only identifiers remain, and a capacity of 0 or less leaves every region absent.
std::array<std::size_t, MapaPamieciCentraliInterface::LiczbaRegionow> regionyStd(int c) {
    constexpr std::size_t n = MapaPamieciCentraliStd::rozmiarNaglowka;
    const auto p = static_cast<std::size_t>(c);
    if (c <= 0)
        return {};
    if (c <= 6000)
        return {n, n + 2 * p, n + 4 * p, 0, n + 5 * p};
    return {n, 0, 0, 0, 0};
}

// Type 3 has only identifiers and first bytes. Type 4 has all five regions, with cameras directly
// after the 2332-byte header. Any other type has no regions.
std::array<std::size_t, MapaPamieciCentraliInterface::LiczbaRegionow> regionyExt(std::uint8_t typ) {
    if (typ == 3)
        return {0x1000, 0, 0, 0xD000, 0};
    if (typ == 4)
        return {0x1000, 0x8800, 0xC400, 0xE200, MapaPamieciCentraliExt::rozmiarNaglowka};
    return {};
}

} // namespace

// The capacity is looked up as type 1 for every wersja, and identifiers are 2 bytes wide.
MapaPamieciCentraliStd::MapaPamieciCentraliStd(std::uint8_t wersja)
    : MapaPamieciCentraliInterface(rozmiarNaglowka, KonfiguracjaPamieciCentrali::Pojemnosc(1, wersja),
                                   regionyStd(KonfiguracjaPamieciCentrali::Pojemnosc(1, wersja)), 2) {}

// Matches regionyStd: c = 1000 gives 5000 bytes. The camera table is not counted.
std::size_t MapaPamieciCentraliStd::RozmiarSlotow() const {
    const auto c = static_cast<std::size_t>(Pojemnosc());
    return c <= 6000 ? 5 * c : 2 * c;
}

std::uint16_t MapaPamieciCentraliStd::wartosc15(std::size_t offset) const { return czytaj16(offset, 0) & 0x7FFF; }

// Keeps bit 15, so changing a value keeps its flag. The top bit of v is dropped: 0x8005 is stored
// as 5.
void MapaPamieciCentraliStd::ustawWartosc15(std::size_t offset, std::uint16_t v) {
    zapisz16(offset, static_cast<std::uint16_t>((czytaj16(offset, 0) & 0x8000) | (v & 0x7FFF)));
}

bool MapaPamieciCentraliStd::bit15(std::size_t offset) const { return (czytaj16(offset, 0) & 0x8000) != 0; }

// Keeps the low 15 bits, so changing the flag keeps the value.
void MapaPamieciCentraliStd::ustawBit15(std::size_t offset, bool v) {
    const std::uint16_t slowo = czytaj16(offset, 0);
    zapisz16(offset, static_cast<std::uint16_t>(v ? slowo | 0x8000 : slowo & 0x7FFF));
}

std::uint16_t MapaPamieciCentraliStd::KodLokalu(int e) const { return wartosc15(pozycjaLokalu(106, e)); }
void MapaPamieciCentraliStd::UstawKodLokalu(int e, std::uint16_t v) { ustawWartosc15(pozycjaLokalu(106, e), v); }
std::uint16_t MapaPamieciCentraliStd::NumerLokalu(int e) const { return wartosc15(pozycjaLokalu(706, e)); }
void MapaPamieciCentraliStd::UstawNumerLokalu(int e, std::uint16_t v) { ustawWartosc15(pozycjaLokalu(706, e), v); }
// The PIN flag is bit 15 of the flat-number word, and the code flag is bit 15 of the code word.
bool MapaPamieciCentraliStd::FlagaPin(int e) const { return bit15(pozycjaLokalu(706, e)); }
void MapaPamieciCentraliStd::UstawFlagaPin(int e, bool v) { ustawBit15(pozycjaLokalu(706, e), v); }
bool MapaPamieciCentraliStd::FlagaKod(int e) const { return bit15(pozycjaLokalu(106, e)); }
void MapaPamieciCentraliStd::UstawFlagaKod(int e, bool v) { ustawBit15(pozycjaLokalu(106, e), v); }

// A slot out of range also reads 0xFFFF, the same value as an empty slot.
std::uint32_t MapaPamieciCentraliStd::IdSlotu(int s) const { return czytaj16(PozycjaIdSlotu(s), 0xFFFF); }

// Only the low 16 bits of id fit a Std identifier.
void MapaPamieciCentraliStd::UstawIdSlotu(int s, std::uint32_t id) {
    zapisz16(PozycjaIdSlotu(s), static_cast<std::uint16_t>(id));
}

// k = 1 gives 61 and 62, and k = 7 gives 73 and 74. Each pair is one little-endian word on the
// controller.
std::size_t MapaPamieciCentraliStd::pozycjaPary(int k, bool druga) const {
    return klawiaturaOk(k) ? 59 + 2 * static_cast<std::size_t>(k) + (druga ? 1 : 0) : 0;
}

// The allowed table shares its bytes with button table B of keypad 7
// (1598 + 48 * 7 = 1934); controllers read them that way, so both stay.
std::size_t MapaPamieciCentraliStd::pozycjaDozwolonego(int i) const {
    return i >= 0 && i < pamiec::liczbaGuzikow ? 1934 + 2 * static_cast<std::size_t>(i) : 0;
}

// kodTypu is ignored. Byte 0 becomes 0xFF, while the rest of the header keeps its zero start.
void MapaPamieciCentraliStd::ustawDomyslneUkladu(std::uint8_t) { *Wskaznik(0) = 0xFF; }

void MapaPamieciCentraliStd::ustawDomyslneFlagi(int e, bool wlaczone) {
    // The code and number just written are below 0x8000, so bit 15 is clear.
    if (wlaczone) {
        UstawFlagaPin(e, true);
        UstawFlagaKod(e, true);
    }
}

// ---- MapaPamieciCentraliExt ----

MapaPamieciCentraliExt::MapaPamieciCentraliExt(std::uint8_t typ, std::uint8_t wersja)
    : MapaPamieciCentraliInterface(rozmiarNaglowka, KonfiguracjaPamieciCentrali::Pojemnosc(typ, wersja),
                                   regionyExt(typ), 4) {}

// The slots run from the identifier start to the image end: for type 4 that is 65536 - 4096 =
// 61440. Without an identifier region the size is 0.
std::size_t MapaPamieciCentraliExt::RozmiarSlotow() const {
    return PoczatekSlotow() != 0 ? pamiec::rozmiarObrazu - PoczatekSlotow() : 0;
}

std::uint8_t MapaPamieciCentraliExt::KodTypu() const { return *Wskaznik(0) & 0x0F; }

// Keeps the high nibble, so the flag bits 4 and 5 survive a type change.
void MapaPamieciCentraliExt::UstawKodTypu(std::uint8_t kod) {
    std::uint8_t& bajt = *Wskaznik(0);
    bajt = static_cast<std::uint8_t>((bajt & 0xF0) | (kod & 0x0F));
}

// Only bits 4 and 5 are flags; the low four are the type code.
bool MapaPamieciCentraliExt::BitTypu(int bit) const {
    return (bit == 4 || bit == 5) && ((*Wskaznik(0) >> bit) & 1);
}

// Other bits are ignored, so this cannot alter the type code in the low nibble.
void MapaPamieciCentraliExt::UstawBitTypu(int bit, bool wartosc) {
    if (bit != 4 && bit != 5)
        return;
    std::uint8_t& bajt = *Wskaznik(0);
    const auto maska = static_cast<std::uint8_t>(1u << bit);
    bajt = wartosc ? bajt | maska : bajt & ~maska;
}

// Ext stores the full 16-bit code and number; its flags live in a separate byte per flat.
std::uint16_t MapaPamieciCentraliExt::KodLokalu(int e) const { return czytaj16(pozycjaLokalu(106, e), 0); }
void MapaPamieciCentraliExt::UstawKodLokalu(int e, std::uint16_t v) { zapisz16(pozycjaLokalu(106, e), v); }
std::uint16_t MapaPamieciCentraliExt::NumerLokalu(int e) const { return czytaj16(pozycjaLokalu(706, e), 0); }
void MapaPamieciCentraliExt::UstawNumerLokalu(int e, std::uint16_t v) { zapisz16(pozycjaLokalu(706, e), v); }

// Flag bytes lie at 1984..2283 for e = 1..300, directly before the allowed table at 2284.
std::size_t MapaPamieciCentraliExt::PozycjaFlagLokalu(int e) const {
    return regionJest(RegionWartosc) && lokalOk(e) ? 1983 + static_cast<std::size_t>(e) : 0;
}

bool MapaPamieciCentraliExt::bitFlagi(int e, int bit) const {
    return lokalOk(e) && ((czytaj8(1983 + static_cast<std::size_t>(e), 0) >> bit) & 1);
}

void MapaPamieciCentraliExt::ustawBitFlagi(int e, int bit, bool v) {
    if (!lokalOk(e))
        return;
    const std::size_t pozycja = 1983 + static_cast<std::size_t>(e);
    const auto maska = static_cast<std::uint8_t>(1u << bit);
    const std::uint8_t bajt = czytaj8(pozycja, 0);
    zapisz8(pozycja, v ? bajt | maska : bajt & ~maska);
}

std::uint32_t MapaPamieciCentraliExt::IdSlotu(int s) const { return czytaj32(PozycjaIdSlotu(s), 0xFFFFFFFF); }

// Also mirrors the identifier's first byte into the first-byte region, which type 3 and type 4
// both have.
void MapaPamieciCentraliExt::UstawIdSlotu(int s, std::uint32_t id) {
    zapisz32(PozycjaIdSlotu(s), id);
    UstawPierwszyBajtId(s, id);
}

// The first bytes of the pairs are 61..67 and the second bytes are 68..74: the same bytes as Std's
// pairs, grouped differently.
std::size_t MapaPamieciCentraliExt::pozycjaPary(int k, bool druga) const {
    return klawiaturaOk(k) ? (druga ? 67 : 60) + static_cast<std::size_t>(k) : 0;
}

// Occupies 2284..2331 and ends exactly at the 2332-byte header size.
std::size_t MapaPamieciCentraliExt::pozycjaDozwolonego(int i) const {
    return i >= 0 && i < pamiec::liczbaGuzikow ? 2284 + 2 * static_cast<std::size_t>(i) : 0;
}

// The flag bits 4 and 5 are cleared, every allowed address becomes 0xFFFF, and the word at
// 1982..1983 is set to all ones.
void MapaPamieciCentraliExt::ustawDomyslneUkladu(std::uint8_t kodTypu) {
    *Wskaznik(0) = kodTypu & 0x0F;
    for (int i = 0; i < pamiec::liczbaGuzikow; ++i)
        UstawDozwolonyAdres(i, 0xFFFF);
    zapisz16(1982, 0xFFFF);
}

// Bits 0..2, which are the PIN, code and notification flags, are all set or cleared together.
void MapaPamieciCentraliExt::ustawDomyslneFlagi(int e, bool wlaczone) {
    for (int bit = 0; bit < 3; ++bit)
        ustawBitFlagi(e, bit, wlaczone);
}
