#pragma once

class QWidget;

// Makes the residents administration's single-instance windows (the
// operator accounts, the address, group, area, resident, flat and
// parking-space dialogs, the multi-select pickers) as children of the owner; each global pointer is
// set back to null when its window goes with the owner.
void UtworzOknaMieszkancow(QWidget* wlasciciel);
