/*
 * Shows a one-column model as equal rows placed by arithmetic. The vertical scroll bar's value is
 * the number of the top row; painting, hit tests, selection and item rectangles turn it into
 * pixels through the row height. The scroll range is worked out from the row count and the
 * viewport height in updateGeometries, and inserted or removed rows schedule the layout that leads
 * there. Several overrides call QAbstractItemView directly, so that QListView's own layout of the
 * rows is passed over.
 */
#include "platform/UniformRowList.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// The height is kept at 1 or more because Shown and RowAt divide by it.
UniformRowList::UniformRowList(int rowHeight, QWidget* parent)
    : QListView(parent), rowHeight(std::max(1, rowHeight)) {
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerItem);
}

int UniformRowList::Rows() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// A row cut off at the lower edge is not counted: 100 pixels with rows of 16 give 6.
int UniformRowList::Shown() const {
    return std::max(1, viewport()->height() / rowHeight);
}

// With rows of 16 and the bar at 10, y = 20 gives (20 + 160) / 16 = 11. The result may lie past
// the last row, so callers clamp it or pass it through Row, which answers with an invalid index.
int UniformRowList::RowAt(int y) const {
    return (y + verticalOffset()) / rowHeight;
}

QModelIndex UniformRowList::Row(int row) const {
    if (!model() || row < 0 || row >= Rows())
        return {};
    return model()->index(row, modelColumn(), rootIndex());
}

QRect UniformRowList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    // Rows out of sight get a place too: with rows of 16 and the bar at 10, row 12 starts at 192 -
    // 160 = 32 and row 9 at -16.
    return {0, index.row() * rowHeight - verticalOffset(), viewport()->width(), rowHeight};
}

void UniformRowList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    executeDelayedItemsLayout(); // the scroll range of the current rows
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int shown = Shown();
    int top = verticalScrollBar()->value();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        // Row 20 with 8 rows shown gives 13, so rows 13 to 20 are in sight.
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    }
    // The top may be out of range here, such as 2 - 10 / 2 = -3 for row 2 centred among 10; the
    // bar clamps it.
    verticalScrollBar()->setValue(top);
}

QModelIndex UniformRowList::indexAt(const QPoint& point) const {
    // A negative y has to be refused before the division, which rounds toward zero: y = -5 with
    // the bar at 0 would give row 0.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return Row(RowAt(point.y()));
}

// Nothing per row: the scroll range is all there is to lay out.
void UniformRowList::doItemsLayout() {
    // Calls past QListView, whose version would lay out the rows; the base version leads to
    // updateGeometries and a repaint.
    QAbstractItemView::doItemsLayout();
}

QModelIndex UniformRowList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = Rows();
    if (!count)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current row the count starts before the first, so MoveDown lands on row 0; the
    // clamps bring the upward moves there too.
    int row = current.isValid() ? current.row() : -1;
    const int page = std::max(1, Shown() - 1); // a page on, the row at one edge stays in sight
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    // Left and right have no meaning in a single column: the current row stays.
    default:
        return current;
    }
    return Row(std::clamp(row, 0, count - 1));
}

int UniformRowList::horizontalOffset() const {
    return 0;
}

int UniformRowList::verticalOffset() const {
    return verticalScrollBar()->value() * rowHeight;
}

void UniformRowList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect shown = rect.normalized().intersected(viewport()->rect());
    const int count = Rows();
    if (!selectionModel() || shown.isEmpty() || !count)
        return;
    // A rectangle that reaches below the last row ends at that row. Both ends lie in the same
    // column under the same parent, so one range covers them.
    const int first = std::clamp(RowAt(shown.top()), 0, count - 1);
    const int last = std::clamp(RowAt(shown.bottom()), 0, count - 1);
    selectionModel()->select(QItemSelection(Row(first), Row(last)), command);
}

QRegion UniformRowList::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int top = verticalScrollBar()->value();
    // One row more than the whole ones, for the row cut off at the lower edge: 100 pixels with
    // rows of 16 and the top at 10 give rows 10 to 16.
    const int bottom = top + Shown();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += QRect(0, first * rowHeight - verticalOffset(), viewport()->width(),
                            (last - first + 1) * rowHeight);
    }
    return region;
}

void UniformRowList::updateGeometries() {
    QScrollBar* bar = verticalScrollBar();
    const int shown = Shown();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    // The greatest value puts the last row at the bottom: 100 rows with 6 shown give 0 to 94. A
    // list that fits gets 0 to 0.
    bar->setRange(0, std::max(0, Rows() - shown));
    horizontalScrollBar()->setRange(0, 0);
    // The bar shows or hides at once, not after the range change's queued notice (QListView
    // lays out its children itself; setting the policy is the public way to).
    if (isVisible())
        setVerticalScrollBarPolicy(verticalScrollBarPolicy());
    QAbstractItemView::updateGeometries();
}

void UniformRowList::paintEvent(QPaintEvent* event) {
    const int count = Rows();
    if (!count)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Kept aside because the loop changes option.state: each row starts from it again, or one
    // row's selection would carry over to the next.
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    // Only rows touching the exposed area are painted, so the cost does not grow with the model.
    const int first = std::clamp(RowAt(event->rect().top()), 0, count - 1);
    const int last = std::clamp(RowAt(event->rect().bottom()), 0, count - 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = Row(row);
        option.rect = visualRect(index);
        option.state = state;
        if (!(model()->flags(index) & Qt::ItemIsEnabled))
            option.state &= ~QStyle::State_Enabled;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// The offsets are in whole rows: what moves is repainted rather than shifted by pixels.
void UniformRowList::scrollContentsBy(int, int) {
    viewport()->update();
}

void UniformRowList::rowsInserted(const QModelIndex& parent, int first, int last) {
    // The new row count reaches the scroll range with the delayed layout, so a burst of insertions
    // can share one pass.
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, first, last);
}

void UniformRowList::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    // The rows are still in the model here: a range worked out at once would count them, the
    // delayed one comes after they are gone.
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsAboutToBeRemoved(parent, first, last);
}

// QListView tells these by the row's place in its own layout, which this list does not keep:
// here the place is the row.
void UniformRowList::Tell(QAccessible::Event what, const QModelIndex& index) {
    if (!QAccessible::isActive() || !index.isValid())
        return;
    QAccessibleEvent event(this, what);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
}

void UniformRowList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus())
        Tell(QAccessible::Focus, current);
    // Past QListView again, which would tell assistive technology a second time with its own
    // numbering.
    QAbstractItemView::currentChanged(current, previous);
}

void UniformRowList::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    // Only the first index of a change is told. For an empty change value(0) gives an invalid
    // index, which Tell drops.
    Tell(QAccessible::SelectionAdd, selected.indexes().value(0));
    Tell(QAccessible::SelectionRemove, deselected.indexes().value(0));
    QAbstractItemView::selectionChanged(selected, deselected);
}
