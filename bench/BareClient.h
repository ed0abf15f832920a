#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct st_mysql;
struct st_mysql_res;

// A bare Connector/C client: the floor the program's own reads are compared with, and the
// administrator's connection that fills the table and reads the server's counters.
class BareClient {
public:
    // The operator's way in: TCP, then the program's character-set statement.
    static BareClient Tcp(const QString& host, unsigned port, const QString& user,
                          const QString& password);
    // The administrator's way in: the server's socket, utf8mb4.
    static BareClient Socket(const QString& socket, const QString& user, const QString& password);

    // Runs a request (several statements allowed) and drains every result.
    void Exec(const QByteArray& sql);
    // Rows of a query as UTF-8 text (for small administrative reads).
    std::vector<std::vector<std::string>> Rows(const QByteArray& sql);

    // What the floor read yields: enough to keep the work from being optimised away.
    struct Walk {
        std::int64_t rows = 0;
        std::int64_t rawBytes = 0; // sum of the lengths of every fetched value
        std::int64_t checksum = 0;
    };
    // The floor: mysql_real_query + mysql_use_result, every row streamed, integers parsed, every
    // byte of every text read (summed) but not decoded.
    Walk ReadAll(const QByteArray& sql);
    // Decoding every text of a stored result from CP1251 into QString, and only that, timed
    // `runs` times over the same rows (milliseconds each).
    std::vector<double> DecodeMs(const QByteArray& sql, int runs);

private:
    struct Closer {
        void operator()(st_mysql* handle) const;
    };
    explicit BareClient(std::unique_ptr<st_mysql, Closer> handle) : mysql(std::move(handle)) {}
    [[noreturn]] void Fail(const char* what) const;
    void Drain(); // the results after the first

    std::unique_ptr<st_mysql, Closer> mysql;
};

// CP1251 bytes to UTF-16, by table: the cheapest conversion a reader of this text can do.
QString DecodeCp1251(const char* data, std::size_t length);
// UTF-16 to CP1251 for the literals of the floor's own statements; '?' for what CP1251 lacks.
QByteArray EncodeCp1251(const QString& text);
