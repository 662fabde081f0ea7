/*
 * Edits session descriptions as lists of lines rather than through a full SDP model. Each public
 * function parses the text into session lines and media sections, looks at or changes lines, and
 * joins them again. The functions share no state, so they can be chained by passing the result of
 * one to the next. An edit that does not apply returns the input text untouched, while an edit
 * that does returns it with CRLF line ends and without blank lines.
 */
#include "SdpRewriter.h"

#include <QRegularExpression>

#include <optional>

namespace corvane::media::sdp {

namespace {

/// Session-level lines and one list of lines per media section.
struct Sdp {
    QStringList session;
    QList<QStringList> media;
    int audio = -1;  ///< index of the first audio section

    // Lines before the first m= line belong to the session, and each m= line opens a section and
    // is stored as its element 0. A section is therefore never empty, which the edits below depend
    // on.
    static Sdp parse(const QString &text)
    {
        Sdp sdp;
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
        for (const QString &line : lines) {
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1String("m="))) {
                sdp.media.append(QStringList{line});
                if (sdp.audio < 0 && line.startsWith(QLatin1String("m=audio ")))
                    sdp.audio = int(sdp.media.size()) - 1;
            } else if (sdp.media.isEmpty()) {
                sdp.session.append(line);
            } else {
                sdp.media.last().append(line);
            }
        }
        return sdp;
    }

    QString text() const
    {
        QStringList all = session;
        for (const QStringList &section : media)
            all += section;
        return all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }

    // Points into this object's media list, so it is valid only while that list is neither resized
    // nor destroyed. Null when there is no audio section.
    QStringList *audioSection() { return audio >= 0 ? &media[audio] : nullptr; }
};

// The order must match the values of MediaDirection, because both directionOf and withDirection
// convert between index and enum by a plain cast.
const char *const kDirections[] = {"a=sendrecv", "a=sendonly", "a=recvonly", "a=inactive"};

std::optional<MediaDirection> directionOf(const QString &line)
{
    for (int i = 0; i < 4; ++i) {
        if (line == QLatin1String(kDirections[i]))
            return MediaDirection(i);
    }
    return std::nullopt;
}

// Takes the first matching line. An attribute with an empty value cannot be told from a missing
// one.
QString attributeValue(const QStringList &lines, QLatin1String prefix)
{
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

} // namespace

bool sends(MediaDirection direction)
{
    return direction == MediaDirection::sendRecv || direction == MediaDirection::sendOnly;
}

bool receives(MediaDirection direction)
{
    return direction == MediaDirection::sendRecv || direction == MediaDirection::recvOnly;
}

MediaDirection makeDirection(bool send, bool receive)
{
    if (send && receive)
        return MediaDirection::sendRecv;
    if (send)
        return MediaDirection::sendOnly;
    if (receive)
        return MediaDirection::recvOnly;
    return MediaDirection::inactive;
}

// We may send only if the peer receives, and receive only if the peer sends. Wanting sendRecv
// against an offer of sendOnly gives recvOnly.
MediaDirection answerDirection(MediaDirection wanted, MediaDirection offered)
{
    return makeDirection(sends(wanted) && receives(offered), receives(wanted) && sends(offered));
}

MediaDirection direction(const QString &text)
{
    Sdp sdp = Sdp::parse(text);
    if (QStringList *section = sdp.audioSection()) {
        for (const QString &line : *section) {
            if (auto d = directionOf(line))
                return *d;
        }
    }
    for (const QString &line : sdp.session) {
        if (auto d = directionOf(line))
            return *d;
    }
    // SDP defines sendrecv as the default when no direction is given.
    return MediaDirection::sendRecv;
}

QString withDirection(const QString &text, MediaDirection direction)
{
    Sdp sdp = Sdp::parse(text);
    QStringList *section = sdp.audioSection();
    if (!section)
        return text;
    // Session-level directions are dropped, leaving the direction to be stated in the audio
    // section.
    sdp.session.erase(std::remove_if(sdp.session.begin(), sdp.session.end(),
                                     [](const QString &l) { return directionOf(l).has_value(); }),
                      sdp.session.end());
    const QString wanted = QLatin1String(kDirections[int(direction)]);
    bool placed = false;
    // The first direction line is replaced in place and later ones are removed. The index does not
    // advance after a removal, because the next line has moved into that position. With a=sendrecv
    // and a=sendonly present and inactive wanted, a single a=inactive remains.
    for (qsizetype i = 0; i < section->size();) {
        if (directionOf(section->at(i))) {
            if (placed) {
                section->removeAt(i);
                continue;
            }
            (*section)[i] = wanted;
            placed = true;
        }
        ++i;
    }
    if (!placed)
        section->append(wanted);
    return sdp.text();
}

