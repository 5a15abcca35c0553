#pragma once
#include "platform/report/Report.h"

class QPrinter;

namespace platform::report {

// The program's current printer, shared by every report window for the run
// (main thread): the printer dialog changes it, the orientation buttons turn
// it. Made on first use: the system's default printer, or a printer of A4
// paper when none is installed; portrait. The first use turns the main
// thread's events (not the operator's input) until the print server has
// answered.
QPrinter& CurrentPrinter();

// The paper of a report page: the printer's paper and orientation; margins
// of 10 mm.
PageSetup PageOf(const QPrinter& printer);

} // namespace platform::report
