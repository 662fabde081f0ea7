// The ".env" asset and the small text helpers.

#include "core/config/EnvConfig.h"
#include "core/utils/TextUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

class TestConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a slot named with _data first and then runs the slot of the base name once per
    // row, so parse() sees a single text and its expected base URL at a time.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("plain") << "API_BASE_URL=https://pbx.example.com" << "https://pbx.example.com";
        QTest::newRow("with port, comments and blanks")
            << "# backend\n\nAPI_BASE_URL=https://pbx.example.com:8443\nOTHER=1\n" << "https://pbx.example.com:8443";
        QTest::newRow("quoted") << "API_BASE_URL=\"https://a.example\"" << "https://a.example";
        QTest::newRow("export and spaces") << "export API_BASE_URL = https://b.example  # prod" << "https://b.example";
        QTest::newRow("crlf") << "API_BASE_URL=https://c.example\r\n" << "https://c.example";
        // Without the key the parser gives a default rather than a failure; reporting a failure is
        // left to load().
        QTest::newRow("key absent falls back") << "OTHER=1" << "https://localhost";
        // Covers a line with no equals sign and a line with an empty key: neither stops the parser
        // from reaching the valid third line.
        QTest::newRow("malformed lines ignored") << "garbage\n=novalue\nAPI_BASE_URL=https://d.example" << "https://d.example";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, baseUrl);
        QCOMPARE(EnvConfig::parse(text).apiBaseUrl(), baseUrl);
    }

    void load_data() {
        QTest::addColumn<QVariant>("contents");  // invalid: no file
        QTest::addColumn<bool>("ok");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("empty") << QVariant("") << false;
        QTest::newRow("blank lines only") << QVariant("\n  \n") << false;
        QTest::newRow("present") << QVariant("API_BASE_URL=https://e.example\n") << true;
    }
    void load() {
        QFETCH(QVariant, contents);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        // An invalid QVariant leaves the directory empty, while QVariant("") creates a zero-byte
        // file. The QFile is closed, and so flushed, at the end of this block, before load() reads
        // the directory.
        if (contents.isValid()) {
            QFile file(dir.filePath(QStringLiteral(".env")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents.toString().toUtf8());
        }
        const auto result = EnvConfig::load(dir.path());
        // Config and error exclude each other: a config comes with an empty error, and a failure
        // comes with a text that names the file.
        QCOMPARE(result.config.has_value(), ok);
        QCOMPARE(result.error.isEmpty(), ok);
        if (!ok)
            QVERIFY(result.error.contains(QLatin1String(".env")));
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("two words") << "ann lee" << "AL";
        // Initials come from the first two words, so the third word adds nothing.
        QTest::newRow("three words") << "Mary Ann Lee" << "MA";
        QTest::newRow("extra spaces") << "  ann   lee " << "AL";
        QTest::newRow("one word") << "bob" << "BO";
        QTest::newRow("one character") << "x" << "X";
        QTest::newRow("digits") << "1001" << "10";
        // Padding doesn't make a second word, so the single-word rule takes the first two
        // characters of the untrimmed name: a space and "b", upper-cased to " B".
        QTest::newRow("padded single word keeps the name as given") << " bo" << " B";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(getInitials(name), initials);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
