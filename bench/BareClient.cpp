/*
 * Runs SQL over one Connector/C connection and hands back nothing, text rows, a checksum or decode
 * timings. Tcp and Socket open that connection. Each request then sends its text, takes the first
 * result, frees it and lets Drain consume the rest, because the server's connection accepts no new
 * command while results are pending. Errors leave through Fail as exceptions carrying the handle's
 * own error number and text. Two free functions convert between CP1251 and UTF-16 through one
 * shared table.
 */
#include "bench/BareClient.h"

#include "data/Cp1251Table.h"

#include <mysql.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <stdexcept>

namespace {

// Frees the result on every way out, including an exception from Fail in the middle of a read.
struct ResultFree {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultFree>;

volatile std::int64_t decodedSink; // keeps the decoded texts from being optimised away

} // namespace

QString DecodeCp1251(const char* data, std::size_t length) {
    // CP1251 has one byte per character, so the final length is known up front. The text starts
    // uninitialized, so the loop must write every position.
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (std::size_t i = 0; i < length; ++i) {
        // Without the unsigned cast, a signed char 0xC0 would be -64, pass the ASCII test and skip
        // the table. As 192 it takes entry 0x40.
        const auto byte = static_cast<unsigned char>(data[i]);
        out[i] = byte < 0x80 ? char16_t(byte) : Cp1251High[byte - 0x80];
    }
    return text;
}

void BareClient::Closer::operator()(st_mysql* handle) const {
    mysql_close(handle);
}

BareClient BareClient::Tcp(const QString& host, unsigned port, const QString& user,
                           const QString& password) {
    std::unique_ptr<st_mysql, Closer> handle(mysql_init(nullptr));
    if (!mysql_real_connect(handle.get(), host.toUtf8().constData(), user.toUtf8().constData(),
                            password.toUtf8().constData(), nullptr, port, nullptr,
                            CLIENT_MULTI_STATEMENTS)) {
        // The handle moves into a client so that Fail can still read the error from it; the
        // exception then closes it.
        BareClient failed(std::move(handle));
        failed.Fail("connect");
    }
    BareClient client(std::move(handle));
    // Two statements in one request, which the server accepts only because of
    // CLIENT_MULTI_STATEMENTS above.
    client.Exec("SET NAMES cp1251; set character_set_database=cp1251;");
    return client;
}

BareClient BareClient::Socket(const QString& socket, const QString& user, const QString& password) {
    std::unique_ptr<st_mysql, Closer> handle(mysql_init(nullptr));
    mysql_optionsv(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    unsigned protocol = MYSQL_PROTOCOL_SOCKET;
    mysql_optionsv(handle.get(), MYSQL_OPT_PROTOCOL, &protocol);
    // A null argument enables LOAD DATA LOCAL INFILE. Like the other options, it must be set
    // before connecting.
    mysql_optionsv(handle.get(), MYSQL_OPT_LOCAL_INFILE, nullptr);
    if (!mysql_real_connect(handle.get(), nullptr, user.toUtf8().constData(),
                            password.toUtf8().constData(), nullptr, 0, socket.toUtf8().constData(),
                            CLIENT_MULTI_STATEMENTS)) {
        BareClient failed(std::move(handle));
        failed.Fail("connect (admin)");
    }
    return BareClient(std::move(handle));
}

void BareClient::Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + ": " + std::to_string(mysql_errno(mysql.get())) +
                             " " + mysql_error(mysql.get()));
}

// mysql_next_result gives 0 for another result, -1 when none is left and a positive number when a
// later statement failed, so an error in the second statement of a request surfaces here.
void BareClient::Drain() {
    for (;;) {
        const int next = mysql_next_result(mysql.get());
        if (next > 0)
            Fail("next result");
        if (next < 0)
            return;
        Result(mysql_store_result(mysql.get()));
        if (mysql_errno(mysql.get()) != 0)
            Fail("result");
    }
}

void BareClient::Exec(const QByteArray& sql) {
    if (mysql_real_query(mysql.get(), sql.constData(), static_cast<unsigned long>(sql.size())))
        Fail(sql.left(60).constData());
    // A null result is normal for a statement without rows, such as an INSERT; only the error
    // number tells it from a failure.
    Result(mysql_store_result(mysql.get()));
    if (mysql_errno(mysql.get()) != 0)
        Fail("result");
    Drain();
}

