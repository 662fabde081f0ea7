/*
 * Lets calls pass through offer and answer without a media engine. An offering session connects
 * once the remote answer is set, an answering one once its own answer is delivered; the remote SDP
 * is ignored in both cases. Results arrive through the event loop, not inside the request.
 */
#pragma once
// Signalling-only media: a fixed SDP, no audio. Used when the media engine is
// not built in (or --stub-media is given).

#include <corvane/sip/MediaSession.h>

#include <QTimer>

namespace corvane::sipcli {

class StubMediaSession : public sip::MediaSession {
public:
    // The direction is the only part that varies; it completes the final "a=" line, for example as
    // "a=sendrecv".
    static QString sdp(sip::MediaDirection direction)
    {
        return QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\nc=IN IP4 127.0.0.1\r\n"
                              "a=rtpmap:111 opus/48000/2\r\na=rtpmap:101 telephone-event/48000\r\na=")
            + toString(direction) + QStringLiteral("\r\n");
    }
    void createOffer(sip::MediaDirection d, sip::SdpCallback done) override
    {
        // The zero timer defers the callback until the caller has returned; with this as context,
        // it is dropped if the session is destroyed first.
        QTimer::singleShot(0, this, [d, done] { done({true, sdp(d), {}}); });
    }
    void createAnswer(const QString &, sip::MediaDirection d, sip::SdpCallback done) override
    {
        QTimer::singleShot(0, this, [this, d, done] {
            // The answer is handed over before stateChanged is emitted.
            done({true, sdp(d), {}});
            setConnected();
        });
    }
    void setRemoteAnswer(const QString &, sip::SdpCallback done) override
    {
        QTimer::singleShot(0, this, [this, done] {
            done({true, {}, {}});
            setConnected();
        });
    }
    void setMuted(bool muted) override { m_muted = muted; }
    bool isMuted() const override { return m_muted; }
    bool sendDtmf(const QString &, int, int) override { return m_state == State::connected; }
    void getStats(sip::StatsCallback done) override
    {
        QTimer::singleShot(0, this, [done] { done({}); });
    }
    State state() const override { return m_state; }
    void close() override { m_state = State::closed; }

private:
    void setConnected()
    {
        // Only the first connection counts: a repeated answer emits nothing, and a timer that
        // fires after close() cannot reopen the session.
        if (m_state != State::initial)
            return;
        m_state = State::connected;
        Q_EMIT stateChanged(m_state);
    }
    State m_state = State::initial;
    bool m_muted = false;
};

class StubMediaFactory : public sip::MediaSessionFactory {
public:
    std::unique_ptr<sip::MediaSession> createSession(const sip::MediaSessionOptions &) override
    {
        return std::make_unique<StubMediaSession>();
    }
};

} // namespace corvane::sipcli
