/*
 * Lists the logic nodes in a TFormWyborElementu pick window, with four columns read from each
 * Object_Neuron. NazwaRodzaju and TekstAktywnosci turn the kind and the packed times into text.
 * The times are unpacked with the edit dialog's helpers, so both windows agree on the
 * hour*256+minute layout.
 */
#include "designer/UnitNeuronyLista.h"

#include "core/Object_Neuron.h"
#include "core/Objects_globals.h"
#include "designer/UnitNeuronEdycja.h"

namespace {

const Object_Neuron& N(const Object& e) { return static_cast<const Object_Neuron&>(e); }

// Pads to two digits with zeros: 7 gives "07", and 12 stays "12".
QString DwieCyfry(int liczba) { return QStringLiteral("%1").arg(liczba, 2, 10, QLatin1Char('0')); }

// The hold time is a number here, 0 included.
std::vector<KolumnaListy> Kolumny() {
    return {
        {QStringLiteral("Nazwa neuronu"), [](const Object& e) { return QString::fromStdString(N(e).Nazwa.str()); }},
        {QStringLiteral("Uaktywniany poprzez"),
         [](const Object& e) { return TFormNeuronyLista::NazwaRodzaju(N(e).Rodzaj); }},
        {QStringLiteral("Aktywność"),
         [](const Object& e) { return TFormNeuronyLista::TekstAktywnosci(N(e).GodzinaOd, N(e).GodzinaDo); }},
        {QStringLiteral("Podtrzymanie"), [](const Object& e) { return QString::number(N(e).Podtrzymanie); },
         platform::ui::DoPrawej},
    };
}

} // namespace

TFormNeuronyLista::TFormNeuronyLista(QWidget* owner) : TFormWyborElementu(owner, Kontener<Neurony>, Kolumny()) {
    setObjectName(QStringLiteral("FormNeuronyLista"));
    setWindowTitle(QStringLiteral("Neurony"));
    resize(534, 342);
}

QString TFormNeuronyLista::NazwaRodzaju(int rodzaj) {
    switch (rodzaj) {
    case Object_Neuron::DowolneWejscie: return QStringLiteral("Dowolne wejście");
    case Object_Neuron::WszystkieWejscia: return QStringLiteral("Wszystkie wejścia");
    // An unknown kind shows as an empty cell, not an error.
    default: return {};
    }
}

QString TFormNeuronyLista::TekstAktywnosci(int od, int do_) {
    // Equal start and end mean active all day, so 0 to 0 and 8:00 to 8:00 both read "zawsze".
    if (od == do_)
        return QStringLiteral("zawsze");
    using Neuron = TFormNeuronEdycja;
    // A start of 1822 and an end of 4352 give "07:30 - 17:00".
    return QStringLiteral("%1:%2 - %3:%4")
        .arg(DwieCyfry(Neuron::GodzinaCzasu(od)), DwieCyfry(Neuron::MinutaCzasu(od)),
             DwieCyfry(Neuron::GodzinaCzasu(do_)), DwieCyfry(Neuron::MinutaCzasu(do_)));
}
