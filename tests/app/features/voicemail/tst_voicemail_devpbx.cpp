// The voicemail box of a demo user at devpbx: paging, the unread filter,
// read marks and deletes as the server sees them, and the audio fetched with
// the address and headers the holder gives.

#include "../calls/DataTestSupport.h"

#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestVoicemailDevpbx : public QObject {
    Q_OBJECT

    QString m_baseUrl;
    QString m_token;

private Q_SLOTS:
    void initTestCase() {
        m_baseUrl = devpbxBaseUrl();
        QVERIFY2(!m_baseUrl.isEmpty(), "the devpbx fixture is not running");
        // Chloe's box starts empty; fill it with 23 unread messages.
        for (int i = 0; i < 23; ++i) {
            const QJsonObject added = devControl(m_baseUrl, QStringLiteral("/voicemails"),
                                                 {{"email", "chloe@northwind.test"}, {"duration", 5 + i}, {"caller_name", "Tester"}});
            QVERIFY(added.contains("data"));
        }
        m_token = signIn(m_baseUrl, QStringLiteral("chloe@northwind.test"));
        QVERIFY(!m_token.isEmpty());
    }

    void boxAsTheServerSeesIt() {
        DataTestEnv env = makeDataTestEnv(m_baseUrl, m_token);
        auto box = env.container->read(voicemailsProvider);
        awaitSync(box->load());
        QVERIFY(!box->state().error);
        QCOMPARE(box->state().voicemails.size(), 20);
        QVERIFY(box->state().hasMore);
        const int unread = box->state().unreadCount;
        QVERIFY(unread >= 23);
        awaitSync(box->loadMore());
        QCOMPARE(box->state().voicemails.size(), 23);
        QVERIFY(!box->state().hasMore);

        // Read one: the count drops here and at the server.
        const qint64 first = box->state().voicemails.first().id;
        awaitSync(box->markAsRead(first));
        QCOMPARE(box->state().unreadCount, unread - 1);
        awaitSync(box->setFilter(VoicemailFilter::unread));
        QCOMPARE(box->state().unreadCount, unread - 1);
        QVERIFY(std::none_of(box->state().voicemails.begin(), box->state().voicemails.end(),
                             [&](const Voicemail &v) { return v.id == first || v.isRead; }));

        // Delete an unread one; the server no longer lists it.
        const qint64 second = box->state().voicemails.first().id;
        awaitSync(box->deleteVoicemail(second));
        QCOMPARE(box->state().unreadCount, unread - 2);
        awaitSync(box->refresh());
        QCOMPARE(box->state().unreadCount, unread - 2);
        QVERIFY(std::none_of(box->state().voicemails.begin(), box->state().voicemails.end(),
                             [&](const Voicemail &v) { return v.id == second; }));

        // Deleting it again: the server refuses, the list is unchanged.
        bool refused = false;
        try {
            awaitSync(box->deleteVoicemail(second));
        } catch (const AppException &e) {
            refused = e.message() == QLatin1String("Voicemail not found");
        }
        QVERIFY(refused);

        // The audio, fetched the way the player does.
        const AudioUrlWithAuth audio = awaitSync(box->getAudioUrlWithAuth(first));
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(audio.url)};
        for (const auto &[name, value] : audio.headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll().startsWith("RIFF"));
        reply->deleteLater();
    }
};

QTEST_GUILESS_MAIN(TestVoicemailDevpbx)
#include "tst_voicemail_devpbx.moc"