int payloadType(const QString &text, const QString &encoding, int clockRate)
{
    Sdp sdp = Sdp::parse(text);
    QStringList *section = sdp.audioSection();
    if (!section)
        return -1;
    // The pattern stops after the clock rate, so a channel count is ignored: "a=rtpmap:111
    // opus/48000/2" gives 111, opus and 48000.
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+)\\s+([^/\\s]+)/(\\d+)"));
    for (const QString &line : *section) {
        const auto m = rtpmap.match(line);
        if (m.hasMatch() && m.captured(2).compare(encoding, Qt::CaseInsensitive) == 0
            && m.captured(3).toInt() == clockRate)
            return m.captured(1).toInt();
    }
    return -1;
}

QString withTelephoneEvent(const QString &text, int pt)
{
    if (payloadType(text, QStringLiteral("telephone-event"), 48000) >= 0)
        return text;
    Sdp sdp = Sdp::parse(text);
    QStringList *section = sdp.audioSection();
    // RTP payload types have seven bits, hence the limit of 127.
    if (!section || pt < 0 || pt > 127)
        return text;
    QString &mline = (*section)[0];
    // The first three fields are media, port and protocol; the payload types start at the fourth.
    if (mline.split(QLatin1Char(' ')).mid(3).contains(QString::number(pt)))
        return text;  // the number is taken by another codec
    mline += QLatin1Char(' ') + QString::number(pt);
    // Keep the new attributes next to the other codec attributes.
    qsizetype at = section->size();
    // Searches backwards for the last codec attribute and stops before the m= line at index 0.
    // Without one, the new lines go to the end of the section.
    for (qsizetype i = section->size() - 1; i > 0; --i) {
        const QString &line = section->at(i);
        if (line.startsWith(QLatin1String("a=rtpmap:")) || line.startsWith(QLatin1String("a=fmtp:"))
            || line.startsWith(QLatin1String("a=rtcp-fb:"))) {
            at = i + 1;
            break;
        }
    }
    // Both inserts use the same index, so the rtpmap line inserted second ends up above its fmtp
    // line.
    section->insert(at, QStringLiteral("a=fmtp:%1 0-16").arg(pt));
    section->insert(at, QStringLiteral("a=rtpmap:%1 telephone-event/48000").arg(pt));
    return sdp.text();
}

// A role in the audio section overrides one at session level.
QString setupRole(const QString &text)
{
    Sdp sdp = Sdp::parse(text);
    if (QStringList *section = sdp.audioSection()) {
        const QString role = attributeValue(*section, QLatin1String("a=setup:"));
        if (!role.isEmpty())
            return role;
    }
    return attributeValue(sdp.session, QLatin1String("a=setup:"));
}

// Rewrites existing a=setup lines at session level and in every media section, not just audio. A
// description without such a line does not gain one.
QString withSetupRole(const QString &text, const QString &role)
{
    Sdp sdp = Sdp::parse(text);
    auto rewrite = [&role](QStringList &lines) {
        for (QString &line : lines) {
            if (line.startsWith(QLatin1String("a=setup:")))
                line = QStringLiteral("a=setup:") + role;
        }
    };
    rewrite(sdp.session);
    for (QStringList &section : sdp.media)
        rewrite(section);
    return sdp.text();
}

QStringList candidates(const QString &text)
{
    Sdp sdp = Sdp::parse(text);
    QStringList out;
    if (QStringList *section = sdp.audioSection()) {
        for (const QString &line : *section) {
            // Removes only the "a=", so the entries start with "candidate:", the form
            // withCandidates expects.
            if (line.startsWith(QLatin1String("a=candidate:")))
                out.append(line.mid(2));
        }
    }
    return out;
}

QString withCandidates(const QString &text, const QStringList &list)
{
    Sdp sdp = Sdp::parse(text);
    QStringList *section = sdp.audioSection();
    if (!section || list.isEmpty())
        return text;
    // One existing candidate is enough to leave the text alone, so the two sets are never mixed.
    for (const QString &line : *section) {
        if (line.startsWith(QLatin1String("a=candidate:")))
            return text;
    }
    // An earlier end marker is removed so that the single one added below follows the last
    // candidate.
    section->removeAll(QStringLiteral("a=end-of-candidates"));
    for (const QString &candidate : list)
        section->append(QStringLiteral("a=") + candidate);
    section->append(QStringLiteral("a=end-of-candidates"));
    return sdp.text();
}

