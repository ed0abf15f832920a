#pragma once

#include <QFont>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <functional>
#include <vector>

class TGridTitles;
class TMyDataSource;
class TMyQuery;

class TDBGridEh;

// One grid column: a handle on column `index` of its grid, which makes one column per column
// of the data set when it opens.
class TColumnEh {
public:
    TColumnEh(TDBGridEh* grid, int index) : grid(grid), index(index) {}

    void SetVisible(bool visible);
    void SetWidth(int width);

    void SetTitleCaption(const QString& caption);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    void SetTitleAlignment(Qt::Alignment alignment);

private:
    TDBGridEh* grid;
    int index;
};

// A read-only data grid over a TMyDataSource: titles, an indicator column marking the current
// record, and the current record of the data set kept as the grid's current row both ways.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    // Called for every data cell before it is drawn the default way; may change font and colours.
    using DrawColumnCellEvent =
        std::function<void(QStyleOptionViewItem& option, const QModelIndex& index)>;

    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    void SetDataSource(TMyDataSource* source);
    TMyDataSource* DataSource() const;
    TMyQuery* DataSet() const;

    int ColumnCount() const;
    TColumnEh Columns(int index) { return TColumnEh(this, index); }

    DrawColumnCellEvent OnDrawColumnCell;
    // What assistive technology is told of a row besides its cells (its cells' description).
    std::function<QString(int row)> RowDescription;

    // The style a data cell is drawn with, its drawing event applied.
    QStyleOptionViewItem CellStyle(const QModelIndex& index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    friend class TColumnEh;

    struct SectionState {
        bool hidden;
        int size;
    };

    void SaveSections();
    void RestoreSections();
    void FollowDataSet();

    QPointer<TMyDataSource> source;
    TGridTitles* titles;
    std::vector<SectionState> savedSections;
    int savedColumn = -1;
    bool following = false;
    QMetaObject::Connection dataSetConnection;
};
