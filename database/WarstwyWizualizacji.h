#pragma once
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
// footprint. Each table is read once. Throws platform::db::DbError.
std::vector<WarstwaWizualizacji> WczytajWarstwy(platform::db::Connection& connection);

// Rewrites the five tables with the tree, in one transaction: the layers
// get new ids 1, 2, 3, ... depth first, each before its sublayers (the
// IdObiekt of the given layers is not used). Throws platform::db::DbError
// on any refused row or a failed commit; the tables are then as before.
void ZapiszWarstwy(platform::db::Connection& connection, const std::vector<WarstwaWizualizacji>& warstwy);
