// Offer/answer on webrtcbin: non-trickle descriptions, and the wire copy
// that carries hold directions, candidates and the established DTLS role.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include "SdpRewriter.h"

#include <QDebug>

#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace corvane::media::detail {

using corvane::sip::MediaDirection;
using corvane::sip::SdpCallback;
using corvane::sip::SdpResult;

namespace {

struct PromiseContext {
    AnchorPtr anchor;
    std::function<void(const std::shared_ptr<GstStructure> &, const QString &)> handler;
};

void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<PromiseContext *>(data);
    const GstPromiseResult result = gst_promise_wait(promise);
    std::shared_ptr<GstStructure> reply;
    QString error;
    if (result != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("The media engine dropped the request");
    } else if (const GstStructure *s = gst_promise_get_reply(promise)) {
        if (gst_structure_has_field(s, "error")) {
            GError *gerror = nullptr;
            gst_structure_get(s, "error", G_TYPE_ERROR, &gerror, nullptr);
            error = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("unknown error");
            g_clear_error(&gerror);
        } else {
            reply.reset(gst_structure_copy(s), gst_structure_free);
        }
    }
    auto handler = context->handler;
    context->anchor->post([handler, reply, error] { handler(reply, error); });
}

// The SDP text of the description a create-offer or create-answer reply
// carries under `field`; empty when it carries none.
QString describedSdp(const std::shared_ptr<GstStructure> &reply, const char *field)
{
    GstWebRTCSessionDescription *description = nullptr;
    if (reply)
        gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString sdpText = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdpText;
}

} // namespace

void WebRtcMediaSession::fail(const SdpCallback &done, const QString &error)
{
    QMetaObject::invokeMethod(this, [done, error] { done(SdpResult{false, {}, error}); }, Qt::QueuedConnection);
}

bool WebRtcMediaSession::beginNegotiation(const SdpCallback &done)
{
    if (m_closed || !m_webrtc) {
        fail(done, m_closed ? QStringLiteral("The media session is closed")
                            : QStringLiteral("The media session could not be created"));
        return false;
    }
    if (m_negotiating) {
        fail(done, QStringLiteral("Another offer/answer exchange is in progress"));
        return false;
    }
    m_negotiating = true;
    // Signals, like callbacks, never come from inside the requesting call.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_closed && m_state == State::initial)
            setState(State::connecting);
    }, Qt::QueuedConnection);
    return true;
}

void WebRtcMediaSession::callWithPromise(const char *signal, gpointer argument, ReplyHandler handler)
{
    GstPromise *promise = gst_promise_new_with_change_func(
        onPromiseChanged, new PromiseContext{m_anchor, std::move(handler)},
        [](gpointer p) { delete static_cast<PromiseContext *>(p); });
    g_signal_emit_by_name(m_webrtc, signal, argument, promise);
    gst_promise_unref(promise);
}

void WebRtcMediaSession::setDescription(const char *signal, int type, const QString &sdp, ReplyHandler handler)
{
    GstSDPMessage *message = nullptr;
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK || !message) {
        if (message)
            gst_sdp_message_free(message);
        handler(nullptr, QStringLiteral("The session description cannot be parsed"));
        return;
    }
    GstWebRTCSessionDescription *description =
        gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    callWithPromise(signal, description, std::move(handler));
    gst_webrtc_session_description_free(description);
}

QString WebRtcMediaSession::localDescriptionText() const
{
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(m_webrtc, "local-description", &description, nullptr);
    if (!description)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdp;
}

void WebRtcMediaSession::setLocalAndGather(LocalKind kind, const QString &sdp, std::function<void()> gathered,
                                           const SdpCallback &done)
{
    const int type = kind == LocalKind::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    setDescription("set-local-description", type, sdp,
                   [this, gathered = std::move(gathered), done](const Reply &, const QString &error) {
                       if (m_closed)
                           return;
                       if (!error.isEmpty()) {
                           m_negotiating = false;
                           done(SdpResult{false, {}, error});
                           return;
                       }
                       GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
                       g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
                       if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
                           gathered();
                           return;
                       }
                       // Non-trickle: the SDP leaves with whatever was gathered
                       // when gathering completes or the time-out passes.
                       m_gathered = gathered;
                       m_gatheringTimer.start(std::max(0, m_options.iceGatheringTimeoutMs));
                   });
}

void WebRtcMediaSession::onGatheringStateChanged()
{
    if (m_closed || !m_gathered)
        return;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        m_gatheringTimer.stop();
        std::exchange(m_gathered, nullptr)();
    }
}

QString WebRtcMediaSession::wireCopy(const QString &local, MediaDirection direction)
{
    QString text = sdp::withDirection(local, direction);
    const QStringList found = sdp::candidates(text);
    if (!found.isEmpty()) {
        if (m_candidates.isEmpty())
            m_candidates = found;
    } else {
        // Re-offers and re-answers come without candidates.
        text = sdp::withCandidates(text, m_candidates);
    }
    return sdp::withDefaultCandidate(text);
}

