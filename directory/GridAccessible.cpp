/*
 * Presents a table view to assistive technology as a table whose columns are the shown ones,
 * numbered in the order they stand on screen. GridTable answers for the view and makes cells and
 * headers on request, registering each with QAccessible and keeping its id so that a repeated
 * request finds the same object. Cells and headers hold the model's logical column; the place
 * among the shown columns is worked out anew at each question, so hiding or moving a column leaves
 * them usable. A model change, or the end of the table interface, deletes the registered cells and
 * headers. ChildIndex gives senders of events the same child numbers that GridTable uses.
 */
#include "directory/GridAccessible.h"

#include "platform/StillPicture.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <map>
#include <utility>
#include <vector>

namespace {

// The shown columns, in the order they are shown.
std::vector<int> ShownColumns(const QTableView* view) {
    std::vector<int> columns;
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walking by visual position and storing logical numbers keeps a dragged column in its
        // screen order: with logical columns 0, 1, 2 shown as 2, 0, 1 and column 0 hidden, the
        // result is {2, 1}.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

// The inverse of ShownColumns: the position of a logical column among the shown ones, or -1 if it
// is hidden or unknown. With column 1 of 0, 1, 2 hidden, logical column 2 has place 1.
int ShownPlace(const QTableView* view, int logical) {
    const std::vector<int> columns = ShownColumns(view);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == logical)
            return static_cast<int>(i);
    return -1;
}

// A node of the table with no children of its own: a header or a cell.
class GridLeaf : public QAccessibleInterface {
public:
    explicit GridLeaf(QTableView* view) : view(view) {}

    // A leaf has no QObject of its own, so Qt can find it again only by the id that GridTable
    // registers for it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view ? view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Becomes null when the view is destroyed, so a leaf that outlives it can report itself
    // invalid instead of touching a dead widget.
    QPointer<QTableView> view;
};

// A column's title, which a screen reader says with each cell of the column.
class GridHeader : public GridLeaf {
public:
    GridHeader(QTableView* view, int column) : GridLeaf(view), column(column) {}

    // The header stays registered by number, so a model that now has fewer columns makes it
    // invalid; the text and the rectangle are then empty.
    bool isValid() const override { return view && column < view->model()->columnCount(); }
    QString text(QAccessible::Text kind) const override {
        return isValid() && kind == QAccessible::Name
                   ? view->model()->headerData(column, Qt::Horizontal).toString()
                   : QString();
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QHeaderView* header = view->horizontalHeader();
        // The section's position already allows for horizontal scrolling; mapping it through the
        // header gives the screen coordinates that accessibility clients expect.
        const QPoint left = header->mapToGlobal(QPoint(header->sectionViewportPosition(column), 0));
        return QRect(left, QSize(header->sectionSize(column), header->height()));
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invalid = !isValid();
        return state;
    }

private:
    // Logical column, as the model and the header view count; it is not the place among the shown
    // columns.
    int column;
};

// The registered header of a shown column, made once per table interface.
QAccessibleInterface* HeaderOf(const QTableView* view, int column);

// One data cell, tied to its model index. It answers from the view and the model at the time of
// the question and stores neither text nor state, so a change of value or selection needs no
// update here.
class GridCell : public GridLeaf, public QAccessibleTableCellInterface {
public:
    GridCell(QTableView* view, const QModelIndex& index) : GridLeaf(view), index(index) {}

