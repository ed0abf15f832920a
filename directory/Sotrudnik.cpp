#include "directory/Sotrudnik.h"

#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyDataSource.h"
#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/TLabeledEdit.h"
#include "platform/AccessibleRole.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopFont.h"
#include "platform/FreeMemory.h"
#include "platform/Guard.h"
#include "platform/LiveWait.h"
#include "platform/ReadableColor.h"
#include "platform/StillPicture.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionViewItem>

namespace {

// Listing columns: prs_id, prs_name, prs_position, prs_login.
constexpr int IdColumn = 0;
constexpr int NameColumn = 1;
constexpr int PositionColumn = 2;
constexpr int LoginColumn = 3;

QPushButton* MakeButton(const QString& caption, const QRect& geometry, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false); // Enter starts no action
    button->setDefault(false);
    button->setGeometry(geometry);
    return button;
}

} // namespace

// The title bar's colour is the window system's own and Qt does not know it; the highlight is
// the same family in the desktop's scheme, light or dark.
QColor RegisteredMark(const QPalette& palette) {
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
    // Every cell of a registered employee asks, and finding the shade tries 256 of them: kept for
    // the palette it was found for.
    static QColor forHighlight, forBase, forInactive, mark;
    if (!mark.isValid() || highlight != forHighlight || base != forBase ||
        inactive != forInactive) {
        mark = ReadableShade(highlight, {{base, 4.5}, {highlight, 3.0}, {inactive, 3.0}});
        forHighlight = highlight;
        forBase = base;
        forInactive = inactive;
    }
    return mark;
}

