#pragma once

#include <QAccessible>
#include <QListView>

// A one-column list whose rows all have the same height, so every row's place is arithmetic:
// QListView lays out each row of the model on every reset (also with uniform item sizes), which
// costs tens of milliseconds a million entries each time the list is filled and opened; this
// one does the work of the rows on screen only. It scrolls by whole rows. It stays a QListView
// for the combo box and for assistive technology, which treat it as the list it is.
class UniformRowList : public QListView {
public:
    explicit UniformRowList(int rowHeight, QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    int Rows() const;
    int Shown() const; // whole rows the viewport holds, at least one
    int RowAt(int y) const;
    QModelIndex Row(int row) const;
    void Tell(QAccessible::Event what, const QModelIndex& index); // to assistive technology

    int rowHeight;
};
