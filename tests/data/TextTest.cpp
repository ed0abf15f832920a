// What reaches the server: requests of several statements, CP1251 text, parameter values and
// schema names, checked against what the server stored.
#include "data/EMyError.h"
#include "data/PersonTable.h"
#include "data/TMyConnection.h"
#include "tests/support/HostileValues.h"
#include "tests/support/QueryHelpers.h"
#include "tests/support/TestDb.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// The SQL literals below spell orv_text out instead of using this constant, so a new name has to
// be put in both places.
const QString Schema = QStringLiteral("orv_text");

// `session` is a name from the test rows. "utf8mb4" leaves the connection as OperatorConnection
// opened it; any other name, known here or not, ends in the program's own charset statement.
std::unique_ptr<TMyConnection> Connect(const QString& session) {
    auto connection = TestDb::OperatorConnection();
    // This goes before the charset statement: with no variables tracked, the server does not
    // report the change of set that follows.
    if (session == "no tracking")
        ExecuteDirect(*connection, "SET SESSION session_track_system_variables = ''");
    // In this mode a backslash in a literal is an ordinary character, so a quote inside a value
    // can only be escaped by doubling it. The assignment replaces the whole sql_mode of the
    // session.
    if (session == "no backslash escapes")
        ExecuteDirect(*connection, "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    if (session != "utf8mb4")
        ExecuteDirect(*connection, PersonTable::CharsetStatement);
    return connection;
}

// Adds an employee through the access layer as "Добавить" does; returns his prs_id.
QString AddPerson(TMyConnection& connection, const QString& name, const QString& position) {
    TMyQuery insert;
    insert.Connection = &connection;
    insert.SQL.append(PersonTable::Insertion(Schema));
    insert.Params(0).SetAsString(name);
    insert.Params(1).SetAsString(position);
    insert.Execute();
    // LAST_INSERT_ID() is kept by the server for each connection, so it has to be read over the
    // one that inserted. It comes back as text, which the callers append to their queries.
    return Value(connection, "SELECT LAST_INSERT_ID()");
}

} // namespace

// Qt Test runs initTestCase first, then each test once for every row of the function named like it
// with _data. The rows share the tables of one schema, so the tests find what they stored by its
// id and not by counting the table; schemaNames makes databases of its own.
class TextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void severalStatements_data();
    void severalStatements();
    void cyrillicRoundTrip_data();
    void cyrillicRoundTrip();
    void passwordDigest_data();
    void passwordDigest();
    void charsetFollowedOnFailure_data();
    void charsetFollowedOnFailure();
    void outsideCp1251_data();
    void outsideCp1251();
    void hostileValues_data();
    void hostileValues();
    void placeholdersOnlyOutsideQuotes();
    void schemaNames_data();
    void schemaNames();
};

void TextTest::initTestCase() {
    TestDb::CreateSchema(Schema);
    // The column's own set is CP1251, so whatever set a session speaks, only characters of CP1251
    // can be stored here. The rows of hostileValues are chosen to fit.
    TestDb::Admin("CREATE TABLE orv_text.v (id INT AUTO_INCREMENT PRIMARY KEY, "
                  "t MEDIUMTEXT CHARACTER SET cp1251)");
}

void TextTest::severalStatements_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("errorCode"); // 0: succeeds
    QTest::newRow("both fine") << "SET @a = 1; SELECT @a" << 0;
    // The first statement succeeds and has a result, so the error shows up only when the result of
    // the second is fetched. 1054 is the server's code for an unknown column, 1146 for a missing
    // table.
    QTest::newRow("second fails") << "SELECT 1; SELECT nosuch" << 1054;
    QTest::newRow("first fails") << "SELECT nosuch; SELECT 1" << 1054;
    // SET returns no rows, the failure comes in the middle, and the server does not go on to the
    // third statement.
    QTest::newRow("second of three fails")
        << "SET @a = 1; SELECT * FROM orv_text.nosuch; SELECT 2" << 1146;
}

