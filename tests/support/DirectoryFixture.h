#pragma once

#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "data/TMyQuery.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QueryHelpers.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemModel>
#include <QTest>

#include <memory>

// The operator's connection as the main window leaves it after connecting.
inline std::unique_ptr<TMyConnection> DirectoryConnection() {
    auto connection = TestDb::OperatorConnection();
    ExecuteDirect(*connection, QString::fromLatin1(PersonTable::CharsetStatement));
    return connection;
}

// A directory over `schema`, shown on the offscreen platform.
inline std::unique_ptr<TForm5> OpenDirectory(TMyConnection* connection, const QString& schema) {
    auto form = std::make_unique<TForm5>(nullptr, connection, [schema] { return schema; });
    form->show();
    return form;
}

// Column `column` of every row the grid shows, top to bottom.
inline QStringList GridColumn(const TForm5& form, int column) {
    const QAbstractItemModel* model = form.DBGridEh1->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

inline QStringList GridNames(const TForm5& form) {
    return GridColumn(form, 1);
}

// Names of the active employees as the server has them, by name.
inline QStringList ServerNames(const QString& schema) {
    return TestDb::AdminColumn(
        QStringLiteral("SELECT prs_name FROM `%1`.dm_person WHERE prs_exec = 1 ORDER BY prs_name")
            .arg(schema));
}

// Makes the row showing `name` the grid's current row, as a click on its name cell does.
inline void SelectName(TForm5& form, const QString& name) {
    const int row = GridNames(form).indexOf(name);
    QVERIFY2(row >= 0, qPrintable(name));
    QAbstractItemModel* model = form.DBGridEh1->model();
    const QRect cell = form.DBGridEh1->visualRect(model->index(row, 1));
    if (cell.isValid())
        QTest::mouseClick(form.DBGridEh1->viewport(), Qt::LeftButton, {}, cell.center());
    else
        form.DBGridEh1->setCurrentIndex(model->index(row, 1));
    QCOMPARE(form.DBGridEh1->currentIndex().row(), row);
}
