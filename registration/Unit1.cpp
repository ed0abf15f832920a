/*
 * Builds the main window's fixed layout, ties its buttons and picker to their handlers, and
 * switches it between locked and usable. The constructor creates the controls and leaves those
 * that need a server disabled. When the connection reports its loss, the window is locked again
 * and the picker emptied, ready for another connect. Closing the window drops a live connection.
 * The picker and the global id list belong together: a position in one is a position in the other.
 */
#include "registration/Unit1.h"

#include "data/TMyConnection.h"
#include "platform/AccessibleRole.h"
#include "platform/DesktopFont.h"
#include "platform/Guard.h"
#include "platform/LiveWait.h"
#include "platform/TRzButton.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"
#include "platform/TRzLabel.h"
#include "platform/TRzPasswordEdit.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>

#include <utility>

// One list for the whole process, parallel to RzComboBox1's items: RzButton1Click registers
// PersonIds[2] when the item at index 2 is picked. Whatever changes one must change the other.
TIntDynVector PersonIds;

namespace {

// Returns the pointer with its own type, so a control can be created, placed and stored in its
// typed member in one expression.
template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Sets a position but no size. The buddy must already exist, so the constructor creates each box
// before its label; the member pointers hold nothing usable until assigned.
TRzLabel* Caption(TRzLabel* label, const char* name, int left, int top, QWidget* buddy) {
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// A fixed dialog frame: title, system menu and close button, no minimise or maximise button.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvalin_registrator"));
    setFont(DesktopFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // The controls sit at absolute positions with no layout to move them. RzButton1 ends at 344 +
    // 105 = 449 across and 216 + 49 = 265 down, just inside 457 by 272.
    setFixedSize(457, 272);

    RzButton1 = Place(new TRzButton(QStringLiteral("Зарегистрировать пользователя"), this),
                      "RzButton1", 344, 216, 105, 49);
    MyConnection1 = new TMyConnection(this);
    MyConnection1->setObjectName(QStringLiteral("MyConnection1"));
    // Every wait for the server keeps the windows live; a window closed meanwhile ends the action
    // silently and then closes.
    MyConnection1->SetWaiter(LiveWait::For<ServerCall>);
    RzEdit1 = Place(new TRzEdit(this), "RzEdit1", 48, 48, 97, 21);
    RzLabel1 = Caption(new TRzLabel(QStringLiteral("Логин"), this), "RzLabel1", 8, 48, RzEdit1);
    RzEdit2 = Place(new TRzPasswordEdit(this), "RzEdit2", 208, 48, 97, 21);
    RzLabel3 = Caption(new TRzLabel(QStringLiteral("Пароль"), this), "RzLabel3", 160, 48, RzEdit2);
    RzButton2 =
        Place(new TRzButton(QStringLiteral("Подключиться!"), this), "RzButton2", 336, 48, 107, 25);
    Server = Place(new TRzEdit(this), "Server", 48, 14, 97, 21);
    RzLabel4 = Caption(new TRzLabel(QStringLiteral("Сервер"), this), "RzLabel4", 8, 16, Server);
    RzEdit3 = Place(new TRzEdit(this), "RzEdit3", 120, 134, 177, 21);
    RzLabel2 = Caption(new TRzLabel(QStringLiteral("Логин_пользователя:"), this), "RzLabel2", 8,
                       136, RzEdit3);
    RzEdit4 = Place(new TRzEdit(this), "RzEdit4", 120, 166, 73, 21);
    RzLabel5 = Caption(new TRzLabel(QStringLiteral("Пароль:"), this), "RzLabel5", 8, 168, RzEdit4);
    RzComboBox1 = Place(new TRzComboBox(this), "RzComboBox1", 120, 102, 305, 21);
    RzLabel6 = Caption(new TRzLabel(QStringLiteral("Соответствие имени"), this), "RzLabel6", 8, 104,
                       RzComboBox1);
    RzButton3 = Place(new TRzButton(QStringLiteral("Генерация пароля"), this), "RzButton3", 320,
                      166, 129, 25);
    RzEdit5 = Place(new TRzEdit(this), "RzEdit5", 264, 166, 33, 21);
    RzLabel7 =
        Caption(new TRzLabel(QStringLiteral("Символов"), this), "RzLabel7", 208, 168, RzEdit5);
    DB = Place(new TRzEdit(this), "DB", 208, 14, 97, 21);
    RzLabel8 = Caption(new TRzLabel(QStringLiteral("БД"), this), "RzLabel8", 184, 16, DB);
    RzButton4 = Place(new TRzButton(QStringLiteral("+"), this), "RzButton4", 424, 102, 25, 21);

    RzEdit1->setText(QStringLiteral("root"));
    // Read as a number by RzButton3Click, so the generator makes six letters unless the operator
    // changes it.
    RzEdit5->setText(QStringLiteral("6"));

    // The two login and password pairs differ on the screen only by a suffix or a colon; their
    // descriptions tell a screen reader's user which account each box belongs to; every button's
    // says what it does.
    const std::pair<QWidget*, const char*> descriptions[] = {
        {Server, "Адрес сервера MySQL"},
        {DB, "Схема на сервере MySQL с таблицей сотрудников"},
        {RzEdit1, "Пользователь MySQL, под которым программа подключается к серверу"},
        {RzEdit2, "Пароль пользователя MySQL, под которым программа подключается к серверу"},
        {RzComboBox1, "Сотрудник, которому выдаётся учётная запись"},
        {RzEdit3, "Логин учётной записи выбранного сотрудника"},
        {RzEdit4, "Пароль учётной записи выбранного сотрудника"},
        {RzEdit5, "Число символов в генерируемом пароле сотрудника"},
        {RzButton2, "Подключается к серверу MySQL под пользователем из полей «Логин» и «Пароль»"},
        {RzButton3, "Заполняет поле «Пароль:» случайными латинскими буквами, столько, сколько "
                    "указано в поле «Символов»"},
        {RzButton1,
         "Записывает выбранному сотруднику логин и пароль из полей «Логин_пользователя:» "
         "и «Пароль:»"},
        {RzButton4, "Открывает справочник сотрудников, где их добавляют и удаляют"},
    };
    // The descriptions are Cyrillic text in UTF-8, which the QLatin1String used for object names
    // would garble.
    for (const auto& [control, description] : descriptions)
        control->setAccessibleDescription(QString::fromUtf8(description));
    // "+" alone says nothing of what it opens.
    RzButton4->setAccessibleName(QStringLiteral("Справочник сотрудников"));
    SetAccessibleRole(this, QAccessible::Window);

    // Without this, Tab would follow the order of creation, which begins with RzButton1. Each call
    // links one pair, so the pairs must run from first to last: Server to DB, then DB to RzEdit1.
    const QList<QWidget*> tabOrder = {Server,      DB,        RzEdit1,   RzEdit2,
                                      RzButton2,   RzEdit3,   RzEdit4,   RzEdit5,
                                      RzComboBox1, RzButton3, RzButton1, RzButton4};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    for (QWidget* control : ConnectedControls())
        control->setEnabled(false);
    Server->setFocus();
    connect(MyConnection1, &TMyConnection::Lost, this, &TForm1::ConnectionLost);

    // Handlers may throw, as RzButton4Click does after an abandoned write, and an exception must
    // not leave a slot into Qt's event loop; hence the wrapper round each click.
    connect(RzButton1, &QPushButton::clicked, this, GuardedAction([this] { RzButton1Click(); }));
    connect(RzButton2, &QPushButton::clicked, this, GuardedAction([this] { RzButton2Click(); }));
    connect(RzButton3, &QPushButton::clicked, this, GuardedAction([this] { RzButton3Click(); }));
    connect(RzButton4, &QPushButton::clicked, this, GuardedAction([this] { RzButton4Click(); }));
    RzComboBox1->OnDropDown = [this] { RzComboBox1DropDown(); };
}

// Valid only once the constructor has assigned all seven pointers. A new control that needs the
// server belongs here, or it stays usable while disconnected.
QList<QWidget*> TForm1::ConnectedControls() const {
    return {RzButton1, RzEdit3, RzEdit4, RzComboBox1, RzButton3, RzEdit5, RzButton4};
}

// Back to the state before connecting, with every typed text kept, so that the operator can
// connect again to this or another server.
void TForm1::ConnectionLost() {
    // Emptied together, so that ids read from one server cannot be used on the next: with
    // PersonIds empty, RzButton1Click refuses any index.
    RzComboBox1->Clear();
    PersonIds.clear();
    for (QWidget* control : ConnectedControls())
        control->setEnabled(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Server, DB, RzEdit1, RzEdit2, RzButton2})
        control->setEnabled(true);
    // Disabling the focused control leaves the keyboard without a target. This comes after the
    // enabling above because a disabled button cannot take focus.
    if (!focusWidget() || !focusWidget()->isEnabled())
        RzButton2->setFocus();
}

void TForm1::FormClose() {
    if (MyConnection1->Connected())
        MyConnection1->SetConnected(false);
}

// Centred on the screen when first shown; later shows come from the window system (restore).
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The available area leaves out panels and taskbars. Both frameGeometry and move count the
    // title bar and borders, so the whole frame is centred: a 457 by 300 frame in a 1920 by 1040
    // area at the origin goes to (731, 370).
    const QRect area = screen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The guarded call runs at once, before the event is accepted; FormClose returns nothing, so
    // it has no say in whether the window closes.
    Guarded([this] { FormClose(); })();
    event->accept();
}
