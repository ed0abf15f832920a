#include "directory/DBGridEh.h"

#include "data/TMyDataSource.h"
#include "data/TMyQuery.h"
#include "directory/GridAccessible.h"
#include "platform/ShownText.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyledItemDelegate>

namespace {

constexpr int IndicatorWidth = 11;
constexpr int RowHeight = 17;

} // namespace

// The column titles over the data source; the vertical header shows no numbers.
class TGridTitles : public QIdentityProxyModel {
public:
    struct Title {
        QString caption;
        QFont font;
        Qt::Alignment alignment;
    };

    explicit TGridTitles(TDBGridEh* grid) : QIdentityProxyModel(grid), grid(grid) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::AccessibleDescriptionRole && grid->RowDescription)
            return grid->RowDescription(index.row());
        if (role == Qt::DisplayRole)
            return ShownText(QIdentityProxyModel::data(index, role).toString());
        return QIdentityProxyModel::data(index, role);
    }

    // One title per column, made afresh only when the set of columns changes.
    void Sync(const QFont& font) {
        const int count = columnCount();
        if (static_cast<int>(titles.size()) == count)
            return;
        titles.clear();
        for (int i = 0; i < count; ++i)
            titles.push_back(
                {QIdentityProxyModel::headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(),
                 font, Qt::AlignLeft | Qt::AlignVCenter});
        if (count > 0)
            emit headerDataChanged(Qt::Horizontal, 0, count - 1);
    }

    Title* At(int column) {
        return column >= 0 && column < static_cast<int>(titles.size()) ? &titles[column] : nullptr;
    }

    void Changed(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Vertical)
            return {};
        if (section < 0 || section >= static_cast<int>(titles.size()))
            return QIdentityProxyModel::headerData(section, orientation, role);
        const Title& title = titles[section];
        switch (role) {
        case Qt::DisplayRole:
            return title.caption;
        case Qt::FontRole:
            return title.font;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(title.alignment);
        default:
            return QIdentityProxyModel::headerData(section, orientation, role);
        }
    }

private:
    const TDBGridEh* grid;
    std::vector<Title> titles;
};

namespace {

// The indicator column: a narrow vertical header with a marker on the current row.
class TGridIndicator : public QHeaderView {
public:
    explicit TGridIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    QSize sizeHint() const override { return {IndicatorWidth, 0}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The style may leave its clip behind: the marker is drawn with the painter as it was.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (!selectionModel() || selectionModel()->currentIndex().row() != logicalIndex)
            return;
        const QPoint c = rect.center();
        const QPolygon arrow(
            {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawPolygon(arrow);
        painter->restore();
    }
};

// Default cell drawing, after the grid's drawing event has had its say on font and colours.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TGridCellDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), grid(grid) {}

    void Style(QStyleOptionViewItem* option, const QModelIndex& index) const {
        initStyleOption(option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (grid->OnDrawColumnCell)
            grid->OnDrawColumnCell(*option, index);
    }

private:
    TDBGridEh* grid;
};

QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TDBGridEh::staticMetaObject.className()))
        return nullptr;
    return GridAccessible::Create(static_cast<TDBGridEh*>(object));
}