namespace {
struct Candidate {
    int component = 0;
    QString transport;
    quint64 priority = 0;
    QString address;
    int port = 0;
    QString type;
};

// Accepts a line with or without "a=", so raw section lines and entries from candidates() both
// work. Returns nothing if fewer than eight fields are present, "typ" is not the seventh, a number
// does not parse or the port is outside 1 to 65535. The transport is lowercased, so "UDP" and
// "udp" compare equal.
std::optional<Candidate> parseCandidate(const QString &line)
{
    // candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ...
    QString body = line;
    if (body.startsWith(QLatin1String("a=")))
        body = body.mid(2);
    const QStringList f = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 8 || !f[0].startsWith(QLatin1String("candidate:")) || f[6] != QLatin1String("typ"))
        return std::nullopt;
    Candidate c;
    bool ok1 = false, ok2 = false, ok3 = false;
    c.component = f[1].toInt(&ok1);
    c.transport = f[2].toLower();
    c.priority = f[3].toULongLong(&ok2);
    c.address = f[4];
    c.port = f[5].toInt(&ok3);
    c.type = f[7];
    if (!ok1 || !ok2 || !ok3 || c.port <= 0 || c.port > 65535)
        return std::nullopt;
    return c;
}

// A higher rank is preferred; unknown types rank 0, below host.
int typeRank(const QString &type)
{
    if (type == QLatin1String("relay"))
        return 3;
    if (type == QLatin1String("srflx") || type == QLatin1String("prflx"))
        return 2;
    return type == QLatin1String("host") ? 1 : 0;
}
} // namespace

QString candidateAddress(const QString &candidate)
{
    const auto c = parseCandidate(candidate);
    return c ? c->address : QString();
}

QString withDefaultCandidate(const QString &text)
{
    Sdp sdp = Sdp::parse(text);
    QStringList *section = sdp.audioSection();
    if (!section)
        return text;
    std::optional<Candidate> best;
    for (const QString &line : *section) {
        const auto c = parseCandidate(line);
        if (!c || c->component != 1 || c->transport != QLatin1String("udp"))
            continue;
        // Type decides before priority: a relay candidate with priority 10 beats a host candidate
        // with priority 1000. On a full tie the earlier line stays.
        if (!best || typeRank(c->type) > typeRank(best->type)
            || (typeRank(c->type) == typeRank(best->type) && c->priority > best->priority))
            best = c;
    }
    if (!best)
        return text;

    QStringList mfields = section->at(0).split(QLatin1Char(' '));
    const bool placeholderPort = mfields.size() > 1 && (mfields[1] == QLatin1String("9") || mfields[1] == QLatin1String("0"));
    auto isPlaceholderC = [](const QString &line) {
        return line.startsWith(QLatin1String("c=IN IP4 0.0.0.0")) || line.startsWith(QLatin1String("c=IN IP6 ::"));
    };
    bool placeholderC = false;
    for (const QString &line : *section)
        placeholderC |= isPlaceholderC(line);
    for (const QString &line : sdp.session)
        placeholderC |= isPlaceholderC(line);
    // A real port together with real connection addresses is left as it is. If either is a
    // placeholder, port and address are both replaced, so that they describe the same candidate.
    if (!placeholderPort && !placeholderC)
        return text;
    if (mfields[1] == QLatin1String("0"))
        return text;  // a rejected section stays rejected

    // Only IPv6 addresses contain a colon.
    const QString family = best->address.contains(QLatin1Char(':')) ? QStringLiteral("IP6") : QStringLiteral("IP4");
    const QString cline = QStringLiteral("c=IN %1 %2").arg(family, best->address);
    mfields[1] = QString::number(best->port);
    (*section)[0] = mfields.join(QLatin1Char(' '));
    bool hadC = false;
    // Every c= line in the audio section is replaced, but a session-level one only if it is a
    // placeholder, since other sections may rely on it.
    for (QString &line : *section) {
        if (line.startsWith(QLatin1String("c="))) {
            line = cline;
            hadC = true;
        }
    }
    for (QString &line : sdp.session) {
        if (isPlaceholderC(line))
            line = cline;
    }
    // Placed right after the m= line because SDP puts c= ahead of the attributes.
    if (!hadC)
        section->insert(1, cline);
    return sdp.text();
}

} // namespace corvane::media::sdp
