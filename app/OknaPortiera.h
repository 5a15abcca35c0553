#pragma once

// Registers the porter's live windows of the designer folder (gates,
// passages, inputs, outputs, the button panel, the readers) with the main
// window's window factories, and makes the single-instance editing dialogs
// the main window opens from its menus.
#include <functional>

class QWidget;

void ZarejestrujOknaPortiera();
// The 3-D view, which asks for an operator's rights before it closes.
void ZarejestrujWizualizacje(std::function<bool()> wymagajUprawnien);
// The parking-spaces window as the main window's view of it, made without
// an owner; the window owns the view.
class OknoPodgladu;
OknoPodgladu* UtworzOknoMiejscParkingowych();
void UtworzDialogiEdycji(QWidget* wlasciciel);
