#pragma once
// The seam between the SIP user agent and the media engine.
//
// The user agent treats session descriptions as opaque text: it asks the media
// session of a call for an offer or an answer and hands it the peer's SDP. The
// media engine owns every media detail, including the rewriting its WebRTC
// stack needs on the wire copy (hold directions, candidates in re-offers,
// telephone-event payloads, DTLS roles).
//
// Every callback is invoked on the thread that owns the session (the Qt event
// loop), never synchronously from inside the call that requested it.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QList>

#include <functional>
#include <memory>

namespace corvane::sip {

/// Direction of the audio stream as written in SDP (a=sendrecv etc.).
enum class MediaDirection { sendRecv, sendOnly, recvOnly, inactive };

QString toString(MediaDirection direction);

/// One ICE server as given by the telephony configuration.
struct IceServer {
    QString url;
    QString username;
    QString credential;
};

/// Settings a media session is created with.
struct MediaSessionOptions {
    QList<IceServer> iceServers;
    int iceGatheringTimeoutMs = 500;
};

/// Result of producing a local description or applying a remote one.
struct SdpResult {
    bool ok = false;
    QString sdp;    ///< local SDP for the wire (empty when applying a remote description)
    QString error;  ///< reason when !ok
};

/// One statistics report, shaped like the W3C stats dictionaries:
/// type ("inbound-rtp", "outbound-rtp", "remote-inbound-rtp", "codec", ...)
/// and its values ("kind", "packetsReceived", "packetsLost", "jitter", ...).
struct StatsReport {
    QString id;
    QString type;
    QVariantMap values;
};

using SdpCallback = std::function<void(const SdpResult &)>;
using StatsCallback = std::function<void(const QList<StatsReport> &)>;

/// Media of one call. Created by a MediaSessionFactory when the call is made
/// or an INVITE with an offer arrives.
class MediaSession : public QObject {
    Q_OBJECT
public:
    enum class State { initial, connecting, connected, failed, closed };
    Q_ENUM(State)

    using QObject::QObject;
    ~MediaSession() override = default;

    /// Local offer (non-trickle: candidates included) with the given direction.
    virtual void createOffer(MediaDirection direction, SdpCallback done) = 0;
    /// Apply the peer's offer and produce the local answer.
    virtual void createAnswer(const QString &remoteOffer, MediaDirection direction, SdpCallback done) = 0;
    /// Apply the peer's answer to our last offer.
    virtual void setRemoteAnswer(const QString &remoteAnswer, SdpCallback done) = 0;

    /// Stop or resume sending captured audio (the stream stays negotiated).
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;

    /// Queue RFC 4733 telephone events for the tones in `tones` (0-9, *, #, A-D).
    /// Returns false when the session cannot send them (not connected, not negotiated).
    virtual bool sendDtmf(const QString &tones, int durationMs = 100, int interToneGapMs = 70) = 0;

    virtual void getStats(StatsCallback done) = 0;

    virtual State state() const = 0;
    /// Release every media resource. Idempotent.
    virtual void close() = 0;

Q_SIGNALS:
    void stateChanged(corvane::sip::MediaSession::State state);
    /// The peer's audio started arriving (first decoded stream).
    void remoteStreamAdded();
    /// A telephone event arrived from the peer.
    void dtmfReceived(QChar tone, int durationMs);
};

class MediaSessionFactory {
public:
    virtual ~MediaSessionFactory() = default;
    virtual std::unique_ptr<MediaSession> createSession(const MediaSessionOptions &options) = 0;
};

} // namespace corvane::sip