// Qt's table view tells assistive technology of cells by its own numbering, which counts the
// hidden columns; the grid's interface numbers only the shown ones.
void TellCell(TDBGridEh* grid, QAccessible::Event type, const QModelIndex& index) {
    if (!QAccessible::isActive() || !index.isValid())
        return;
    const int child = GridAccessible::ChildIndex(grid, index);
    if (child < 0)
        return;
    QAccessibleEvent event(grid, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void TColumnEh::SetVisible(bool visible) {
    grid->setColumnHidden(index, !visible);
    grid->FollowDataSet(); // the current cell leaves a hidden column
}

void TColumnEh::SetWidth(int width) {
    grid->setColumnWidth(index, width);
}

void TColumnEh::SetTitleCaption(const QString& caption) {
    if (auto* title = grid->titles->At(index)) {
        title->caption = caption;
        grid->titles->Changed(index);
    }
}

QFont TColumnEh::TitleFont() const {
    const auto* title = grid->titles->At(index);
    return title ? title->font : grid->font();
}

void TColumnEh::SetTitleFont(const QFont& font) {
    if (auto* title = grid->titles->At(index)) {
        title->font = font;
        grid->titles->Changed(index);
    }
}

void TColumnEh::SetTitleAlignment(Qt::Alignment alignment) {
    if (auto* title = grid->titles->At(index)) {
        title->alignment = alignment;
        grid->titles->Changed(index);
    }
}

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent), titles(new TGridTitles(this)) {
    static const bool accessibleInstalled = (QAccessible::installFactory(GridFactory), true);
    Q_UNUSED(accessibleInstalled);
    // An event sent while the table view was being built may have made Qt's own interface.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(this)));
    setVerticalHeader(new TGridIndicator(this));
    // Every row as high as the next: the view never measures rows, however many there are.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setItemDelegate(new TGridCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    setModel(titles);
    connect(titles, &QAbstractItemModel::modelAboutToBeReset, this, &TDBGridEh::SaveSections);
    connect(titles, &QAbstractItemModel::modelReset, this, [this] {
        titles->Sync(font());
        RestoreSections();
        FollowDataSet();
    });
}

TDBGridEh::~TDBGridEh() = default;

void TDBGridEh::SetDataSource(TMyDataSource* dataSource) {
    disconnect(dataSetConnection);
    source = dataSource;
    titles->setSourceModel(dataSource);
    titles->Sync(font());
    if (TMyQuery* query = DataSet())
        dataSetConnection =
            connect(query, &TMyQuery::CurrentChanged, this, &TDBGridEh::FollowDataSet);
    FollowDataSet();
}

TMyDataSource* TDBGridEh::DataSource() const {
    return source;
}

TMyQuery* TDBGridEh::DataSet() const {
    return source ? source->DataSet() : nullptr;
}

QStyleOptionViewItem TDBGridEh::CellStyle(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    if (index == currentIndex() && hasFocus())
        option.state |= QStyle::State_HasFocus;
    static_cast<const TGridCellDelegate*>(itemDelegate())->Style(&option, index);
    return option;
}

int TDBGridEh::ColumnCount() const {
    return titles->columnCount();
}

// The grid keeps Tab for its columns; Ctrl+Tab and Ctrl+Shift+Tab leave it for the next and
// the previous control, as a text box that keeps Tab does, and the current row stays as it is.
void TDBGridEh::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool back =
            event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(!back); // the view's own would move between the cells
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous); // QTableView's would tell its numbering
    TellCell(this, QAccessible::Focus, current);
    verticalHeader()->viewport()->update();
    if (following || !current.isValid() || current.row() == previous.row())
        return;
    if (TMyQuery* query = DataSet(); query && query->RecNo() != current.row())
        query->SetRecNo(current.row());
}

void TDBGridEh::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected); // as in currentChanged
    TellCell(this, QAccessible::SelectionAdd, selected.indexes().value(0));
    TellCell(this, QAccessible::SelectionRemove, deselected.indexes().value(0));
}

// Keeps the columns' widths and visibility when the data set is read again.
void TDBGridEh::SaveSections() {
    savedSections.clear();
    // A refresh resets twice (rows dropped, rows read): the column survives the empty middle.
    if (currentIndex().isValid())
        savedColumn = currentIndex().column();
    QHeaderView* header = horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        savedSections.push_back({header->isSectionHidden(i), header->sectionSize(i)});
}

void TDBGridEh::RestoreSections() {
    QHeaderView* header = horizontalHeader();
    if (static_cast<int>(savedSections.size()) == header->count()) {
        for (int i = 0; i < header->count(); ++i) {
            header->setSectionHidden(i, savedSections[i].hidden);
            header->resizeSection(i, savedSections[i].size);
        }
    }
    savedSections.clear();
}

// Makes the data set's current record the grid's current row.
void TDBGridEh::FollowDataSet() {
    TMyQuery* query = DataSet();
    const int row = query ? query->RecNo() : -1;
    QItemSelectionModel* selection = selectionModel();
    if (row < 0 || row >= titles->rowCount()) {
        verticalHeader()->viewport()->update();
        return;
    }
    int column = currentIndex().isValid() ? currentIndex().column() : savedColumn;
    if (column < 0 || column >= titles->columnCount() || isColumnHidden(column)) {
        column = 0;
        while (column < titles->columnCount() - 1 && isColumnHidden(column))
            ++column;
    }
    const QModelIndex target = titles->index(row, column);
    if (target == currentIndex())
        return;
    following = true;
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    following = false;
}
