#pragma once
#include <functional>

#include "platform/db/Connection.h"

class QWidget;

// Runs praca on a thread of its own, with a connection of its own to the
// data module's server, while the window waits disabled under the hourglass
// with the event loop turning: long reads and writes of an import must not
// stop the logic tick, and the data module's connection belongs to the main
// thread. praca must touch neither the model nor the window. Its result.
bool PracaWWatku(QWidget& okno, const std::function<bool(platform::db::Connection&)>& praca);