void TextTest::severalStatements() {
    QFETCH(QString, sql);
    QFETCH(int, errorCode);
    auto connection = Connect("cp1251");
    // Both passes use the same connection, so the second also shows that the failure in the first
    // left it usable.
    for (bool asQuery : {false, true}) {
        int raised = 0;
        try {
            if (asQuery)
                Column(*connection, sql);
            else
                ExecuteDirect(*connection, sql);
        } catch (const EMyError& error) {
            raised = error.ErrorCode;
        }
        QCOMPARE(raised, errorCode);
        // Every result was read: the connection takes the next request.
        QCOMPARE(Value(*connection, "SELECT 7"), QStringLiteral("7"));
    }
}

void TextTest::cyrillicRoundTrip_data() {
    QTest::addColumn<QString>("session");
    QTest::newRow("server tracks the session") << "cp1251";
    QTest::newRow("server does not track") << "no tracking";
}

void TextTest::cyrillicRoundTrip() {
    QFETCH(QString, session);
    auto connection = Connect(session);
    // The client's idea of the set and the server's are checked apart: text is only right when the
    // two agree.
    QCOMPARE(connection->Codec().CharacterSet(), TextCodec::Set::Cp1251);
    QCOMPARE(Value(*connection, "SELECT @@character_set_client"), QStringLiteral("cp1251"));
    // SET NAMES alone would leave this variable untouched, so the charset statement has to do more
    // than that.
    QCOMPARE(Value(*connection, "SELECT @@character_set_database"), QStringLiteral("cp1251"));

    // Besides letters from the run 0xC0 to 0xFF, the name has characters from elsewhere in CP1251:
    // Ё is 0xA8, № 0xB9, the dash 0x97 and € 0x88.
    const QString name = QStringLiteral("Щукина Ёлка «№1» — €");
    const QString id = AddPerson(*connection, name, QStringLiteral("Бухгалтер"));
    // Stored as these characters (the administrator reads utf8mb4), and read back the same.
    QCOMPARE(TestDb::AdminColumn("SELECT prs_name FROM orv_text.dm_person WHERE prs_id = " + id),
             QStringList{name});
    QCOMPARE(Value(*connection, "SELECT prs_name FROM orv_text.dm_person WHERE prs_id = :V0",
                   {id.toInt()}),
             name);
    // Here the Cyrillic is part of the statement's own text, not a parameter or a stored value.
    QCOMPARE(Value(*connection, "SELECT 'Привет'"), QStringLiteral("Привет"));
}

// The digests stored before, of the CP1251 bytes (RFC 1321's vectors where they are ASCII).
void TextTest::passwordDigest_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("cp1251");
    QTest::addColumn<QString>("md5");
    QTest::newRow("empty") << "" << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("RFC 1321") << "message digest" << QByteArray("message digest")
                              << "f96b697d7cb7938d525a2f31aaf161d0";
    QTest::newRow("Latin") << "Qwerty" << QByteArray("Qwerty")
                           << "acbd9ab2f68bea3f5291f825416546a1";
    // Eight bytes in CP1251 but sixteen in UTF-8, so a digest taken over the wrong encoding cannot
    // match. The literal is split before the 1 because "\xB91" would be read as a single hex
    // escape.
    QTest::newRow("Cyrillic") << QStringLiteral("Пароль№1")
                              << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\xB9"
                                            "1")
                              << "5d99f4126d8c51a1b245c6f964aac4cc";
    QTest::newRow("Ё and ё") << QStringLiteral("Ёлка ё") << QByteArray("\xA8\xEB\xEA\xE0 \xB8")
                             << "174b8eec9cad1ac86ff950de1d235a1e";
    // Both characters need care when sent as a parameter, yet the server has to hash the plain
    // five bytes a'b\c.
    QTest::newRow("quote and backslash")
        << "a'b\\c" << QByteArray("a'b\\c") << "72860c33766c8eca43f5f1e2871189d5";
}

