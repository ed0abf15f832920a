#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QStyleOptionViewItem;
class StillPicture;
class TDBGridEh;
class TLabeledEdit;
class TMyConnection;
class TMyDataSource;
class TMyQuery;

// The employee directory: the active employees, those with an account marked, and the actions
// that add an employee and delete one without an account.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    // The window reads the schema name afresh, through schemaName, whenever it builds a statement.
    // showWhileReading: the window shows itself, modal, with the listing's first rows, and fills
    // while the rest comes (ShowModal then only waits for it to close).
    TForm5(QWidget* owner, TMyConnection* connection, std::function<QString()> schemaName,
           bool showWhileReading = false);
    ~TForm5() override;

    // Shows the window modal to the whole application and returns once it has closed.
    void ShowModal();

    TDBGridEh* DBGridEh1;       // the employees, account holders marked
    TLabeledEdit* LabeledEdit1; // "ФИО": full name of the employee to add
    TLabeledEdit* LabeledEdit2; // "Должность": position of the employee to add
    QPushButton* Button1;       // "Добавить"
    QPushButton* Button2;       // "Удалить": the current employee
    // A write's wait was ended by closing the window: the change may have reached the server,
    // which whoever opened the window tells once it has closed.
    bool WriteAbandoned = false;

    // Event handlers; each runs through the guard (platform/Guard.h).
    void FormCreate();
    void FormClose();
    void DBGridEh1DrawColumnCell(QStyleOptionViewItem& option, const QModelIndex& index);
    void Button1Click(); // DirectoryActions.cpp
    void Button2Click(); // DirectoryActions.cpp
    void ConnectionLost();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ReleaseListing();
    void SetUpColumns(); // once the listing's columns are known
    // The schema named when the listing was read, unless the DB box names another now: its
    // prs_ids are rows of that schema only. Otherwise says so (under `caption`) and returns null.
    std::optional<QString> ListedSchema(const QString& caption);
    void Write(TMyQuery& statement); // executes it, noting a wait that closing ended
    // Reads the listing again; the grid shows the old rows until the new ones are in, and with
    // `keepOnFailure` after a failure too, until a later refresh succeeds.
    void RefreshListing(bool keepOnFailure = false);

    QString listedSchema; // the DB box's text when the listing was built

    TMyConnection* connection;                   // the main window's connection
    std::function<QString()> schemaName;         // the main window's DB box
    std::unique_ptr<TMyQuery> PersonQuery;       // the listing the grid shows
    std::unique_ptr<TMyDataSource> PersonSource; // links it to the grid
    std::unique_ptr<StillPicture> lastRows;      // the rows before a refresh that failed
    bool showWhileReading;
    bool columnsSetUp = false;
};

// The colour that marks an employee with an account: the desktop's highlight colour in the shade
// that reads on the grid's base (4.5:1) and, in the current cell, on its highlight (3:1).
QColor RegisteredMark(const QPalette& palette);
