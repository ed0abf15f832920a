#pragma once

#include "platform/PackedStringListModel.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class TMyConnection;
class TRzButton;
class TRzComboBox;
class TRzEdit;
class TRzLabel;

using TIntDynVector = std::vector<std::int32_t>;

// The main window.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // The controls keep the names they have always had; each comment says what it is on screen.
    TRzButton* RzButton1;         // registers the picked employee
    TMyConnection* MyConnection1; // the one connection to the MySQL server
    TRzEdit* RzEdit1;             // the MySQL user name ("Логин", "root" at start)
    TRzLabel* RzLabel1;           // "Логин", label of RzEdit1
    TRzLabel* RzLabel3;           // "Пароль", label of RzEdit2
    TRzEdit* RzEdit2;             // the MySQL password, shown as '*'
    TRzButton* RzButton2;         // "Подключиться!"
    TRzLabel* RzLabel4;           // "Сервер", label of Server
    TRzEdit* Server;              // the server's host name or address
    TRzLabel* RzLabel2;           // "Логин_пользователя:", label of RzEdit3
    TRzLabel* RzLabel5;           // "Пароль:", label of RzEdit4
    TRzEdit* RzEdit3;             // the new account's login
    TRzEdit* RzEdit4;             // the new account's password, shown in clear
    TRzLabel* RzLabel6;           // "Соответствие имени", label of RzComboBox1
    TRzComboBox* RzComboBox1;     // the employee picker: active employees by name
    TRzButton* RzButton3;         // "Генерация пароля"
    TRzLabel* RzLabel7;           // "Символов", label of RzEdit5
    TRzEdit* RzEdit5;             // letters in a generated password
    TRzEdit* DB;                  // the schema that holds dm_person
    TRzLabel* RzLabel8;           // "БД", label of DB
    TRzButton* RzButton4;         // "+": opens the staff directory

    // The controls locked until connected, in the order the connect action unlocks them.
    QList<QWidget*> ConnectedControls() const;

    // The DB box's text when PersonIds was last filled: its prs_ids name rows of that schema only.
    QString PersonIdsSchema;

    // Event handlers; each runs through the guard (platform/Guard.h).
    void RzButton1Click();      // RegisterAction.cpp
    void RzButton2Click();      // ConnectAction.cpp
    void FormClose();           // Unit1.cpp
    void RzButton3Click();      // PasswordGenerator.cpp
    void RzButton4Click();      // OpenDirectory.cpp
    void RzComboBox1DropDown(); // EmployeePicker.cpp
    void ConnectionLost();      // Unit1.cpp: MyConnection1 found the connection lost

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

class TMyQuery;

extern TIntDynVector PersonIds;

// EmployeePicker.cpp
// `room`: a list emptied by TRzComboBox::TakeItems, whose room the names fill again.
// openList: the box's list opens with the first screenful of names and grows while the rest
// comes (from within the box's OnDropDown).
void FillComboFromQuery(TRzComboBox* combo, TIntDynVector& ids, TMyQuery& query,
                        const QString& idField, const QString& textField,
                        PackedStringList room = {}, bool openList = false);