// The program's digest is the server's MD5() of the same text, and the registration stores it.
void TextTest::passwordDigest() {
    QFETCH(QString, password);
    QFETCH(QByteArray, cp1251);
    QFETCH(QString, md5);
    auto connection = Connect("cp1251");
    QCOMPARE(connection->Encode(password), cp1251);
    QCOMPARE(PersonTable::PasswordDigest(cp1251), md5);
    // MD5() works on the bytes of the string as the session holds it, so this matches only if the
    // parameter arrives as CP1251 and with its escaping undone.
    QCOMPARE(Value(*connection, "SELECT MD5(:V0)", {password}), md5);

    const int id = TestDb::AddPerson(Schema, "Digest", "");
    TMyQuery update;
    update.Connection = connection.get();
    update.SQL.append(PersonTable::Registration(Schema));
    // The statement takes its parameters in the order login, digest, prs_id.
    update.Params(0).SetAsString("login");
    update.Params(1).SetAsString(PersonTable::PasswordDigest(connection->Encode(password)));
    update.Params(2).SetAsInteger(id);
    update.Execute();
    // Besides the login and the digest, prs_reg has to be 1 after the update, though no value for
    // it is bound here.
    QCOMPARE(TestDb::AdminColumn(QStringLiteral("SELECT CONCAT(prs_login, ' ', prs_password, ' ', "
                                                "prs_reg) FROM orv_text.dm_person "
                                                "WHERE prs_id = %1")
                                     .arg(id)),
             QStringList{"login " + md5 + " 1"});
}

void TextTest::charsetFollowedOnFailure_data() {
    QTest::addColumn<bool>("tracking");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const bool tracking : {true, false}) {
        const char* how = tracking ? "server tracks" : "server does not track";
        QTest::addRow("%s, utf8mb4 to cp1251", how) << tracking << "utf8mb4"
                                                    << "cp1251";
        QTest::addRow("%s, cp1251 to utf8mb4", how) << tracking << "cp1251"
                                                    << "utf8mb4";
    }
}

// A request that changes the set and then fails: the next text still goes out in the set the
// session now expects, and is stored byte for byte.
void TextTest::charsetFollowedOnFailure() {
    QFETCH(bool, tracking);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Connect() is not used, as it may send the charset statement itself; here the starting set
    // comes from the row.
    auto connection = TestDb::OperatorConnection();
    if (!tracking)
        ExecuteDirect(*connection, "SET SESSION session_track_system_variables = ''");
    ExecuteDirect(*connection, "SET NAMES " + from);
    // SET NAMES has taken effect by the time the second statement fails, and the error does not
    // undo it. With tracking off the server sends no word of the change, so the client has to
    // follow it by other means.
    QVERIFY_THROWS_EXCEPTION(EMyError,
                             ExecuteDirect(*connection, "SET NAMES " + to + "; SELECT nosuch"));

    // Ш (0xD8 in CP1251) and ш (0xF8; UTF-8 D1 88) and the like come out wrong in the other set.
    const QString name = QStringLiteral("Шишкин Щукарь «№1» — €");
    // Straight after the failure: any request in between would bring the encoding back in line.
    const QString id = AddPerson(*connection, name, QStringLiteral("Ёлочник"));
    QCOMPARE(Value(*connection, "SELECT @@character_set_client"), to);
    // Comparing bytes shows what was really stored. If ш went out as UTF-8 D1 88 into a CP1251
    // session, it would be kept as the two characters С and €, and the hex would read D188 in
    // place of F8. HEX() gives capitals, hence toUpper().
    QCOMPARE(
        TestDb::AdminColumn(
            "SELECT HEX(CONVERT(prs_name USING cp1251)) FROM orv_text.dm_person WHERE prs_id = " +
            id),
        QStringList{QString::fromLatin1(
            QByteArray("\xD8\xE8\xF8\xEA\xE8\xED \xD9\xF3\xEA\xE0\xF0\xFC \xAB\xB9"
                       "1\xBB \x97 \x88")
                .toHex()
                .toUpper())});
    QCOMPARE(
        TestDb::AdminColumn("SELECT prs_position FROM orv_text.dm_person WHERE prs_id = " + id),
        QStringList{QStringLiteral("Ёлочник")});
}

