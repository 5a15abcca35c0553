#pragma once

// Registers the diagnostics window of the controllers folder with the main
// window's window factories, and installs the capture dialogs of that
// folder as the residents' windows' identifier and transponder captures.
void ZarejestrujOknaKontrolerow();
