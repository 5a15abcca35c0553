#pragma once
#include <functional>
#include <vector>

#include "core/WarstwaWizualizacji.h"
#include "platform/db/Connection.h"

// The layer tree of the 3D view in the tables obiekty, obiekty_vertices,
// obiekty_indices, obiekty_przyciski and obiekty_rodzaje_zdarzen. The
// designer reads and rewrites it; the viewer reads it.

// Layers and their ids as stored: the roots (IdObiektRodzic 0) in IdObiekt
// order, each with its sublayers in the same order, depth first. A
// triangle with an index outside the layer's vertices is dropped; a layer
// with more vertex or index rows than 16-bit indices reach gets no
// footprint. Each table is read once, all of them from one snapshot. With
// wszystkieWarstwy, also the ids of the buttons shown on every layer
// (przyciski with WszystkieWarstwy 1), in id order, from the same snapshot.
// Throws platform::db::DbError.
std::vector<WarstwaWizualizacji> WczytajWarstwy(platform::db::Connection& connection,
                                                std::vector<int>* wszystkieWarstwy = nullptr);

// For tests: runs on the reading thread after the reader's first statement,
// so that a test can land a save between it and the rest. Empty to stop.
void UstawPrzerweOdczytuWarstw(std::function<void()> przerwa);

// Replaces the stored tree a read reaches with the given one, in one
// transaction: the layers get new ids depth first, each before its
// sublayers, from 1 when nothing else is stored and above every id the rows
// left in place use otherwise. Left in place are the layers no root leads to
// (a NULL, unknown or circular parent) with their rows, and the footprint
// rows of a layer whose footprint was too large to read, when the given
// layer of that IdObiekt (the first one) has no footprint of its own.
// Throws platform::db::DbError on any refused row or a failed commit; the
// tables are then as before.
void ZapiszWarstwy(platform::db::Connection& connection, const std::vector<WarstwaWizualizacji>& warstwy);