void WebRtcMediaSession::createOffer(MediaDirection direction, SdpCallback done)
{
    if (!beginNegotiation(done))
        return;
    startSending(m_opusPt);
    callWithPromise("create-offer", nullptr, [this, direction, done](const Reply &reply, const QString &error) {
        if (m_closed)
            return;
        QString sdpText = describedSdp(reply, "offer");
        if (sdpText.isEmpty()) {
            m_negotiating = false;
            done(SdpResult{false, {}, error.isEmpty() ? QStringLiteral("No offer was created") : error});
            return;
        }
        sdpText = sdp::withTelephoneEvent(sdpText, m_dtmfPt >= 0 ? m_dtmfPt : kOfferedDtmfPt);
        setLocalAndGather(LocalKind::offer, sdpText, [this, direction, done] {
            m_negotiating = false;
            m_localDirection = direction;
            const QString wire = wireCopy(localDescriptionText(), direction);
            done(SdpResult{true, wire, {}});
        }, done);
    });
}

void WebRtcMediaSession::setRemoteAnswer(const QString &remoteAnswer, SdpCallback done)
{
    if (!beginNegotiation(done))
        return;
    const MediaDirection remote = sdp::direction(remoteAnswer);
    const int dtmfPt = sdp::payloadType(remoteAnswer, QStringLiteral("telephone-event"), 48000);
    const QString role = sdp::setupRole(remoteAnswer);
    const QString forWebrtc = sdp::withDirection(remoteAnswer, MediaDirection::sendRecv);
    setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, forWebrtc,
                   [this, remote, dtmfPt, role, done](const Reply &, const QString &error) {
                       if (m_closed)
                           return;
                       m_negotiating = false;
                       if (!error.isEmpty()) {
                           done(SdpResult{false, {}, error});
                           return;
                       }
                       m_remoteDirection = remote;
                       setDtmfPayloadType(dtmfPt);
                       if (m_dtlsRole.isEmpty() && (role == QLatin1String("active") || role == QLatin1String("passive")))
                           m_dtlsRole = role == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
                       updateSending();
                       done(SdpResult{true, {}, {}});
                   });
}

void WebRtcMediaSession::createAnswer(const QString &remoteOffer, MediaDirection direction, SdpCallback done)
{
    if (!beginNegotiation(done))
        return;
    const int opusPt = sdp::payloadType(remoteOffer, QStringLiteral("opus"), 48000);
    if (opusPt < 0) {
        m_negotiating = false;
        fail(done, QStringLiteral("The offer has no Opus audio"));
        return;
    }
    const MediaDirection offered = sdp::direction(remoteOffer);
    const int dtmfPt = sdp::payloadType(remoteOffer, QStringLiteral("telephone-event"), 48000);
    const bool offerIsActpass = sdp::setupRole(remoteOffer) == QLatin1String("actpass");
    // webrtcbin answers recvonly unless our payload type matches the offer's.
    setDtmfPayloadType(dtmfPt);
    const QString forWebrtc = sdp::withDirection(remoteOffer, MediaDirection::sendRecv);
    if (!m_sending) {
        // webrtcbin answers from the caps it received, and answers recvonly
        // unless their payload type is the offer's: send with the offer's
        // payload type from the start and wait until its caps reached
        // webrtcbin (or, without a working capture, a short while).
        startSending(opusPt);
        m_afterSendCaps = [this, forWebrtc, direction, offered, dtmfPt, offerIsActpass, done] {
            answerOffer(forWebrtc, direction, offered, dtmfPt, offerIsActpass, done);
        };
        m_sendCapsTimer.start(1000);
        return;
    }
    if (opusPt != m_opusPt)
        qWarning() << "Media: the peer changed the Opus payload type from" << m_opusPt << "to" << opusPt;
    answerOffer(forWebrtc, direction, offered, dtmfPt, offerIsActpass, done);
}

void WebRtcMediaSession::onSentOpusCaps(int pt)
{
    if (m_closed || pt != m_opusPt || !m_afterSendCaps)
        return;
    m_sendCapsTimer.stop();
    std::exchange(m_afterSendCaps, nullptr)();
}

void WebRtcMediaSession::answerOffer(const QString &forWebrtc, MediaDirection direction, MediaDirection offered,
                                     int dtmfPt, bool offerIsActpass, const SdpCallback &done)
{
    setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, forWebrtc,
                   [this, direction, offered, dtmfPt, offerIsActpass, done](const Reply &, const QString &error) {
        if (m_closed)
            return;
        if (!error.isEmpty()) {
            m_negotiating = false;
            done(SdpResult{false, {}, error});
            return;
        }
        callWithPromise("create-answer", nullptr,
                        [this, direction, offered, dtmfPt, offerIsActpass, done](const Reply &reply, const QString &error) {
            if (m_closed)
                return;
            QString sdpText = describedSdp(reply, "answer");
            if (sdpText.isEmpty()) {
                m_negotiating = false;
                done(SdpResult{false, {}, error.isEmpty() ? QStringLiteral("No answer was created") : error});
                return;
            }
            if (dtmfPt >= 0)
                sdpText = sdp::withTelephoneEvent(sdpText, dtmfPt);
            setLocalAndGather(LocalKind::answer, sdpText, [this, direction, offered, offerIsActpass, done] {
                m_negotiating = false;
                const MediaDirection answered = sdp::answerDirection(direction, offered);
                m_localDirection = answered;
                m_remoteDirection = offered;
                QString wire = wireCopy(localDescriptionText(), answered);
                // webrtcbin answers every actpass offer with "active"; a
                // re-offer must not flip the role the connection runs with.
                if (m_dtlsRole.isEmpty())
                    m_dtlsRole = sdp::setupRole(wire);
                else if (offerIsActpass)
                    wire = sdp::withSetupRole(wire, m_dtlsRole);
                updateSending();
                done(SdpResult{true, wire, {}});
            }, done);
        });
    });
}

} // namespace corvane::media::detail
