#include "devices/SkanowanieCentral.h"

#include <cstdio>

#include "core/Czas.h"
#include "core/Objects_globals.h"
#include "devices/Object_Com.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ProgramowanieCentral.h"

SkanowanieCentral::SkanowanieCentral(int com, int od, int doNumeru, std::function<void(const std::string&)> log)
    : com_(com), od_(od), do_(doNumeru), log_(std::move(log)), sonda_(std::make_unique<Object_Zarvo_Centrala>(0)) {}

SkanowanieCentral::~SkanowanieCentral() { Odlacz(); }

// A load (a start reads the model afresh) replaced the controllers, and the
// ports with them, since the probe was put on the tick.
bool SkanowanieCentral::ModelWymieniony() const {
    return naTaktach_ && (!Centrale || Centrale->Sonda() != sonda_.get());
}

void SkanowanieCentral::Odlacz() {
    if (ModelWymieniony()) {
        // The port went with the old model: nothing of it is touched.
        sonda_->Port = nullptr;
        otwartyPrzezSkan_ = portSkanu_ = false;
    }
    naTaktach_ = false;
    if (Centrale && Centrale->Sonda() == sonda_.get())
        Centrale->UstawSonde(nullptr);
    // A controller on the port (one added meanwhile takes the scan's record)
    // keeps it open: closed, it would hear nothing until one of its sends
    // happened to reopen the line.
    const bool uzywany = sonda_->Port && PortUzywany();
    if (otwartyPrzezSkan_ && sonda_->Port && !uzywany)
        sonda_->Port->Zamknij();
    otwartyPrzezSkan_ = false;
    if (portSkanu_ && sonda_->Port && PortyCom && PortyCom->Znajdz(com_) == sonda_->Port && !uzywany)
        PortyCom->Usun(com_);
    portSkanu_ = false;
    sonda_->Port = nullptr;
}

// A controller added or reloaded while the scan ran may have taken the
// scan's record as its port.
bool SkanowanieCentral::PortUzywany() const {
    for (int i = 0; Centrale && i < Centrale->Rozmiar(); ++i)
        if (static_cast<const Object_Zarvo_Centrala*>(Centrale->Element(i))->Port == sonda_->Port)
            return true;
    return false;
}

void SkanowanieCentral::Log(const std::string& linia) {
    if (log_)
        log_(linia);
}

bool SkanowanieCentral::Krok() {
    if (zakonczony_)
        return false;
    if (!rozpoczety_) {
        rozpoczety_ = true;
        start_ = Czas::TickMs();
        Log("Szukam central w sieci");
        sonda_->UstawPort(com_, AdresPC);
        portSkanu_ = PortyCom && !PortyCom->Znajdz(com_);
        sonda_->Polacz();
        if (sonda_->Port && !sonda_->Port->Otwarty())
            otwartyPrzezSkan_ = sonda_->Port->Otworz();
        if (Centrale) {
            Centrale->UstawSonde(sonda_.get());
            naTaktach_ = true;
        }
        numer_ = od_;
        startNumeru_ = start_;
    } else if (ModelWymieniony()) {
        // Its port is gone: the scan ends stopped.
        praca_ = false;
    }
    Object_Zarvo_Centrala& s = *sonda_;
    while (praca_ && numer_ <= do_) {
        if (pauza_ > 0) {
            --pauza_;
            return true;
        }
        if (!wyslane_) {
            s.NumerSeryjny = numer_;
            if (!s.ZapytajTyp()) {
                Log("Nie udało się wysłać rozkazu do centrali");
                pauza_ = RundyPauzy;
                return true;
            }
            wyslane_ = true;
            return true;
        }
        if (s.SprawdzOdpowiedz()) {
            char linia[96];
            std::snprintf(linia, sizeof linia, "Typ: %u, Wersja: 0x%02X", unsigned(s.Typ), unsigned(s.Wersja));
            Log(linia);
            const int nadawca = s.Zdarzenie.Nadawca;
            odkryte_.push_back(
                {numer_, com_, s.Typ, s.Wersja, s.Pojemnosc, nadawca == (numer_ & 0xFFFF) ? 0 : nadawca});
            if (s.Pojemnosc == 0)
                Log("Nieznana liczba transponderów");
            else
                Log("Liczba transponderów: " + std::to_string(s.Pojemnosc));
        } else if (Czas::TickMs() - startNumeru_ <= CzekanieMs) {
            return true;
        }
        ++numer_;
        wyslane_ = false;
        startNumeru_ = Czas::TickMs();
    }
    Zakoncz();
    return false;
}

void SkanowanieCentral::Zakoncz() {
    Odlacz();
    Log(ProgramowanieCentral::CzasTekst(Czas::TickMs() - start_) + " Skanowanie " +
        (praca_ && numer_ > do_ ? "zakończone" : "przerwane"));
    zakonczony_ = true;
    praca_ = false;
}