std::vector<std::vector<std::string>> BareClient::Rows(const QByteArray& sql) {
    if (mysql_real_query(mysql.get(), sql.constData(), static_cast<unsigned long>(sql.size())))
        Fail(sql.left(60).constData());
    Result result(mysql_store_result(mysql.get()));
    if (!result)
        Fail("store");
    std::vector<std::vector<std::string>> rows;
    const unsigned columns = mysql_num_fields(result.get());
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        auto& out = rows.emplace_back();
        // NULL and an empty text both become an empty string, so callers can't tell them apart.
        for (unsigned c = 0; c < columns; ++c)
            out.emplace_back(row[c] ? std::string(row[c], lengths[c]) : std::string());
    }
    result.reset();
    Drain();
    return rows;
}

BareClient::Walk BareClient::ReadAll(const QByteArray& sql) {
    if (mysql_real_query(mysql.get(), sql.constData(), static_cast<unsigned long>(sql.size())))
        Fail(sql.left(60).constData());
    // Rows stream from the server as they are fetched, so the time includes the transfer and no
    // full copy is held in memory.
    Result result(mysql_use_result(mysql.get()));
    if (!result)
        Fail("use");
    Walk walk;
    const unsigned columns = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        for (unsigned c = 0; c < columns; ++c) {
            walk.rawBytes += static_cast<std::int64_t>(lengths[c]);
            if (!row[c] || lengths[c] == 0)
                continue;
            if (IS_NUM(fields[c].type)) {
                // The value stays 0 if the number doesn't fit 32 bits; "42" adds 42 to the
                // checksum.
                std::int32_t value = 0;
                std::from_chars(row[c], row[c] + lengths[c], value);
                walk.checksum += value;
            } else {
                // Every byte read, as a client that uses the text must, but not decoded:
                // decoding is measured on its own (DecodeMs).
                std::uint32_t sum = 0;
                for (unsigned long i = 0; i < lengths[c]; ++i)
                    sum += static_cast<unsigned char>(row[c][i]);
                walk.checksum += sum;
            }
        }
        ++walk.rows;
    }
    // mysql_fetch_row returns null both after the last row and on a broken read, so the error
    // number decides.
    if (mysql_errno(mysql.get()) != 0)
        Fail("fetch");
    result.reset();
    Drain();
    return walk;
}

std::vector<double> BareClient::DecodeMs(const QByteArray& sql, int runs) {
    if (mysql_real_query(mysql.get(), sql.constData(), static_cast<unsigned long>(sql.size())))
        Fail(sql.left(60).constData());
    // The whole result is stored first, which keeps network time out of the measured runs.
    Result result(mysql_store_result(mysql.get()));
    if (!result)
        Fail("store");
    const unsigned columns = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    std::vector<double> spent;
    for (int run = 0; run < runs; ++run) {
        // Each run has to rewind, since the previous one left the cursor behind the last row.
        mysql_data_seek(result.get(), 0);
        std::int64_t checksum = 0;
        const auto start = std::chrono::steady_clock::now();
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            const unsigned long* lengths = mysql_fetch_lengths(result.get());
            for (unsigned c = 0; c < columns; ++c)
                if (row[c] && !IS_NUM(fields[c].type))
                    checksum += DecodeCp1251(row[c], lengths[c]).size();
        }
        const std::chrono::duration<double, std::milli> time =
            std::chrono::steady_clock::now() - start;
        spent.push_back(time.count());
        decodedSink = checksum;
    }
    result.reset();
    Drain();
    return spent;
}

QByteArray EncodeCp1251(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        const auto* found = std::find(Cp1251High.begin(), Cp1251High.end(), c.unicode());
        // The reverse of DecodeCp1251: a character found at entry 0x40 becomes byte 0x80 + 0x40 =
        // 0xC0.
        bytes.append(found == Cp1251High.end()
                         ? '?'
                         : static_cast<char>(0x80 + (found - Cp1251High.begin())));
    }
    return bytes;
}
