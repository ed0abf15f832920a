/*
 * Logs in as root over loopback TCP, on the port given by ORVALIN_TEST_PORT.
 */
#include "tests/support/AdminLogin.h"

#include <QtGlobal>

bool AdminLogin(MYSQL* mysql, const char* password, unsigned long flags) {
    const unsigned port = qEnvironmentVariableIntValue("ORVALIN_TEST_PORT");
    return mysql_real_connect(mysql, "127.0.0.1", "root", password, nullptr, port, nullptr, flags);
}