void TextTest::outsideCp1251_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("codePoint");
    QTest::addColumn<bool>("inParameter");
    // In a QString this character is two UTF-16 units, D83D and DE00; the message has to name the
    // one code point they make.
    QTest::newRow("emoji, parameter") << QStringLiteral("😀") << "U+1F600" << true;
    QTest::newRow("emoji, statement") << QStringLiteral("😀") << "U+1F600" << false;
    QTest::newRow("CJK, parameter") << QStringLiteral("中") << "U+4E2D" << true;
    // The code 0xE4 fits in a byte, but in CP1251 that byte is д, so passing the value through
    // unchecked would store another letter.
    QTest::newRow("umlaut, statement") << QStringLiteral("ä") << "U+00E4" << false;
}

void TextTest::outsideCp1251() {
    QFETCH(QString, character);
    QFETCH(QString, codePoint);
    QFETCH(bool, inParameter);
    auto connection = Connect("cp1251");
    // Reading the counter is itself a counted request: after 40 here, the read at the end gives 41
    // if the insert was never sent.
    const int before = TestDb::Questions(*connection);
    TMyQuery insert;
    insert.Connection = connection.get();
    // The text Да before the character can be encoded, so the refusal has to come from inside the
    // string and not from its first character.
    insert.SQL.append(inParameter ? "INSERT INTO orv_text.v (t) VALUES (:V0)"
                                  : "INSERT INTO orv_text.v (t) VALUES ('Да" + character + "')");
    if (inParameter)
        insert.Params(0).SetAsString("Да" + character);
    // Stays empty when nothing is thrown, and the comparison of the message then fails.
    QString message;
    try {
        insert.Execute();
    } catch (const EMyError& error) {
        message = QString::fromUtf8(error.what());
        // Zero sets this error apart from the server's own, which carry codes such as 1054.
        QCOMPARE(error.ErrorCode, 0);
    }
    QCOMPARE(message, QStringLiteral("Символ «%1» (%2) нельзя передать серверу в кодировке CP1251")
                          .arg(character, codePoint));
    // Only the counter's own read reached the server.
    QCOMPARE(TestDb::Questions(*connection), before + 1);
}

void TextTest::hostileValues_data() {
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("value");
    for (const char* session : {"utf8mb4", "cp1251", "no backslash escapes"}) {
        // Values that CP1251 cannot hold are left out of the utf8mb4 session too, because the
        // column could not store them.
        for (const HostileValue& v : HostileValues())
            if (v.cp1251)
                QTest::addRow("%s, %s", session, v.name) << session << v.value;
        QTest::addRow("%s, empty", session) << session << QString();
    }
}

void TextTest::hostileValues() {
    QFETCH(QString, session);
    QFETCH(QString, value);
    auto connection = Connect(session);
    TMyQuery insert;
    insert.Connection = connection.get();
    insert.SQL.append("INSERT INTO orv_text.v (t) VALUES (:V0)");
    insert.Params(0).SetAsString(value);
    insert.Execute();
    const QString id = Value(*connection, "SELECT LAST_INSERT_ID()");
    // Exactly one row under the new id shows that the insert ran as a single statement and the
    // value stayed inside its quotes.
    QCOMPARE(TestDb::AdminColumn("SELECT COUNT(*) FROM orv_text.v WHERE id = " + id),
             QStringList{"1"});
    // The administrator's connection reads the value first, so a mistake made by the tested
    // session in writing is not hidden by the same mistake in reading.
    QCOMPARE(TestDb::AdminColumn("SELECT t FROM orv_text.v WHERE id = " + id), QStringList{value});
    QCOMPARE(Value(*connection, "SELECT t FROM orv_text.v WHERE id = :V0", {id.toInt()}), value);
}

