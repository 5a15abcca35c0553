/*
 * Each node keeps a state index and an image index in custom data roles. Any change to either
 * rebuilds one icon with the state image on the left and the image on the right, each ImageSize
 * wide. Presses are tested against the left part of the node's decoration rectangle and reported
 * through StateImageClicked after the normal press handling. InitTreeViewCheckBoxes fills
 * StateImages with a blank box, an unchecked box and a checked box drawn by the style, which
 * SetTreeNodeChecked and IsTreeNodeChecked address as 1 and 2.
 */
#include "visualisation/Treeviewcheckboxes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

// A node that never had these roles set reads 0 through toInt, which is the blank state image.
constexpr int RolaStanu = Qt::UserRole + 100;
constexpr int RolaObrazu = Qt::UserRole + 101;

// A negative or out-of-range index gives null, and that image is then left out.
const QPixmap* Obraz(const std::vector<QPixmap>& lista, int indeks) {
    return indeks >= 0 && indeks < static_cast<int>(lista.size()) ? &lista[indeks] : nullptr;
}

} // namespace

TreeViewStanow::TreeViewStanow(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    // Twice as wide, so both images fit side by side.
    setIconSize(QSize(ImageSize.width() * 2, ImageSize.height()));
}

int TreeViewStanow::StateIndex(const QTreeWidgetItem* wezel) { return wezel->data(0, RolaStanu).toInt(); }

void TreeViewStanow::SetStateIndex(QTreeWidgetItem* wezel, int indeks) {
    wezel->setData(0, RolaStanu, indeks);
    PokazObrazy(wezel);
}

int TreeViewStanow::ImageIndex(const QTreeWidgetItem* wezel) { return wezel->data(0, RolaObrazu).toInt(); }

void TreeViewStanow::SetImageIndex(QTreeWidgetItem* wezel, int indeks) {
    wezel->setData(0, RolaObrazu, indeks);
    PokazObrazy(wezel);
}

// One icon of both images side by side: the state first.
void TreeViewStanow::PokazObrazy(QTreeWidgetItem* wezel) {
    QPixmap ikona(ImageSize.width() * 2, ImageSize.height());
    // Transparent so that a missing image leaves an empty space.
    ikona.fill(Qt::transparent);
    QPainter painter(&ikona);
    if (const QPixmap* stan = Obraz(StateImages, StateIndex(wezel)))
        painter.drawPixmap(0, 0, *stan);
    if (const QPixmap* obraz = Obraz(ImageList, ImageIndex(wezel)); obraz && !obraz->isNull())
        painter.drawPixmap(ImageSize.width(), 0, obraz->scaled(ImageSize));
    painter.end();
    // Taken from the icon just built, so a later change of ImageSize reaches the view.
    setIconSize(ikona.size());
    wezel->setIcon(0, QIcon(ikona));
}

bool TreeViewStanow::NaObrazieStanu(const QPoint& punkt) const {
    const QModelIndex indeks = indexAt(punkt);
    if (!indeks.isValid())
        return false;
    // The style option is rebuilt as the view paints the item, so the style's decoration rectangle
    // matches what is on screen.
    QStyleOptionViewItem opcje;
    initViewItemOption(&opcje);
    opcje.rect = visualRect(indeks);
    opcje.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    opcje.decorationSize = iconSize();
    opcje.text = indeks.data().toString();
    QRect stan = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opcje, this);
    // Only the left ImageSize width is the state image; the rest is the node's own image.
    stan.setWidth(ImageSize.width());
    return stan.contains(punkt);
}

void TreeViewStanow::mousePressEvent(QMouseEvent* zdarzenie) {
    // The base handling runs first, so the node is already selected when the signal goes out.
    QTreeWidget::mousePressEvent(zdarzenie);
    const QPoint punkt = zdarzenie->position().toPoint();
    if (zdarzenie->button() == Qt::LeftButton && NaObrazieStanu(punkt))
        if (QTreeWidgetItem* wezel = itemAt(punkt))
            emit StateImageClicked(wezel);
}

bool InitTreeViewCheckBoxes(TreeViewStanow& drzewo) {
    const QSize rozmiar = drzewo.ImageSize;
    if (rozmiar.isEmpty())
        return false;
    QPixmap obraz(rozmiar);
    obraz.fill(Qt::transparent);
    drzewo.StateImages.clear();
    drzewo.StateImages.push_back(obraz);
    for (const QStyle::State stan : {QStyle::State_Off, QStyle::State_On}) {
        QStyleOptionButton opcje;
        opcje.initFrom(&drzewo);
        opcje.rect = QRect(0, 0, rozmiar.width() - 1, rozmiar.height() - 1);
        opcje.state = QStyle::State_Enabled | stan;
        QPainter painter(&obraz);
        drzewo.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opcje, &painter, &drzewo);
        painter.end();
        drzewo.StateImages.push_back(obraz);
    }
    return true;
}

void SetTreeNodeChecked(QTreeWidgetItem* wezel, bool zaznaczony) {
    auto* drzewo = static_cast<TreeViewStanow*>(wezel->treeWidget());
    // A node that is not in a tree only gets the index stored; no icon is built for it.
    if (drzewo)
        drzewo->SetStateIndex(wezel, zaznaczony ? 2 : 1);
    else
        wezel->setData(0, RolaStanu, zaznaczony ? 2 : 1);
}

// Any index but 2 reads as unchecked, including 0 and a node never set.
bool IsTreeNodeChecked(const QTreeWidgetItem* wezel) { return TreeViewStanow::StateIndex(wezel) == 2; }
