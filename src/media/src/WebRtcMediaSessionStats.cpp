// Statistics: webrtcbin's reports, with the selected pair from the ICE agent.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include "StatsMapper.h"

#include <QDebug>

namespace corvane::media::detail {

void WebRtcMediaSession::getStats(corvane::sip::StatsCallback done)
{
    if (m_closed || !m_webrtc) {
        QMetaObject::invokeMethod(this, [done] { done({}); }, Qt::QueuedConnection);
        return;
    }
    callWithPromise("get-stats", nullptr, [this, done](const Reply &reply, const QString &error) {
        if (!error.isEmpty())
            qWarning() << "Media: statistics failed:" << error;
        QList<corvane::sip::StatsReport> reports = mapStats(reply.get());
        if (!m_selectedLocal.isEmpty()) {
            // webrtcbin's own pair report names the candidates the wrong way
            // round; the addresses here come from the ICE agent's selection.
            QString selectedId;
            for (const corvane::sip::StatsReport &r : std::as_const(reports)) {
                if (r.type == QLatin1String("transport"))
                    selectedId = r.values.value(QStringLiteral("selectedCandidatePairId")).toString();
            }
            const QStringList l = m_selectedLocal.split(QLatin1Char(' '));
            const QStringList r = m_selectedRemote.split(QLatin1Char(' '));
            const QVariantMap selected = {{QStringLiteral("selected"), true},
                                          {QStringLiteral("nominated"), true},
                                          {QStringLiteral("state"), QStringLiteral("succeeded")},
                                          {QStringLiteral("localAddress"), l.value(0)},
                                          {QStringLiteral("localPort"), l.value(1).toInt()},
                                          {QStringLiteral("remoteAddress"), r.value(0)},
                                          {QStringLiteral("remotePort"), r.value(1).toInt()}};
            bool merged = false;
            for (corvane::sip::StatsReport &report : reports) {
                if (report.type == QLatin1String("candidate-pair") && (report.id == selectedId || selectedId.isEmpty())) {
                    report.values.insert(selected);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                corvane::sip::StatsReport pair;
                pair.id = QStringLiteral("selected-candidate-pair");
                pair.type = QStringLiteral("candidate-pair");
                pair.values = selected;
                pair.values.insert(QStringLiteral("id"), pair.id);
                pair.values.insert(QStringLiteral("type"), pair.type);
                reports.append(pair);
            }
        }
        done(reports);
    });
}

} // namespace corvane::media::detail
