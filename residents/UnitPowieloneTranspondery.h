#pragma once
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class Object_Identyfikator;
class QGroupBox;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// "Powielone transpondery": the transponders whose codes a controller of
// the standard layout cannot tell apart, with the resident's or the flat's
// dialog a double-click away, so the operator can change or remove them.
// The window keeps the identifiers' ids and serials, never the elements:
// the dialogs it opens may delete identifiers or hand them to other owners,
// so each row finds its identifier by id whenever it is used.
class TFormPowieloneTranspondery : public QDialog {
    Q_OBJECT
public:
    explicit TFormPowieloneTranspondery(QWidget* owner = nullptr);

    // The list as the search ordered it, shown modally (through wykonaj,
    // the opener's modal runner). When an owner's dialog stored anything or
    // changed a flat's residents, the residents' devices are rebuilt and
    // published once the window has closed, as the residents window does.
    void Pokaz(const std::vector<Object_Identyfikator*>& lista,
               const std::function<int(QDialog&)>& wykonaj = &TFormPowieloneTranspondery::Wykonaj);

    // The row's owner edited with the row's identifier selected: its
    // resident, else its flat. A row whose serial no transponder has any
    // more once the changes are stored leaves the list.
    void DrawGridTransponderyDblClick(int wiersz);

    struct Wpis {
        int id;
        std::string numer;
    };
    const std::vector<Wpis>& Wpisy() const { return wpisy_; }

    QGroupBox* GroupBoxTranspondery = nullptr;
    platform::ui::DrawGrid* DrawGridTranspondery = nullptr;
    QPushButton* ButtonZamknij = nullptr;

private:
    static int Wykonaj(QDialog& okno) { return okno.exec(); }
    Object_Identyfikator* Identyfikator(int wiersz) const;
    void Odswiez();

    std::vector<Wpis> wpisy_;
    bool zmienionoUrzadzenia_ = false;
};
