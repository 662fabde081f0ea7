/*
 * Lets the SIP layer negotiate calls without real media, recording what it was asked for so that
 * tests can inspect it. Descriptions are delivered through callbacks from the event loop, and
 * completing an answer on either side moves the session from initial to connected. The factory
 * hands ownership to its caller and keeps weak pointers for the tests.
 */
#pragma once
// A media session that answers at once with a fixed SDP: enough for the SIP
// layer, no sockets, no audio.

#include "corvane/sip/MediaSession.h"

#include <QPointer>
#include <QTimer>

namespace corvane::sip::test {

class StubMediaSession : public MediaSession {
public:
    static QString sdp(MediaDirection direction)
    {
        return QStringLiteral("v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\nc=IN IP4 127.0.0.1\r\n"
                              "a=rtpmap:111 opus/48000/2\r\na=rtpmap:101 telephone-event/48000\r\na=")
            + toString(direction) + QStringLiteral("\r\n");
    }

    void createOffer(MediaDirection direction, SdpCallback done) override
    {
        offeredDirections.append(direction);
        // The callback runs after createOffer() has returned, and not at all if the session is
        // destroyed first. An offer alone does not connect the session.
        QTimer::singleShot(0, this, [done, direction] { done({true, sdp(direction), {}}); });
    }
    void createAnswer(const QString &remoteOffer, MediaDirection direction, SdpCallback done) override
    {
        remoteDescriptions.append(remoteOffer);
        answerDirections.append(direction);
        // The description is delivered before the state changes, so the caller has its answer by
        // the time it hears of the connection.
        QTimer::singleShot(0, this, [this, done, direction] {
            done({true, sdp(direction), {}});
            connectOnce();
        });
    }
    void setRemoteAnswer(const QString &remoteAnswer, SdpCallback done) override
    {
        remoteDescriptions.append(remoteAnswer);
        QTimer::singleShot(0, this, [this, done] {
            done({true, {}, {}});
            connectOnce();
        });
    }
    void setMuted(bool m) override { muted = m; }
    bool isMuted() const override { return muted; }
    // Tones are refused before the session connects and after it closes; accepted ones are joined
    // into one string.
    bool sendDtmf(const QString &tones, int, int) override
    {
        if (m_state != State::connected)
            return false;
        dtmfSent += tones;
        return true;
    }
    void getStats(StatsCallback done) override
    {
        QTimer::singleShot(0, this, [done] { done({}); });
    }
    State state() const override { return m_state; }
    void close() override
    {
        // A second close() emits nothing.
        if (m_state == State::closed)
            return;
        m_state = State::closed;
        Q_EMIT stateChanged(m_state);
    }

    QList<MediaDirection> offeredDirections;
    QList<MediaDirection> answerDirections;
    QStringList remoteDescriptions;
    QString dtmfSent;
    bool muted = false;

private:
    void connectOnce()
    {
        // A renegotiation comes through here again and must not announce the stream twice. The
        // test also keeps a timer still pending at close() from reopening the session.
        if (m_state != State::initial)
            return;
        m_state = State::connected;
        Q_EMIT stateChanged(m_state);
        Q_EMIT remoteStreamAdded();
    }
    State m_state = State::initial;
};

class StubMediaFactory : public MediaSessionFactory {
public:
    std::unique_ptr<MediaSession> createSession(const MediaSessionOptions &options) override
    {
        lastOptions = options;
        auto session = std::make_unique<StubMediaSession>();
        sessions.append(session.get());
        return session;
    }
    // Null when no session was created or when the newest one has been destroyed.
    StubMediaSession *last() const { return sessions.isEmpty() ? nullptr : sessions.last().data(); }

    MediaSessionOptions lastOptions;
    QList<QPointer<StubMediaSession>> sessions;
};

} // namespace corvane::sip::test
