/*
 * Logs root in through the socket path held in ORVALIN_TEST_SOCKET, with no default schema
 * selected.
 */
#include "tests/support/AdminLogin.h"

#include <QByteArray>

bool AdminLogin(MYSQL* mysql, const char* password, unsigned long flags) {
    const QByteArray socket = qgetenv("ORVALIN_TEST_SOCKET");
    return mysql_real_connect(mysql, "localhost", "root", password, nullptr, 0, socket.constData(),
                              flags);
}
