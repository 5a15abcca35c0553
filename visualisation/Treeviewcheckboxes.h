#pragma once
#include <QPixmap>
#include <QTreeWidget>

#include <vector>

// A tree view whose nodes show a state image (the check box of a layer)
// before their image, both taken by index from the view's lists.
class TreeViewStanow : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeViewStanow(QWidget* parent = nullptr);

    // The images of the nodes and their size; index 0 is blank.
    std::vector<QPixmap> ImageList;
    std::vector<QPixmap> StateImages;
    QSize ImageSize{16, 16};

    static int StateIndex(const QTreeWidgetItem* wezel);
    void SetStateIndex(QTreeWidgetItem* wezel, int indeks);
    static int ImageIndex(const QTreeWidgetItem* wezel);
    void SetImageIndex(QTreeWidgetItem* wezel, int indeks);
    // Whether the point of the viewport lies on a node's state image.
    bool NaObrazieStanu(const QPoint& punkt) const;
    // Whether a node's caption is being edited.
    bool Edytowany() const { return state() == QAbstractItemView::EditingState; }

signals:
    // A click on the state image of the node, after the click selected it.
    void StateImageClicked(QTreeWidgetItem* wezel);

protected:
    void mousePressEvent(QMouseEvent* zdarzenie) override;

private:
    void PokazObrazy(QTreeWidgetItem* wezel);
};

// The three state images, drawn with the style at the size of the view's
// images: 0 blank, 1 unchecked, 2 checked. False, nothing changed, without
// an image size.
bool InitTreeViewCheckBoxes(TreeViewStanow& drzewo);
// State index 2 when checked, else 1.
void SetTreeNodeChecked(QTreeWidgetItem* wezel, bool zaznaczony);
bool IsTreeNodeChecked(const QTreeWidgetItem* wezel);
