#pragma once

#include <QAccessible>

class QModelIndex;
class QTableView;

// What assistive technology sees of a data grid: a table of the columns the operator sees (a
// hidden column is not there at all), one cell per shown column and row, each cell named by its
// text and described by the model's AccessibleDescriptionRole. Qt's own table exposes every
// column of the model, hidden or not.
namespace GridAccessible {

// The table's interface, for an interface factory to return.
QAccessibleInterface* Create(QTableView* view);

// The cell's place among the table's children; -1 for a cell in a hidden column.
int ChildIndex(const QTableView* view, const QModelIndex& index);

} // namespace GridAccessible
