/*
 * Keeps the installed controller dialog in one file-local pointer, null until set.
 */
#include "designer/EdycjaCentrali.h"

namespace {

EdycjaCentrali* edycja_ = nullptr;

} // namespace

void UstawEdycjeCentrali(EdycjaCentrali* edycja) { edycja_ = edycja; }

EdycjaCentrali* EdycjaCentraliTeraz() { return edycja_; }