// A fixed-size window: a maximise button would do nothing, so there is none.
TForm5::TForm5(QWidget* owner, TMyConnection* connection, std::function<QString()> schemaName,
               bool showWhileReading)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      connection(connection), schemaName(std::move(schemaName)),
      showWhileReading(showWhileReading) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Справочник \"Сотрудники\""));
    setFont(DesktopFont());
    setFixedSize(561, 305);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->virtualGeometry().center() - rect().center());

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(0, 0, 561, 249);
    LabeledEdit1 = new TLabeledEdit(QStringLiteral("ФИО"), this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setGeometry(8, 272, 169, 21);
    LabeledEdit2 = new TLabeledEdit(QStringLiteral("Должность"), this);
    LabeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    LabeledEdit2->setGeometry(192, 272, 121, 21);
    Button1 = MakeButton(QStringLiteral("Добавить"), {400, 272, 75, 25}, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = MakeButton(QStringLiteral("Удалить"), {480, 272, 75, 25}, this);
    Button2->setObjectName(QStringLiteral("Button2"));
    setTabOrder(DBGridEh1, LabeledEdit1);
    setTabOrder(LabeledEdit1, LabeledEdit2);
    setTabOrder(LabeledEdit2, Button1);
    setTabOrder(Button1, Button2);

    SetAccessibleRole(this, QAccessible::Dialog);
    DBGridEh1->setAccessibleName(QStringLiteral("Сотрудники"));
    DBGridEh1->setAccessibleDescription(
        QStringLiteral("Действующие сотрудники по алфавиту. Tab переходит между столбцами, "
                       "Ctrl+Tab и Ctrl+Shift+Tab выводят из таблицы"));
    Button1->setAccessibleDescription(
        QStringLiteral("Добавляет сотрудника с ФИО и должностью из полей под таблицей"));
    Button2->setAccessibleDescription(
        QStringLiteral("Удаляет сотрудника, выбранного в таблице, если у него нет учётной записи"));

    DBGridEh1->OnDrawColumnCell = [this](QStyleOptionViewItem& option, const QModelIndex& index) {
        Guarded([&] { DBGridEh1DrawColumnCell(option, index); })();
    };
    // The mark is drawn only; a screen reader is told it in words.
    DBGridEh1->RowDescription = [this](int row) {
        return PersonQuery && !PersonQuery->Text(row, LoginColumn).isEmpty()
                   ? QStringLiteral("Есть учётная запись")
                   : QString();
    };
    connect(Button1, &QPushButton::clicked, this, GuardedAction([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, GuardedAction([this] { Button2Click(); }));
    connect(connection, &TMyConnection::Lost, this, &TForm5::ConnectionLost);

    // A failure here is reported and the window still opens, with an empty grid.
    Guarded([this] { FormCreate(); })();
}

TForm5::~TForm5() {
    ReleaseListing();
}

void TForm5::ShowModal() {
    LiveWait::RefuseModal();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TForm5::Closed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!isVisible())
        show();
    loop.exec(QEventLoop::DialogExec);
}

void TForm5::FormCreate() {
    PersonQuery = std::make_unique<TMyQuery>();
    PersonSource = std::make_unique<TMyDataSource>();
    PersonSource->SetDataSet(PersonQuery.get());
    DBGridEh1->SetDataSource(PersonSource.get());
    PersonQuery->Connection = connection;
    PersonQuery->SQL.clear();
    listedSchema = schemaName();
    PersonQuery->SQL.append(PersonTable::DirectoryListing(listedSchema));
    // The grid reads them by position.
    PersonQuery->ExpectedColumns = {QStringLiteral("prs_id"), QStringLiteral("prs_name"),
                                    QStringLiteral("prs_position"), QStringLiteral("prs_login")};
    // The deletion names its row by this number.
    PersonQuery->IntegerColumns = {QStringLiteral("prs_id")};
    connect(PersonQuery.get(), &TMyQuery::DataChanged, this, [this] {
        if (!columnsSetUp && PersonQuery->FieldCount() > 0)
            SetUpColumns();
    });
    if (showWhileReading)
        connect(PersonQuery.get(), &TMyQuery::RowsArrived, this, [this] {
            if (isVisible())
                return;
            setWindowModality(Qt::ApplicationModal);
            show();
        });
    BusyCursor busy;
    PersonQuery->Open();
}

void TForm5::SetUpColumns() {
    columnsSetUp = true;
    DBGridEh1->Columns(IdColumn).SetVisible(false);
    DBGridEh1->Columns(LoginColumn).SetVisible(false);
    DBGridEh1->Columns(NameColumn).SetTitleCaption(QStringLiteral("ФИО"));
    DBGridEh1->Columns(PositionColumn).SetTitleCaption(QStringLiteral("Должность"));
    DBGridEh1->Columns(NameColumn).SetWidth(250);
    DBGridEh1->Columns(PositionColumn).SetWidth(260);
    for (int column : {NameColumn, PositionColumn}) {
        TColumnEh title = DBGridEh1->Columns(column);
        QFont font = title.TitleFont();
        font.setBold(true);
        title.SetTitleFont(font);
    }
    for (int column : {NameColumn, PositionColumn})
        DBGridEh1->Columns(column).SetTitleAlignment(Qt::AlignCenter);
}

// What the window shows is from before the loss: it says so, and only closing is left to do.
void TForm5::ConnectionLost() {
    setWindowTitle(windowTitle() +
                   QStringLiteral(" — связь с сервером потеряна, список может быть устаревшим"));
    for (QWidget* control :
         std::initializer_list<QWidget*>{DBGridEh1, LabeledEdit1, LabeledEdit2, Button1, Button2})
        control->setEnabled(false);
}

void TForm5::FormClose() {
    ReleaseListing();
}

void TForm5::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); })();
    QWidget::closeEvent(event);
    emit Closed();
}

void TForm5::ReleaseListing() {
    // The grid lets go first, so it never draws from a released listing.
    DBGridEh1->SetDataSource(nullptr);
    const bool held = PersonQuery != nullptr;
    PersonQuery.reset();
    PersonSource.reset();
    if (held)
        ReturnFreeMemory();
}

// Marks the rows of employees with an account; the cell is then drawn the default way.
void TForm5::DBGridEh1DrawColumnCell(QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!PersonQuery || PersonQuery->Text(index.row(), LoginColumn).isEmpty())
        return;
    QFont font = option.font;
    font.setBold(true);
    font.setUnderline(true);
    font.setItalic(false);
    font.setStrikeOut(false);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    const QColor mark = RegisteredMark(option.palette);
    option.palette.setColor(QPalette::Text, mark);
    option.palette.setColor(QPalette::HighlightedText, mark);
}
