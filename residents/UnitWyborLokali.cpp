/*
 * Builds the flat chooser from TFormWyboru: an empty collection for the choice, the given flats or
 * the global Lokale as the source, the flat columns and its two messages.
 */
#include "residents/UnitWyborLokali.h"

#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "residents/KolumnyLokali.h"

TFormWyborLokali::TFormWyborLokali(QWidget* owner, const Objects_Lokale* zrodlo)
    : TFormWyboru(owner, std::make_unique<Objects_Lokale>(), zrodlo ? zrodlo : Lokale, "FormWyborLokali",
                  QStringLiteral("Wybierz lokal"), KolumnyLokali(true),
                  {QStringLiteral("Nie znaleziono lokalu."), QStringLiteral("Maksymalna ilość lokali do wyboru to ")}) {}
