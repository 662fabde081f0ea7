#pragma once
// Text edits on session descriptions. webrtcbin negotiates a fixed shape
// (sendrecv, no telephone events, no candidates in re-offers); these helpers
// turn its output into what goes on the wire and the peer's SDP into what
// webrtcbin accepts. They touch the first audio section only.

#include <corvane/sip/MediaSession.h>

#include <QString>
#include <QStringList>

namespace corvane::media::sdp {

using corvane::sip::MediaDirection;

bool sends(MediaDirection direction);
bool receives(MediaDirection direction);
MediaDirection makeDirection(bool send, bool receive);

/// Our answer's direction: what we want, limited by the mirror of the offer.
MediaDirection answerDirection(MediaDirection wanted, MediaDirection offered);

/// Direction of the audio section (media level wins over session level).
MediaDirection direction(const QString &sdp);
QString withDirection(const QString &sdp, MediaDirection direction);

/// Payload type mapped to encoding/clockRate (case-insensitive), or -1.
int payloadType(const QString &sdp, const QString &encoding, int clockRate);

/// Adds telephone-event/48000 with events 0-16 under `pt` unless present.
QString withTelephoneEvent(const QString &sdp, int pt);

/// a=setup value ("actpass", "active", "passive"), empty when absent.
QString setupRole(const QString &sdp);
QString withSetupRole(const QString &sdp, const QString &role);

/// a=candidate lines of the audio section (without the "a=" prefix).
QStringList candidates(const QString &sdp);
/// Adds the candidates (and end-of-candidates) when the section has none.
QString withCandidates(const QString &sdp, const QStringList &candidates);

/// Points c= and the m= port at the default candidate (relay, then srflx,
/// then host; UDP, component 1, highest priority) when they still carry the
/// placeholder 0.0.0.0 / port 9.
QString withDefaultCandidate(const QString &sdp);

/// The address in a candidate line, empty when it does not parse.
QString candidateAddress(const QString &candidate);

} // namespace corvane::media::sdp
