#pragma once
// The media of one call on a webrtcbin pipeline:
//
//   capture -> volume (mute) -> valve (hold) -> opusenc -> rtpopuspay -> rtpdtmfmux
//   rtpdtmfsrc (RFC 4733 events) ----------------------------------------> rtpdtmfmux
//   rtpdtmfmux -> leaky queue -> webrtcbin -> Opus: depay/decode/playback
//                                          -> telephone-event: detector + fakesink
//
// Offers and answers are non-trickle: the SDP is handed over once ICE
// gathering completes or the gathering time-out passes. webrtcbin always
// negotiates sendrecv; hold directions, telephone events, candidates in
// re-offers and the DTLS role on re-answers are written on the wire copy.
//
// Callbacks of a negotiation still running when the session is closed are
// dropped: the caller closed the call.

#include <corvane/media/MediaEngine.h>
#include <corvane/sip/MediaSession.h>

#include "GstSupport.h"

#include <QStringList>
#include <QTimer>

#include <gst/gst.h>

#include <atomic>
#include <memory>

namespace corvane::media::detail {

class WebRtcMediaSession : public corvane::sip::MediaSession {
    Q_OBJECT
public:
    WebRtcMediaSession(const MediaEngineOptions &engine, const corvane::sip::MediaSessionOptions &options);
    ~WebRtcMediaSession() override;

    void createOffer(corvane::sip::MediaDirection direction, corvane::sip::SdpCallback done) override;
    void createAnswer(const QString &remoteOffer, corvane::sip::MediaDirection direction,
                      corvane::sip::SdpCallback done) override;
    void setRemoteAnswer(const QString &remoteAnswer, corvane::sip::SdpCallback done) override;

    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }

    bool sendDtmf(const QString &tones, int durationMs = 100, int interToneGapMs = 70) override;

    void getStats(corvane::sip::StatsCallback done) override;

    State state() const override { return m_state; }
    void close() override;

private:
    using Reply = std::shared_ptr<GstStructure>;
    using ReplyHandler = std::function<void(const Reply &, const QString &error)>;
    enum class LocalKind { offer, answer };

    bool build(QString *error);
    /// Adds the capture and encoding chain, sending Opus with `opusPt`.
    bool startSending(int opusPt);
    void configureIce();
    /// Connects a notify-style GObject signal to `fn`, run on this thread.
    void connectPosted(gpointer instance, const char *signal, std::function<void()> fn);
    void setState(State state);  // notifies only on change
    void fail(const corvane::sip::SdpCallback &done, const QString &error);
    bool beginNegotiation(const corvane::sip::SdpCallback &done);

    /// Emits a webrtcbin action that replies through a promise.
    void callWithPromise(const char *signal, gpointer argument, ReplyHandler handler);
    void setDescription(const char *signal, int type, const QString &sdp, ReplyHandler handler);
    void setLocalAndGather(LocalKind kind, const QString &sdp, std::function<void()> gathered,
                           const corvane::sip::SdpCallback &done);
    QString localDescriptionText() const;
    QString wireCopy(const QString &local, corvane::sip::MediaDirection direction);

    void setOpusPayloadType(int pt);
    void onSentOpusCaps(int pt);
    void answerOffer(const QString &forWebrtc, corvane::sip::MediaDirection direction,
                     corvane::sip::MediaDirection offered, int dtmfPt, bool offerIsActpass,
                     const corvane::sip::SdpCallback &done);
    void setDtmfPayloadType(int pt);
    void updateSending();
    void onGatheringStateChanged();
    void onConnectionStateChanged();
    void onBusMessage(GstMessage *message);
    void onFilePlayerMessage(GstMessage *message);
    void sendNextDtmf();

    MediaEngineOptions m_engine;
    corvane::sip::MediaSessionOptions m_options;
    AnchorPtr m_anchor;

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_volume = nullptr;
    GstElement *m_valve = nullptr;
    GstElement *m_payloader = nullptr;
    GstElement *m_dtmfSource = nullptr;
    GstPad *m_muxAudioPad = nullptr;
    GObject *m_transceiver = nullptr;  ///< GstWebRTCRTPTransceiver, owned reference

    State m_state = State::initial;
    bool m_closed = false;
    bool m_muted = false;
    bool m_negotiating = false;
    bool m_sending = false;
    QString m_echoProbe;  ///< echo canceller's probe name, when it runs
    GstElement *m_echoProbeElement = nullptr;
    QString m_channel;    ///< in-process audio channel of the echo and file sources
    GstElement *m_filePlayer = nullptr;
    bool m_filePlayerFailed = false;

    int m_opusPt = 111;
    /// Shared with the probes on the mux output; freed after the pipeline.
    std::shared_ptr<void> m_sendCaps;
    std::atomic<int> *m_sendOpusPt = nullptr;
    QTimer m_sendCapsTimer;
    std::function<void()> m_afterSendCaps;
    int m_dtmfPt = -1;  ///< negotiated telephone-event payload type
    QString m_dtlsRole;  ///< our established a=setup role ("active"/"passive")
    QStringList m_candidates;  ///< from the first gathering, for re-offers
    corvane::sip::MediaDirection m_localDirection = corvane::sip::MediaDirection::sendRecv;
    corvane::sip::MediaDirection m_remoteDirection = corvane::sip::MediaDirection::sendRecv;

    QTimer m_gatheringTimer;
    std::function<void()> m_gathered;

    QString m_selectedLocal;   ///< "address port" of the selected pair
    QString m_selectedRemote;

    struct DtmfTone { int event; int durationMs; int gapMs; };
    QList<DtmfTone> m_dtmfQueue;
    QTimer m_dtmfTimer;
    bool m_dtmfToneOn = false;
    int m_dtmfGapMs = 0;
};

} // namespace corvane::media::detail
