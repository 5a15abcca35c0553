#pragma once
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>

#include <string>
#include <vector>

// A report built in code: bands of text cells placed in millimetres, laid
// out over the rows of a dataset (Layout.h), previewed (Preview.h) and
// exported (Export.h). Texts are UTF-8.
namespace platform::report {

enum class Align { Left, Centre, Right };
enum class VAlign { Top, Centre };

// The sides of a cell that get a frame line.
struct Frame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// A cell of a band, from the band's top left. It shows its text, or with a
// field name the current row's field. With expressions, "[Line]" in the text
// becomes the row's number, "[Date]" and "[Time]" the time the report was
// laid out, "[Page#]" the page's number.
struct Cell {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    std::string text;
    std::string field;
    bool expressions = false;
    Align align = Align::Left;
    VAlign valign = VAlign::Top;
    double fontSize = 10; // points
    Frame frame;
};

// Title: once, at the top of the first page. Header: at the top of every
// page, below the title on the first. MasterData: once per row. PageFooter:
// at the bottom of every page. Cells wrap words; each cell stretches to the
// tallest of its band, and the band to its cells.
enum class BandKind { Title, Header, MasterData, PageFooter };

struct Band {
    BandKind kind = BandKind::MasterData;
    double height = 0;
    std::vector<Cell> cells;
};

struct PageSetup {
    QPageSize size{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10}; // mm

    // The paper's width and height as oriented, mm.
    QSizeF paper() const;
    // Between the left and right margins.
    double usableWidth() const { return paper().width() - margins.left() - margins.right(); }
};

struct Report {
    std::string name;
    PageSetup page;
    std::vector<Band> bands;
};

} // namespace platform::report