    bool isValid() const override { return view && index.isValid(); }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name) {
            const QVariant name = index.data(Qt::AccessibleTextRole);
            // A model may supply a separate spoken text; without one, the displayed text serves as
            // the name.
            return name.isValid() ? name.toString() : index.data(Qt::DisplayRole).toString();
        }
        if (kind == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        // For a TDBGridEh this role reaches TGridTitles::data, which returns the grid's
        // RowDescription for the cell's row when that callback is set.
        return {};
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect area = view->visualRect(index);
        return QRect(view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = view->hasFocus() && view->currentIndex() == index;
        // A cell scrolled out of view still exists for a reader and keeps its other states; it is
        // only marked as offscreen.
        if (!view->viewport()->rect().intersects(view->visualRect(index)))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters because the result is a void pointer: with two base classes the table
        // cell part lies at another address than the object's first base, and the caller converts
        // the pointer straight back to the cell interface.
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override {
        return isValid() && view->selectionModel() && view->selectionModel()->isSelected(index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* header = isValid() ? HeaderOf(view, index.column()) : nullptr;
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // Counts shown columns only and gives -1 for a hidden one, which indexOfChild in turn reports
    // as no child.
    int columnIndex() const override { return isValid() ? ShownPlace(view, index.column()) : -1; }
    int rowIndex() const override { return isValid() ? index.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Persistent, so the model keeps it on the same record when rows move and invalidates it on a
    // reset or when the row is removed; isValid then turns false.
    QPersistentModelIndex index;
};

// The interface of the whole view. Its children are the data cells alone, numbered row by row over
// the shown columns; headers are reached through a cell's columnHeaderCells and have no child
// number.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridTable(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~GridTable() override { ForgetCells(); }

    QTableView* View() const { return static_cast<QTableView*>(widget()); }
    QAbstractItemModel* Model() const { return View()->model(); }

    // While a held picture stands over the grid its rows are gone or not read yet: busy, so that
    // a reader does not announce an empty table under the rows the picture shows.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = View()->findChild<QWidget*>(QLatin1String(StillPicture::CoverName),
                                                 Qt::FindDirectChildrenOnly) != nullptr;
        return state;
    }
    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface* child(int i) const override {
        const int columns = columnCount();
        // Undoes the numbering of indexOfChild: with 2 shown columns, child 9 is row 4, place 1.
        // The test for columns also prevents a division by zero when every column is hidden.
        return i >= 0 && columns > 0 ? cellAt(i / columns, i % columns) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleTableCellInterface* cell =
            child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        // A header has no table cell interface and so ends here with -1, as does null.
        if (!cell)
            return -1;
        return cell->columnIndex() < 0 ? -1
                                       : cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = View()->indexAt(at);
        return index.isValid() ? Cell(index) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Here `column` is a place among the shown columns, translated to the logical one before the
    // model is asked. A place out of range, or a row for which the model returns an invalid index,
    // gives null.
    QAccessibleInterface* cellAt(int row, int column) const override {
        const std::vector<int> columns = ShownColumns(View());
        if (!Model() || column < 0 || column >= static_cast<int>(columns.size()))
            return nullptr;
        const QModelIndex index = Model()->index(row, columns[column]);
        return index.isValid() ? Cell(index) : nullptr;
    }
    QString columnDescription(int column) const override {
        const std::vector<int> columns = ShownColumns(View());
        if (!Model() || column < 0 || column >= static_cast<int>(columns.size()))
            return {};
        return Model()->headerData(columns[column], Qt::Horizontal).toString();
    }
    // Row descriptions reach the reader as the description of each cell instead.
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return static_cast<int>(ShownColumns(View()).size()); }
    int rowCount() const override { return Model() ? Model()->rowCount() : 0; }
    int selectedCellCount() const override { return selectedCells().size(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (const QItemSelectionModel* selection = View()->selectionModel())
            for (const QModelIndex& index : selection->selectedIndexes())
                if (!View()->isColumnHidden(index.column()))
                    cells << Cell(index);
        return cells;
    }
    // Cells are selected one at a time; whole rows and columns never are.
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Clears everything whatever the kind of change: the maps are keyed by row and column numbers,
    // while a cell follows its record. After a row is inserted above row 3, the cell stored under
    // row 3 would answer for row 4.
    void modelChange(QAccessibleTableModelChangeEvent*) override { ForgetCells(); }

    QAccessibleInterface* Header(int column) const {
        return Registered(headers, column, [&] { return new GridHeader(View(), column); });
    }

private:
    QAccessibleInterface* Cell(const QModelIndex& index) const {
        // The key uses the logical column, so an entry still names the same cell after columns are
        // hidden or moved.
        return Registered(cells, std::pair(index.row(), index.column()),
                          [&] { return new GridCell(View(), index); });
    }
    void ForgetCells() {
        Forget(cells);
        Forget(headers);
    }

    // The interface registered under `key`, made afresh when there is none (any more).
    template <class Key, class Make>
    static QAccessibleInterface* Registered(std::map<Key, QAccessible::Id>& ids, const Key& key,
                                            Make make) {
        // A remembered id may outlive its interface if that was deleted elsewhere; the lookup by
        // id then yields null, and a new interface replaces the entry.
        if (const auto found = ids.find(key); found != ids.end())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second))
                return known;
        QAccessibleInterface* made = make();
        // Registration hands the object to QAccessible, which deletes it by id; nothing here may
        // delete the pointer directly.
        ids[key] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    template <class Key> static void Forget(std::map<Key, QAccessible::Id>& ids) {
        for (const auto& [key, id] : ids)
            QAccessible::deleteAccessibleInterface(id);
        ids.clear();
    }

    // Mutable because the const queries fill them on demand. They hold ids and not pointers, so
    // that a deleted interface can be noticed.
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells;
    mutable std::map<int, QAccessible::Id> headers;
};

QAccessibleInterface* HeaderOf(const QTableView* view, int column) {
    // Goes through the view's registered interface to share its header map. If that interface is
    // of another kind the cast gives null, and the cell reports no column header.
    auto* table = dynamic_cast<GridTable*>(
        QAccessible::queryAccessibleInterface(const_cast<QTableView*>(view)));
    return table ? table->Header(column) : nullptr;
}

} // namespace

QAccessibleInterface* GridAccessible::Create(QTableView* view) {
    return new GridTable(view);
}

// Must give the same number as GridTable::indexOfChild, since an event carries only this number
// and child() resolves it. With logical columns 0, 1, 2 and column 1 hidden, row 4 in column 2
// gives 4 * 2 + 1 = 9. For a hidden column the result is -1, on which TellCell sends nothing.
int GridAccessible::ChildIndex(const QTableView* view, const QModelIndex& index) {
    const int place = ShownPlace(view, index.column());
    return place < 0 ? -1 : index.row() * static_cast<int>(ShownColumns(view).size()) + place;
}
