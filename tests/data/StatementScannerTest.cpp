// Where a statement takes its parameters: ":name" counts only where the server would read SQL,
// never inside a literal, an identifier or a comment, however these are escaped or left open.
#include "data/StatementScanner.h"

#include <QTest>

// Feeds statement texts to ScanStatement and compares what comes back with rows written by hand.
// Qt Test runs scan() once per row of scan_data(). A row gives the text, the distinct parameter
// names and three parallel lists with one entry per placeholder: its text, its start and its
// parameter. scan() flattens the scanned placeholders into the same three lists, so order counts
// as much as content. No database takes part, and the rows don't depend on one another.
class StatementScannerTest : public QObject {
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
};

void StatementScannerTest::scan_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("spans"); // the text of each placeholder, in order
    QTest::addColumn<QList<int>>("begins"); // where each one starts
    // An index into names, so a repeated name shows up here as a repeated number while spans and
    // begins still have an entry per occurrence.
    QTest::addColumn<QList<int>>("params"); // the parameter each one stands for

    using L = QStringList;
    using I = QList<int>;
    QTest::newRow("no parameter") << "SELECT 1" << L{} << L{} << I{} << I{};
    QTest::newRow("empty text") << "" << L{} << L{} << I{} << I{};
    QTest::newRow("two parameters")
        << "SELECT :a, :b" << L{"a", "b"} << L{":a", ":b"} << I{7, 11} << I{0, 1};
    QTest::newRow("digits and underscores, name ends at a non-name character")
        << "(:V0,:_x1)" << L{"V0", "_x1"} << L{":V0", ":_x1"} << I{1, 5} << I{0, 1};

    QTest::newRow("single-quoted literal")
        << "SELECT ':a', :b" << L{"b"} << L{":b"} << I{13} << I{0};
    QTest::newRow("doubled single quote")
        << "SELECT 'it''s :a', :b" << L{"b"} << L{":b"} << I{19} << I{0};
    // The scanner sees 'x\' :a', where the quote after the backslash belongs to the literal.
    // Taking it as the end would turn :a into a parameter.
    QTest::newRow("backslash-escaped single quote")
        << "SELECT 'x\\' :a', :b" << L{"b"} << L{":b"} << I{17} << I{0};
    // Here the text is 'x\\': the first backslash uses up the second, so the quote at offset 11
    // does close the literal and :b at 14 counts.
    QTest::newRow("escaped backslash ends the literal")
        << "SELECT 'x\\\\', :b" << L{"b"} << L{":b"} << I{14} << I{0};
    QTest::newRow("double quotes, doubled and escaped")
        << "SELECT \"a \"\" :a \\\" :c\", :b" << L{"b"} << L{":b"} << I{24} << I{0};
    QTest::newRow("other quotes inside a literal")
        << "SELECT '\"`:a', :b" << L{"b"} << L{":b"} << I{15} << I{0};

    QTest::newRow("backquoted identifier")
        << "SELECT `:a`, :b" << L{"b"} << L{":b"} << I{13} << I{0};
    QTest::newRow("doubled backquote")
        << "SELECT `x``:a`, :b" << L{"b"} << L{":b"} << I{16} << I{0};
    // Inside backquotes a backslash is an ordinary character. If it escaped, the identifier would
    // run on and swallow :b.
    QTest::newRow("backslash does not escape a backquote")
        << "SELECT `x\\`, :b" << L{"b"} << L{":b"} << I{13} << I{0};

    // The lone quote in the comment must not open a literal, or the :b on the next line would be
    // lost.
    QTest::newRow("hash comment to the line's end")
        << "SELECT :a # :x '\n, :b" << L{"a", "b"} << L{":a", ":b"} << I{7, 19} << I{0, 1};
    QTest::newRow("dash comment to the line's end")
        << "SELECT :a -- :x `\n, :b" << L{"a", "b"} << L{":a", ":b"} << I{7, 20} << I{0, 1};
    QTest::newRow("dash comment after a tab")
        << "SELECT 1 --\t:x\n, :b" << L{"b"} << L{":b"} << I{17} << I{0};
    // MySQL needs whitespace or a control character after the dashes. 1--:a is therefore 1 minus
    // minus :a, and the parameter is real.
    QTest::newRow("two dashes without a space are no comment")
        << "SELECT 1--:a" << L{"a"} << L{":a"} << I{10} << I{0};
    QTest::newRow("block comment") << "SELECT /* :x ' */ :a" << L{"a"} << L{":a"} << I{18} << I{0};
    QTest::newRow("block comment over lines")
        << "SELECT /*\n:x\n*/:a" << L{"a"} << L{":a"} << I{15} << I{0};
    QTest::newRow("comment marks inside a literal")
        << "SELECT '#', '/*', :a, '--  '" << L{"a"} << L{":a"} << I{18} << I{0};

    // Neither colon of a pair may start a name, though the second one is followed by a letter in
    // both a::b and ::c.
    QTest::newRow("double colon") << "SELECT a::b, ::c, :d" << L{"d"} << L{":d"} << I{18} << I{0};
    QTest::newRow("name repeated: one parameter")
        << "x = :v OR y = :v OR z = :w" << L{"v", "w"} << L{":v", ":v", ":w"} << I{4, 14, 24}
        << I{0, 0, 1};
    // The first spelling gives the parameter its name, while the spans keep the spelling found in
    // the text.
    QTest::newRow("names differing in case: one parameter")
        << ":Login, :LOGIN, :login" << L{"Login"} << L{":Login", ":LOGIN", ":login"} << I{0, 8, 16}
        << I{0, 0, 0};
    QTest::newRow("colon at the end") << "SELECT :" << L{} << L{} << I{} << I{};
    QTest::newRow("colon before a digit or a space")
        << "SELECT 10:30, : a" << L{} << L{} << I{} << I{};

    // Offsets count QString's UTF-16 units: 17 here, where UTF-8 bytes would give 23. A Cyrillic
    // letter ends a name and can't begin one, so :v0ж yields v0 and :имя yields nothing.
    QTest::newRow("non-ASCII text around a parameter")
        << "SELECT 'Иванов', :v0ж, :имя" << L{"v0"} << L{":v0"} << I{17} << I{0};

    QTest::newRow("unterminated single quote") << "SELECT 'abc :a" << L{} << L{} << I{} << I{};
    // The escape is the last character of the text, with nothing after it to skip; the scan has to
    // stop at the end.
    QTest::newRow("unterminated literal ending in a backslash")
        << "SELECT :a, 'x\\" << L{"a"} << L{":a"} << I{7} << I{0};
    QTest::newRow("unterminated backquote") << "SELECT `abc :a" << L{} << L{} << I{} << I{};
    QTest::newRow("unterminated block comment")
        << "SELECT :a /* :b" << L{"a"} << L{":a"} << I{7} << I{0};
    QTest::newRow("hash comment without a line end")
        << "SELECT :a # :b" << L{"a"} << L{":a"} << I{7} << I{0};
}

void StatementScannerTest::scan() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, spans);
    QFETCH(QList<int>, begins);
    QFETCH(QList<int>, params);

    const ScannedStatement scanned = ScanStatement(text);
    QCOMPARE(scanned.names, names);
    QStringList gotSpans;
    QList<int> gotBegins, gotParams;
    for (const auto& p : scanned.placeholders) {
        // end is one past the last character: :a at offset 7 ends at 9, which gives a length of 2.
        gotSpans.append(text.mid(p.begin, p.end - p.begin));
        gotBegins.append(static_cast<int>(p.begin));
        gotParams.append(p.param);
    }
    QCOMPARE(gotSpans, spans);
    QCOMPARE(gotBegins, begins);
    QCOMPARE(gotParams, params);
}

QTEST_APPLESS_MAIN(StatementScannerTest)
#include "StatementScannerTest.moc"
