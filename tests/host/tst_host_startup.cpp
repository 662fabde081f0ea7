// The real host executable and application library, started the way a user
// starts them, with the ".env" asset present, missing or empty.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each row runs the program from a temporary install of its own, so the asset one row writes can't
// be seen by another.
class TestHostStartup : public QObject {
    Q_OBJECT

    // Copies bin/corvane_desktop and bin/data into a private tree.
    static bool copyInstall(const QString &target) {
        // Relies on CORVANE_BUILD_DIR. When it is unset the path becomes /bin, and the copy fails
        // unless the files happen to be there.
        const QString bin = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/bin");
        // Creates data as well as data/assets, which the library copy needs. The .env file is left
        // out on purpose: startup() decides whether there is one.
        QDir().mkpath(target + QStringLiteral("/data/assets"));
        return QFile::copy(bin + QStringLiteral("/corvane_desktop"), target + QStringLiteral("/corvane_desktop"))
            && QFile::copy(bin + QStringLiteral("/data/libapp.so"), target + QStringLiteral("/data/libapp.so"));
    }

private Q_SLOTS:
    void startup_data() {
        QTest::addColumn<QVariant>("env");  // invalid: no asset at all
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expectedOutput");
        QTest::newRow("asset present") << QVariant("API_BASE_URL=http://127.0.0.1:9\n") << 0 << "First frame after";
        QTest::newRow("key absent still starts") << QVariant("OTHER=1\n") << 0 << "First frame after";
        QTest::newRow("asset missing") << QVariant() << 1 << "Corvane cannot start: configuration asset";
        // An empty string is still a valid QVariant, so this row writes a file of 0 bytes, while
        // the row above writes none.
        QTest::newRow("asset empty") << QVariant("") << 1 << "is empty";
    }

    void startup() {
        QFETCH(QVariant, env);
        QFETCH(int, exitCode);
        QFETCH(QString, expectedOutput);

        QTemporaryDir dir;
        QVERIFY(copyInstall(dir.path()));
        if (env.isValid()) {
            // The file closes at the end of this block, so its content is on disk before the
            // program starts.
            QFile file(dir.filePath(QStringLiteral("data/assets/.env")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(env.toString().toUtf8());
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Lets the successful rows end by themselves with code 0 instead of running into the 30 s
        // wait.
        environment.insert(QStringLiteral("CORVANE_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        // The expected text may come on either stream, so both are read as one.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(dir.filePath(QStringLiteral("corvane_desktop")), {});
        QVERIFY(process.waitForFinished(30000));
        const QString output = QString::fromUtf8(process.readAll());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
        QVERIFY2(output.contains(expectedOutput), qPrintable(output));
        // Nothing reaches for the backend or the secure store before sign-in starts.
        QVERIFY2(!output.contains(QLatin1String("[HTTP]")), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestHostStartup)
#include "tst_host_startup.moc"
