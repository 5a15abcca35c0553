#pragma once
#include <vector>

#include "core/Object.h"

// Deleting an element from an editor or a list while the logic may run: the
// element leaves its container (and any other global container or the
// clipboard that holds it) for Kosz, every element of the global containers
// lets go of it and it lets go of them, so neither the tick nor a window
// reaches it again, and the next start frees it. The container owns the
// element. False when the container has no element with that id.
bool UsunDoKosza(Objects& kontener, int id);

// The same for several elements of one container (a group's members): the
// model is walked once for all of them. Ids the container lacks are
// skipped; the number deleted.
int UsunDoKosza(Objects& kontener, const std::vector<int>& ids);

// The ids of the container's entries that hang on one element: those whose
// field names its id.
template <class T>
std::vector<int> Wpisy(const Objects& kontener, int T::*rodzic, int idRodzica) {
    std::vector<int> ids;
    for (int i = 0; i < kontener.Rozmiar(); ++i)
        if (static_cast<const T*>(kontener.Element(i))->*rodzic == idRodzica)
            ids.push_back(kontener.Element(i)->Id());
    return ids;
}
