#pragma once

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
    ~TForm1() override;

    TRzButton* RzButton1;
    TMyConnection* MyConnection1;
    TRzEdit* RzEdit1;
    TRzLabel* RzLabel1;
    TRzLabel* RzLabel3;
    TRzEdit* RzEdit2;
    TRzButton* RzButton2;
    TRzLabel* RzLabel4;
    TRzEdit* Server;
    TRzLabel* RzLabel2;
    TRzLabel* RzLabel5;
    TRzEdit* RzEdit3;
    TRzEdit* RzEdit4;
    TRzLabel* RzLabel6;
    TRzComboBox* RzComboBox1;
    TRzButton* RzButton3;
    TRzLabel* RzLabel7;
    TRzEdit* RzEdit5;
    TRzEdit* DB;
    TRzLabel* RzLabel8;
    TRzButton* RzButton4;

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

extern TForm1* Form1;
extern TIntDynVector PersonIds;

// EmployeePicker.cpp
void FillComboFromQuery(TRzComboBox* combo, TIntDynVector& ids, TMyQuery& query,
                        const QString& idField, const QString& textField);