void TextTest::placeholdersOnlyOutsideQuotes() {
    auto connection = Connect("cp1251");
    TMyQuery query;
    query.Connection = connection.get();
    // Placeholder look-alikes stand in each kind of quotes, after an escaped quote and in all
    // three kinds of comment. The lines of SQL have to be joined by a line break, or the --
    // comment would swallow the FROM clause.
    query.SQL << "SELECT ':V7', \":V8\", `:V9`, 'it\\'s :V3', :V0, :b, :V0 -- :V5"
              << "FROM (SELECT 1 AS `:V9`) AS x /* :V6 */ # :V4";
    // Only :V0 and :b count. The second :V0 is the same parameter, so the one value set below
    // fills both places.
    QCOMPARE(query.ParamCount(), 2);
    query.Params(0).SetAsString("first");
    // The smallest int, written as a difference because 2147483648 does not fit an int before the
    // minus is applied.
    query.Params(1).SetAsInteger(-2147483647 - 1);
    query.Open();
    QStringList row;
    for (int column = 0; column < query.FieldCount(); ++column)
        row << query.Text(0, column);
    // The third column is "1" because `:V9` is an alias in the derived table, whose value is 1.
    QCOMPARE(row, (QStringList{":V7", ":V8", "1", "it's :V3", "first", "-2147483648", "first"}));
}

void TextTest::schemaNames_data() {
    QTest::addColumn<QString>("schema");
    QTest::newRow("backquote") << "orv a`b";
    // Has to be taken as one database name with a point in it, not as the table v of orv_text.
    QTest::newRow("point") << "orv_text.v";
    QTest::newRow("space") << "orv text";
    QTest::newRow("placeholder") << "orv:V0";
    QTest::newRow("quotes and placeholder") << "orv'\":V1";
    QTest::newRow("Cyrillic") << QStringLiteral("орв_штат");
    QTest::newRow("empty") << "";
}

void TextTest::schemaNames() {
    QFETCH(QString, schema);
    if (!schema.isEmpty())
        TestDb::CreateSchema(schema);
    auto connection = Connect("cp1251");
    TMyQuery insert;
    insert.Connection = connection.get();
    insert.SQL.append(PersonTable::Insertion(schema));
    // Still two for names like orv:V0: what looks like a placeholder inside the quoted schema name
    // is not counted.
    QCOMPARE(insert.ParamCount(), 2);
    // The value looks like the second placeholder. If the parameters were put in one after another
    // over the whole text, Position would land inside the name.
    insert.Params(0).SetAsString("Name :V1");
    insert.Params(1).SetAsString("Position");
    // No schema was created for this row; both an insert and a listing have to fail with an error
    // instead of falling back to some other schema.
    if (schema.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EMyError, insert.Execute());
        QVERIFY_THROWS_EXCEPTION(EMyError,
                                 Column(*connection, PersonTable::DirectoryListing(schema)));
        return;
    }
    insert.Execute();
    // Inside backquotes a backquote is written twice: orv a`b becomes orv a``b. The test does this
    // itself, so it does not lean on the quoting in PersonTable.
    QString quoted = schema;
    quoted.replace("`", "``");
    QCOMPARE(TestDb::AdminColumn("SELECT CONCAT(prs_name, '/', prs_position) FROM `" + quoted +
                                 "`.dm_person"),
             QStringList{"Name :V1/Position"});
    // One row here and in the directory listing relies on the schema having started out empty.
    QCOMPARE(Column(*connection, PersonTable::PickerListing(schema)).size(), 1);
    TMyQuery listing;
    listing.Connection = connection.get();
    listing.SQL.append(PersonTable::DirectoryListing(schema));
    listing.Open();
    QCOMPARE(listing.RecordCount(), 1);
    QCOMPARE(listing.FieldByName("prs_name").AsString(), QStringLiteral("Name :V1"));
    // The insertion gives only a name and a position, so the login has to come back as NULL and
    // not as an empty string.
    QVERIFY(listing.FieldByName("prs_login").IsNull());
    TestDb::Admin("DROP DATABASE `" + quoted + "`");
}

// Runs on QCoreApplication, so no display is needed. The .moc is included because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TextTest)
#include "TextTest.moc"
