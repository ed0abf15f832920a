/*
 * Builds the bench's schema and fills dm_person inside the server with a single INSERT ... SELECT
 * over a MariaDB sequence table, so no row travels from the client. All values derive from the row
 * number, so the same row count gives the same data on each run. FillPersons needs its steps in
 * order: schema, tables, rows, optional indexes, statistics.
 */
#include "bench/PersonFill.h"

#include "bench/BareClient.h"

#include <QFile>

#include <stdexcept>
#include <string>

namespace {

// Multiplicative hash of the row number: spreads the name parts so neighbours differ.
constexpr const char* hash = "MOD(seq * 2654435761, 4294967296)";

// The four lists are pasted into ELT calls in FillPersons, whose divisors are their lengths: 29
// surnames, 20 given names, 16 patronymics and 12 positions. Change a list and its divisor
// together: ELT gives NULL past the end, and CONCAT then makes the whole name NULL.
const char* const surnames = "'Иванов', 'Смирнова', 'Кузнецов', 'Попова', 'Васильев', "
                             "'Петрова', 'Соколов', 'Михайлова', 'Новиков', 'Фёдорова', "
                             "'Морозов', 'Волкова', 'Алексеев', 'Лебедева', 'Семёнов', "
                             "'Егорова', 'Павлов', 'Козлова', 'Степанов', 'Николаева', "
                             "'Орлов', 'Андреева', 'Макаров', 'Никитина', 'Захаров', "
                             "'Зайцева', 'Соловьёв', 'Борисова', 'Белоусов-Щербаков'";
const char* const givenNames = "'Александр', 'Елена', 'Дмитрий', 'Ольга', 'Сергей', 'Татьяна', "
                               "'Андрей', 'Наталья', 'Алексей', 'Ирина', 'Максим', 'Светлана', "
                               "'Владимир', 'Марина', 'Михаил', 'Екатерина', 'Николай', 'Анна', "
                               "'Евгений', 'Юлия'";
const char* const patronymics = "'Александрович', 'Сергеевна', 'Владимирович', 'Николаевна', "
                                "'Дмитриевич', 'Андреевна', 'Михайлович', 'Викторовна', "
                                "'Алексеевич', 'Юрьевна', 'Петрович', 'Игоревна', "
                                "'Васильевич', 'Олеговна', 'Евгеньевич', 'Анатольевна'";
const char* const positions = "'Инженер-программист', 'Главный бухгалтер', "
                              "'Специалист по кадрам', 'Менеджер по продажам', "
                              "'Начальник отдела снабжения', 'Оператор ЭВМ', "
                              "'Водитель-экспедитор', 'Юрисконсульт', 'Кладовщик', "
                              "'Инженер по охране труда', 'Секретарь-референт', 'Экономист'";

// Throws on an unreadable script, so that a missing file is not taken for an empty one.
QByteArray ReadSql(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + path);
    return file.readAll();
}

} // namespace

void FillPersons(BareClient& admin, const QString& schema, std::int64_t rows, bool indexed) {
    const QByteArray db = schema.toUtf8();
    // Drops whatever the schema held before. The USE matters to everything after it, since the
    // later statements name their tables without a schema.
    admin.Exec("DROP DATABASE IF EXISTS `" + db + "`; CREATE DATABASE `" + db +
               "` CHARACTER SET cp1251; USE `" + db + "`;");
    admin.Exec(ReadSql(ORVALIN_PERSON_TABLES_SQL));
    // The hash is read as mixed digits: the remainder by 29 picks the surname, the quotient by 29
    // the given name, and the quotient by 580 = 29 * 20 the patronymic. For seq 1 the hash is
    // 2654435761, giving ELT positions 19, 8 and 6: "Степанов Наталья Андреевна". Position and
    // registration use seq itself, so row 3 gets the login "user3" while rows 1 and 2 get NULL.
    const QByteArray insert =
        QStringLiteral(
            "INSERT INTO dm_person (prs_name, prs_position, prs_exec, prs_reg, prs_login, "
            "prs_password) SELECT CONCAT(ELT(1 + MOD(%1, 29), %2), ' ', "
            "ELT(1 + MOD(%1 DIV 29, 20), %3), ' ', ELT(1 + MOD(%1 DIV 580, 16), %4)), "
            "ELT(1 + MOD(seq, 12), %5), 1, IF(MOD(seq, 3) = 0, 1, 0), "
            "IF(MOD(seq, 3) = 0, CONCAT('user', seq), NULL), IF(MOD(seq, 3) = 0, MD5(seq), '') "
            "FROM seq_1_to_%6")
            .arg(QString::fromLatin1(hash), QString::fromUtf8(surnames),
                 QString::fromUtf8(givenNames), QString::fromUtf8(patronymics),
                 QString::fromUtf8(positions), QString::number(rows))
            .toUtf8();
    // These are session settings, turned off for the bulk insert only and turned on again before
    // the indexes are built.
    admin.Exec("SET unique_checks = 0; SET foreign_key_checks = 0;");
    admin.Exec(insert);
    admin.Exec("SET unique_checks = 1; SET foreign_key_checks = 1;");
    // The indexes after the rows: built once, sorted, rather than grown row by row.
    if (indexed)
        admin.Exec(ReadSql(ORVALIN_PERSON_INDEXES_SQL));
    // Refreshes the optimizer's statistics after the load, so that query plans rest on the filled
    // table; it comes last to take in the new indexes too.
    admin.Exec("ANALYZE TABLE dm_person;");
}

QString AddedName(int serial) {
    return QStringLiteral("Яковлева-Добавленная Мария Ивановна %1").arg(serial);
}
