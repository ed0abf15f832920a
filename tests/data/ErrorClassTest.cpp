// Which failure an error number stands for, as the actions ask it.
#include "data/EMyError.h"

#include <QTest>

#include <errmsg.h>
#include <mysqld_error.h>

// Builds an error from a bare number and checks how its predicates sort it, with no server
// involved. Each data function lists numbers with their expected answers, and the slot of the same
// name runs once per row. Numbers come from the client library, the server and the program's own
// constants, all held in one integer code. The slots ask in turn whether the connection is lost
// and a change may have run, which login refusal occurred, what the connection's number checks
// answer, and whether a record is in use.
class ErrorClassTest : public QObject {
    Q_OBJECT
private slots:
    // Lost and mayHaveRun are separate questions: a connection can be gone while the request
    // certainly did not run, as in the row for a server already gone before the request.
    void classes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("mayHaveRun");
        QTest::newRow("refused before sending") << EMyError::Unsent << false << false;
        QTest::newRow("gone before the request") << CR_SERVER_GONE_ERROR << true << false;
        QTest::newRow("lost during the request") << CR_SERVER_LOST << true << true;
        QTest::newRow("killed by the server") << ER_CONNECTION_KILLED << true << false;
        QTest::newRow("foreign key") << ER_ROW_IS_REFERENCED_2 << false << false;
        QTest::newRow("trigger's SIGNAL") << ER_SIGNAL_EXCEPTION << false << false;
        // This server number lies above CR_MIN_ERROR (2000), where the client library's numbers
        // begin, so being in that range alone must not count as a lost connection.
        QTest::newRow("MySQL 8 server number") << 3819 << false << false;
        // A damaged answer leaves the exchange out of step: the connection goes, and a change may
        // have been made before the answer broke.
        QTest::newRow("malformed packet") << CR_MALFORMED_PACKET << true << true;
        QTest::newRow("row past its packet") << CR_UNKNOWN_ERROR << true << true;
        QTest::newRow("out of step") << CR_COMMANDS_OUT_OF_SYNC << true << true;
        QTest::newRow("packet too large") << CR_NET_PACKET_TOO_LARGE << true << true;
        // Unlike CR_SERVER_LOST, this read failure counts neither as a lost connection nor as a
        // change that may have run.
        QTest::newRow("Connector/C's own read failure") << CR_ERR_NET_READ << false << false;
        QTest::newRow("login method refused here, clear text")
            << EMyError::ClearTextRefusal << false << false;
        QTest::newRow("login method refused here, sha256_password")
            << EMyError::Sha256Refusal << false << false;
        QTest::newRow("login method refused here, full authentication")
            << EMyError::FullAuthRefusal << false << false;
        QTest::newRow("server's proof of its certificate refused here")
            << EMyError::ServerProofRefusal << false << false;
        QTest::newRow("server's key not the pinned one")
            << EMyError::ServerKeyMismatch << false << false;
    }
    // The first two answers come from the row; the other two expectations are worked out from the
    // code.
    void classes() {
        QFETCH(int, code);
        const EMyError e(code, "message");
        QTEST(e.Lost(), "lost");
        QTEST(e.MayHaveRun(), "mayHaveRun");
        QCOMPARE(e.NotSent(), code == EMyError::Unsent);
        // Damaged is lost plus may have run, for a client number other than CR_SERVER_LOST.
        // CR_MALFORMED_PACKET (2027) meets every term; CR_SERVER_GONE_ERROR fails on MayHaveRun,
        // and 3819 passes the range test but fails on Lost.
        QCOMPARE(e.Damaged(),
                 code >= CR_MIN_ERROR && e.Lost() && e.MayHaveRun() && code != CR_SERVER_LOST);
    }

    // Each refusal of the login is told by its own predicate and by no other, so that the
    // operator reads its own message.
    void refusals_data() {
        QTest::addColumn<int>("code");
        // The text must equal one of the names in the predicate list of refusals(), or the row
        // cannot pass.
        QTest::addColumn<QString>("told");
        QTest::newRow("clear text") << EMyError::ClearTextRefusal << "clear text";
        QTest::newRow("sha256_password") << EMyError::Sha256Refusal << "sha256";
        QTest::newRow("full authentication") << EMyError::FullAuthRefusal << "full";
        QTest::newRow("server's proof") << EMyError::ServerProofRefusal << "proof";
        QTest::newRow("server's key") << EMyError::ServerKeyMismatch << "key";
        QTest::newRow("method not used") << CR_PLUGIN_NOT_ALLOWED << "method";
        QTest::newRow("TLS") << CR_SSL_CONNECTION_ERROR << "tls";
        QTest::newRow("wrong password") << ER_ACCESS_DENIED_ERROR << "denied";
    }
    void refusals() {
        QFETCH(int, code);
        QFETCH(QString, told);
        const EMyError e(code, "message");
        // All eight answers are taken for every code, so a predicate that also answers for a
        // neighbouring refusal fails the row, not just one that stays silent.
        const QList<std::pair<QString, bool>> predicates{{"clear text", e.ClearTextRefused()},
                                                         {"sha256", e.Sha256Refused()},
                                                         {"full", e.FullAuthRefused()},
                                                         {"proof", e.ServerProofRefused()},
                                                         {"key", e.ServerKeyMismatched()},
                                                         {"method", e.AuthMethodRefused()},
                                                         {"tls", e.TlsRefused()},
                                                         {"denied", e.AccessDenied()}};
        // For the "key" row only ServerKeyMismatched() may be true; the failure message names the
        // predicate that answered wrongly.
        for (const auto& [name, answer] : predicates)
            QVERIFY2(answer == (name == told), qPrintable(name));
        // A refused login is not a lost connection, whichever side refused it.
        QVERIFY(!e.Lost());
    }

    // Only what keeps the row because it is needed is told as a record in use.
    // The numbers the connection tells apart for its own messages.
    void connectionNumbers_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("brokeOff");
        QTest::addColumn<bool>("nodeNotServing");
        QTest::newRow("lost during the request") << CR_SERVER_LOST << true << false;
        QTest::newRow("gone before the request") << CR_SERVER_GONE_ERROR << false << false;
        QTest::newRow("killed by the server") << ER_CONNECTION_KILLED << false << false;
        QTest::newRow("cluster node not primary") << ER_UNKNOWN_COM_ERROR << false << true;
        QTest::newRow("unknown command of another kind") << ER_UNKNOWN_ERROR << false << false;
    }
    // Both checks are static and take the bare number, so they can be asked before an EMyError
    // exists.
    void connectionNumbers() {
        QFETCH(int, code);
        QFETCH(bool, brokeOff);
        QFETCH(bool, nodeNotServing);
        QCOMPARE(EMyError::BrokeOffDuringRequest(code), brokeOff);
        QCOMPARE(EMyError::ClusterNodeNotServing(code), nodeNotServing);
    }

    void inUse_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("inUse");
        // Both foreign key numbers must count, and so must a trigger's SIGNAL, since either can
        // keep a row from being deleted. A missing right or a read-only server also stops the
        // deletion, but says nothing about the row being needed.
        QTest::newRow("foreign key") << ER_ROW_IS_REFERENCED_2 << true;
        QTest::newRow("foreign key, old number") << ER_ROW_IS_REFERENCED << true;
        QTest::newRow("trigger's SIGNAL") << ER_SIGNAL_EXCEPTION << true;
        QTest::newRow("no DELETE right") << ER_TABLEACCESS_DENIED_ERROR << false;
        QTest::newRow("read-only server") << ER_OPTION_PREVENTS_STATEMENT << false;
        QTest::newRow("lost") << CR_SERVER_LOST << false;
    }
    void inUse() {
        QFETCH(int, code);
        QTEST(EMyError(code, "message").InUse(), "inUse");
    }
};

QTEST_APPLESS_MAIN(ErrorClassTest)
#include "ErrorClassTest.moc"
