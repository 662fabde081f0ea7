// ICE: the agent's local addresses, STUN/TURN servers and the selected pair.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include <QDebug>
#include <QUrl>

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <agent.h>

namespace corvane::media::detail {

namespace {

/// "stun:host[:port]" -> "stun://host:port"; "turn:host[:port][?transport=x]"
/// with credentials -> "turn://user:pass@host:port[?transport=x]". Empty when
/// the url is not understood.
QString iceServerUri(const corvane::sip::IceServer &server, bool *isTurn)
{
    const QString url = server.url.trimmed();
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    QString query;
    if (const int q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q);
        rest = rest.left(q);
    }
    if (rest.isEmpty() || rest.contains(QLatin1Char('@')) || rest.contains(QLatin1Char('/')))
        return {};
    const bool turn = scheme == QLatin1String("turn") || scheme == QLatin1String("turns");
    if (!turn && scheme != QLatin1String("stun"))
        return {};
    const bool hasPort = rest.startsWith(QLatin1Char('[')) ? rest.contains(QLatin1String("]:"))
                                                           : rest.contains(QLatin1Char(':'));
    if (!hasPort)
        rest += scheme == QLatin1String("turns") ? QStringLiteral(":5349") : QStringLiteral(":3478");
    *isTurn = turn;
    if (!turn)
        return QStringLiteral("stun://") + rest;
    if (server.username.isEmpty())
        return {};
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(server.username));
    const QString pass = QString::fromLatin1(QUrl::toPercentEncoding(server.credential));
    return scheme + QStringLiteral("://") + user + QLatin1Char(':') + pass + QLatin1Char('@') + rest + query;
}

struct SelectedPairCall {
    AnchorPtr anchor;
    std::function<void(const QString &, const QString &)> fn;
};

QString candidateText(NiceCandidate *candidate)
{
    if (!candidate)
        return {};
    gchar address[NICE_ADDRESS_STRING_LEN] = {};
    nice_address_to_string(&candidate->addr, address);
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(address)).arg(nice_address_get_port(&candidate->addr));
}

void onSelectedPair(NiceAgent *, guint, guint component, NiceCandidate *local, NiceCandidate *remote, gpointer data)
{
    if (component != 1)
        return;
    auto *call = static_cast<SelectedPairCall *>(data);
    const QString l = candidateText(local);
    const QString r = candidateText(remote);
    auto fn = call->fn;
    call->anchor->post([fn, l, r] { fn(l, r); });
}

} // namespace

void WebRtcMediaSession::configureIce()
{
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    GObjectClass *iceClass = G_OBJECT_GET_CLASS(ice);
    NiceAgent *agent = nullptr;
    if (g_object_class_find_property(iceClass, "agent"))
        g_object_get(ice, "agent", &agent, nullptr);

    if (!m_engine.iceAddresses.isEmpty()) {
        if (g_object_class_find_property(iceClass, "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        if (!agent)
            qWarning() << "Media: the ICE agent cannot be limited to" << m_engine.iceAddresses;
        for (const QString &address : std::as_const(m_engine.iceAddresses)) {
            NiceAddress addr;
            nice_address_init(&addr);
            if (agent && nice_address_set_from_string(&addr, address.toUtf8().constData()))
                nice_agent_add_local_address(agent, &addr);
            else
                qWarning() << "Media: ignoring ICE address" << address;
        }
    }
    if (agent) {
        // No UPnP port mapping: browsers do without it, and libnice would hold
        // every gathering back by its 200 ms discovery time-out (and multicast
        // an SSDP search on the local network for each call).
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        g_signal_connect_data(agent, "new-selected-pair-full", G_CALLBACK(onSelectedPair),
                              new SelectedPairCall{m_anchor, [this](const QString &l, const QString &r) {
                                                       m_selectedLocal = l;
                                                       m_selectedRemote = r;
                                                   }},
                              [](gpointer p, GClosure *) { delete static_cast<SelectedPairCall *>(p); },
                              GConnectFlags(0));
        g_object_unref(agent);
    }

    bool haveStun = false;
    for (const corvane::sip::IceServer &server : std::as_const(m_options.iceServers)) {
        bool turn = false;
        const QString uri = iceServerUri(server, &turn);
        if (uri.isEmpty()) {
            qWarning() << "Media: ignoring ICE server" << server.url;
            continue;
        }
        if (turn) {
            gboolean added = FALSE;
            g_signal_emit_by_name(m_webrtc, "add-turn-server", uri.toUtf8().constData(), &added);
            if (!added)
                qWarning() << "Media: TURN server not accepted:" << server.url;
        } else if (!haveStun) {
            // webrtcbin uses one STUN server.
            g_object_set(m_webrtc, "stun-server", uri.toUtf8().constData(), nullptr);
            haveStun = true;
        }
    }
    gst_object_unref(ice);
}

} // namespace corvane::media::detail
