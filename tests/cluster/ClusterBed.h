#pragma once

// The three-node Galera cluster of the test run (scripts/galera-cluster), as the launcher
// (run-test.sh) describes it in the environment. Only the cluster tests read these variables.

#include <QString>
#include <QStringList>

#include <memory>

struct st_mysql;
class TForm1;

namespace ClusterBed {

QString Node(int node); // ORVALIN_CLUSTER_NODEn: the address the operator types, port 3306
QString User();         // ORVALIN_CLUSTER_USER: the operator, with every right
QString Password();

// A root session on one node over its socket, utf8mb4. With syncWait, reads wait until the node
// has applied every commit the cluster made before them (wsrep_sync_wait), so a read on another
// node sees what the program has just committed. A failing statement throws.
class Session {
public:
    explicit Session(int node, bool syncWait = true);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs statements; the first column of the first result set's rows.
    QStringList Run(const QString& sql);
    // The first cell of the first row, empty when there is none.
    QString Value(const QString& sql) { return Run(sql).value(0); }

private:
    st_mysql* mysql;
    bool syncWait;
};

// Runs the cluster script's COMMAND (node-stop, node-start, isolate, rejoin) on one node; true
// once it has succeeded (it waits until the cluster is in the state asked for).
bool Control(const QString& command, int node);

// Creates (dropping first) a schema with the person tables through node 1.
void CreateSchema(const QString& schema);
// One employee's account as a node holds it: "login|digest|registered mark", NULL as "NULL".
QString AccountOn(int node, const QString& schema, int id);
// The same for the account of that login with the MD5 digest of an ASCII password.
QString Account(const QString& login, const QByteArray& password);

// A server status value of one node.
QString Status(int node, const QString& name);

// A fresh main window aimed at `node`, shown; PersonIds emptied as at program start.
std::unique_ptr<TForm1> NewForm(int node, const QString& schema);
// Types the operator's login and presses "Подключиться!".
void PressConnect(TForm1& form);

} // namespace ClusterBed
