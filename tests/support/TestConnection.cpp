/*
 * Builds the operator's client connection from the run's settings, and reads the server's
 * per-session statement counter through such a connection.
 */
#include "tests/support/TestDb.h"

#include "data/TMyConnection.h"

namespace TestDb {

std::unique_ptr<TMyConnection> OperatorConnection(bool connect, QObject* owner) {
    auto connection = std::make_unique<TMyConnection>(owner);
    connection->Username = User();
    connection->Password = Password();
    connection->Server = QStringLiteral("127.0.0.1");
    connection->Port = Port();
    if (connect)
        connection->SetConnected(true);
    return connection;
}

int Questions(TMyConnection& connection) {
    int questions = -1;
    connection.Request("SHOW SESSION STATUS LIKE 'Questions'",
                       [&questions](char** cells, const unsigned long* lengths) {
                           // The row is name, value, so cells[1] holds the count; without a row
                           // the result stays -1.
                           questions = QByteArray(cells[1], qsizetype(lengths[1])).toInt();
                       });
    return questions;
}

} // namespace TestDb
