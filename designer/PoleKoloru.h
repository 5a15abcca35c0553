#pragma once
#include <QWidget>

#include <cstdint>

// A dialog's colour box: its whole area painted in the colour, which is
// kept as the tables store it (a system colour stays as it is). The colour
// button beside it opens the colour picker through Wybierz.
class PoleKoloru : public QWidget {
    Q_OBJECT
public:
    PoleKoloru(const char* nazwa, std::int32_t kolor, QWidget* parent);

    std::int32_t Kolor() const { return kolor_; }
    void UstawKolor(std::int32_t kolor);
    // The picker opened on the colour as painted; a confirmed choice becomes
    // the colour.
    void Wybierz();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t kolor_;
};
