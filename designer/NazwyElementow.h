#pragma once
#include <QString>

#include <string>

class Object;
class Objects;

// What the combo boxes and lists over the global containers read.

// The global container itself, when it is asked for: a load may replace it.
template <auto& Globalny>
Objects* Kontener() {
    return Globalny;
}

// The name of an element of a class with a Nazwa.
template <class Element>
std::string NazwaElementu(const Object& element) {
    return static_cast<const Element&>(element).Nazwa.str();
}

// The name of a linked element; empty when there is none.
template <class Element>
QString NazwaLinku(const Element* element) {
    return element ? QString::fromStdString(element->Nazwa.str()) : QString();
}
