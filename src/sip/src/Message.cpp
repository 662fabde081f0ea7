/*
 * Converts SIP messages, URIs, name-addresses and Via values between wire text and structured
 * values. Message parsing finds the end of the header section, unfolds and canonicalises the
 * headers, checks the core ones and then cuts the body; serialising writes the same parts back
 * with a freshly computed Content-Length. Headers are kept as an ordered list of name and text,
 * and the typed accessors parse that text again on each call, so a changed header is seen at once.
 * The small parsers share a splitter that respects quotes and angle brackets, and parameter
 * helpers that ignore the case of names.
 */
#include "corvane/sip/Message.h"

#include <QHash>
#include <QRandomGenerator>

namespace corvane::sip {

namespace {

// 262144 bytes, measured on the whole input including leading blank lines and the body.
constexpr qsizetype kMaxMessageSize = 256 * 1024;
// Counts stored header fields after unfolding, so one Via line with three comma-separated values
// counts once.
constexpr int kMaxHeaders = 256;

// Accepts 0x21 to 0x7e minus the separators. Because the slash is a separator, a text such as
// SIP/2.0 can not pass as a method or header name.
bool isTokenChar(QChar c)
{
    if (c.unicode() > 0x7e || c.unicode() <= 0x20)
        return false;
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={}");
    return !separators.contains(c);
}

bool isToken(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Splits at `sep` outside quotes and angle brackets.
QList<QStringView> splitTopLevel(QStringView text, QChar sep)
{
    // The parts are views into the caller's text, which has to outlive them. Even empty input
    // yields one part, and callers rely on this when they take first() unchecked.
    QList<QStringView> parts;
    bool inQuotes = false;
    int angle = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            // An escaped character is skipped, so \" does not end the quoted string. A backslash
            // at the very end moves i past the size, which simply ends the loop.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inQuotes = false;
            continue;
        }
        // Splitting "A, B" <sip:a@x>, <sip:b@x> at commas gives two parts: the first comma is
        // inside quotes, the second is at top level. A stray closing bracket is ignored because
        // angle may not fall below zero.
        if (c == u'"')
            inQuotes = true;
        else if (c == u'<')
            ++angle;
        else if (c == u'>' && angle > 0)
            --angle;
        else if (c == sep && angle == 0) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The tail after the last separator is a part too; with an unclosed quote or bracket it holds
    // the whole rest.
    parts.append(text.mid(start));
    return parts;
}

// Starts at index `from` because the first part is usually the value the parameters belong to.
// Empty parts, as in a;;b, are dropped, and quotes around a value are kept as written.
ParamList parseParams(const QList<QStringView> &parts, qsizetype from)
{
    ParamList params;
    for (qsizetype i = from; i < parts.size(); ++i) {
        const QStringView p = parts[i].trimmed();
        if (p.isEmpty())
            continue;
        // Cuts at the first equals sign, so a=b=c becomes name a with value b=c. A flag such as lr
        // is stored with an empty value.
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0)
            params.append({p.toString(), QString()});
        else
            params.append({p.left(eq).trimmed().toString(), p.mid(eq + 1).trimmed().toString()});
    }
    return params;
}

// Returns the first match. A flag and a missing parameter both give an empty string, so use
// containsParam() to tell them apart.
QString findParam(const ParamList &params, const QString &name)
{
    for (const auto &p : params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return QString();
}

bool containsParam(const ParamList &params, const QString &name)
{
    for (const auto &p : params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Overwrites the first match in place, keeping its position and the original spelling of the name;
// a new name goes to the end.
void putParam(ParamList &params, const QString &name, const QString &value)
{
    for (auto &p : params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    params.append({name, value});
}

QString paramsToString(const ParamList &params)
{
    QString out;
    for (const auto &p : params) {
        out += u';';
        out += p.first;
        // A parameter with an empty value is written as a bare flag, so one parsed from "a=" comes
        // back as ";a".
        if (!p.second.isEmpty()) {
            out += u'=';
            out += p.second;
        }
    }
    return out;
}

// host[:port], host may be an IPv6 reference in brackets.
bool parseHostPort(QStringView text, QString &host, int &port)
{
    // A false result may leave host or port already changed, so callers must discard them then.
    // Port 0 means that none was given.
    text = text.trimmed();
    port = 0;
    if (text.isEmpty())
        return false;
    QStringView portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        // The brackets stay part of the host, so [::1]:5060 gives host [::1] and port 5060, and
        // the host can be written back unchanged.
        host = text.left(close + 1).toString();
        const QStringView rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            portText = rest.mid(1);
        }
    } else {
        // The first colon ends an unbracketed host. A bare IPv6 address such as 2001:db8::1 is
        // therefore refused, because db8::1 is not a number.
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0) {
            host = text.left(colon).toString();
            portText = text.mid(colon + 1);
        } else {
            host = text.toString();
        }
    }
    if (host.isEmpty())
        return false;
    // These characters would break the surrounding header or URI syntax once the host is written
    // out again.
    for (QChar c : host) {
        if (c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'@')
            return false;
    }
    // portText stays null when there was no colon, which skips the check. An explicit port has to
    // lie in 1 to 65535, so :0 is an error and not the same as leaving it out.
    if (!portText.isNull()) {
        bool ok = false;
        const int p = portText.trimmed().toInt(&ok);
        if (!ok || p <= 0 || p > 65535)
            return false;
        port = p;
    }
    return true;
}

// Lookup table from lower-case name to canonical spelling, built on first use and shared
// afterwards. Full and compact names lead to the same spelling, so "i", "call-id" and "Call-ID"
// all meet in one entry.
const QHash<QString, QString> &canonicalNames()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const char *names[] = {
            "Accept", "Accept-Contact", "Accept-Encoding", "Accept-Language", "Alert-Info", "Allow",
            "Allow-Events", "Authentication-Info", "Authorization", "Call-ID", "Call-Info", "Contact",
            "Content-Disposition", "Content-Encoding", "Content-Language", "Content-Length",
            "Content-Type", "CSeq", "Date", "Error-Info", "Event", "Expires", "From", "Identity",
            "Identity-Info", "In-Reply-To", "Max-Forwards", "Min-Expires", "MIME-Version",
            "Organization", "P-Asserted-Identity", "Path", "Priority", "Proxy-Authenticate",
            "Proxy-Authorization", "Proxy-Require", "Reason", "Record-Route", "Refer-To",
            "Referred-By", "Reject-Contact", "Reply-To", "Request-Disposition", "Require",
            "Retry-After", "Route", "RSeq", "RAck", "Server", "Session-Expires", "Subject",
            "Subscription-State", "Supported", "Timestamp", "To", "Unsupported", "User-Agent", "Via",
            "Warning", "WWW-Authenticate", "Min-SE", "Replaces", "X-Asterisk-HangupCause"};
        for (const char *n : names) {
            const QString name = QString::fromLatin1(n);
            t.insert(name.toLower(), name);
        }
        // Compact forms (RFC 3261 7.3.3 and later extensions).
        const char *compact[][2] = {{"i", "Call-ID"}, {"m", "Contact"}, {"e", "Content-Encoding"},
                                    {"l", "Content-Length"}, {"c", "Content-Type"}, {"f", "From"},
                                    {"s", "Subject"}, {"k", "Supported"}, {"t", "To"}, {"v", "Via"},
                                    {"o", "Event"}, {"r", "Refer-To"}, {"b", "Referred-By"},
                                    {"u", "Allow-Events"}, {"x", "Session-Expires"},
                                    {"a", "Accept-Contact"}, {"j", "Reject-Contact"},
                                    {"d", "Request-Disposition"}, {"y", "Identity"}, {"n", "Identity-Info"}};
        for (const auto &pair : compact)
            t.insert(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
        return t;
    }();
    return table;
}

// Expects a canonical name. Only these headers are split at commas by headerValues(); others, such
// as WWW-Authenticate, come back whole because their commas can separate parameters of a single
// value.
bool isListHeader(const QString &canonical)
{
    static const QStringList lists = {
        QStringLiteral("Via"), QStringLiteral("Route"), QStringLiteral("Record-Route"),
        QStringLiteral("Contact"), QStringLiteral("Allow"), QStringLiteral("Supported"),
        QStringLiteral("Require"), QStringLiteral("Proxy-Require"), QStringLiteral("Unsupported"),
        QStringLiteral("Allow-Events"), QStringLiteral("Path"), QStringLiteral("Accept")};
    return lists.contains(canonical);
}

// Headers that identify the dialog and transaction: exactly one each.
bool isSingleHeader(const QString &canonical)
{
    // Expects a canonical name, so that a compact "l" and a full Content-Length are recognised as
    // the same header.
    return canonical == u"Call-ID" || canonical == u"CSeq" || canonical == u"From" || canonical == u"To"
        || canonical == u"Content-Length" || canonical == u"Max-Forwards";
}

} // namespace

// ---- Uri -------------------------------------------------------------------

std::optional<Uri> Uri::parse(QStringView text)
{
    text = text.trimmed();
    const qsizetype colon = text.indexOf(u':');
    // Refuses both a missing colon (-1) and an empty scheme (0).
    if (colon <= 0)
        return std::nullopt;
    Uri uri;
    uri.scheme = text.left(colon).toString().toLower();
    for (QChar c : uri.scheme) {
        if (!c.isLetterOrNumber() && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    QStringView rest = text.mid(colon + 1);
    if (rest.isEmpty())
        return std::nullopt;
    // Whitespace, angle brackets and quotes are refused up front for every scheme, as they would
    // end the URI early inside a header.
    for (QChar c : rest) {
        if (c.isSpace() || c == u'<' || c == u'>' || c == u'"')
            return std::nullopt;
    }

    // With tel:100;phone-context=x the user becomes 100 and host stays empty. A question mark has
    // no special meaning on this path and remains in the text.
    if (uri.scheme != u"sip" && uri.scheme != u"sips") {
        // Other schemes (tel:, urn:, ...) are kept whole in the user part.
        const auto parts = splitTopLevel(rest, u';');
        uri.user = parts.first().toString();
        uri.params = parseParams(parts, 1);
        return uri;
    }

    // Headers are cut off first so that their text can not be taken for a host or a parameter.
    const qsizetype q = rest.indexOf(u'?');
    if (q >= 0) {
        const QStringView hdrs = rest.mid(q + 1);
        rest = rest.left(q);
        for (QStringView h : hdrs.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = h.indexOf(u'=');
            if (eq < 0)
                uri.headers.append({h.toString(), QString()});
            else
                uri.headers.append({h.left(eq).toString(), h.mid(eq + 1).toString()});
        }
    }
    // The user part is separated before splitting at semicolons, so a semicolon in the user stays
    // there. The last at sign decides: a@b@host has user a@b.
    const qsizetype at = rest.lastIndexOf(u'@');
    QStringView hostPart = rest;
    if (at >= 0) {
        const QStringView userInfo = rest.left(at);
        hostPart = rest.mid(at + 1);
        const qsizetype pc = userInfo.indexOf(u':');
        if (pc >= 0) {
            uri.user = userInfo.left(pc).toString();
            uri.password = userInfo.mid(pc + 1).toString();
        } else {
            uri.user = userInfo.toString();
        }
        // An at sign with nothing before it, as in sip:@host, is an error, whereas sip:host
        // without one is a valid URI with no user.
        if (uri.user.isEmpty())
            return std::nullopt;
    }
    const auto parts = hostPart.split(u';');
    if (!parseHostPort(parts.first(), uri.host, uri.port))
        return std::nullopt;
    // Index 0 was the host and port, so parameters start at 1.
    uri.params = parseParams(parts, 1);
    return uri;
}

QString Uri::toString() const
{
    QString out = scheme + u':';
    // Mirrors parse(): for other schemes the user field carries the main text, and host and port
    // are not written.
    if (scheme != u"sip" && scheme != u"sips") {
        out += user;
        out += paramsToString(params);
        return out;
    }
    if (!user.isEmpty()) {
        out += user;
        if (!password.isEmpty())
            out += u':' + password;
        out += u'@';
    }
    out += host;
    // Port 0 stands for a port that was not given, so the default port is not spelled out.
    if (port > 0)
        out += u':' + QString::number(port);
    out += paramsToString(params);
    for (qsizetype i = 0; i < headers.size(); ++i) {
        out += (i == 0 ? u'?' : u'&');
        out += headers[i].first + u'=' + headers[i].second;
    }
    return out;
}

bool Uri::hasParam(const QString &name) const { return containsParam(params, name); }
QString Uri::param(const QString &name) const { return findParam(params, name); }
void Uri::setParam(const QString &name, const QString &value) { putParam(params, name, value); }
void Uri::removeParam(const QString &name)
{
    params.removeIf([&](const Param &p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// ---- NameAddr --------------------------------------------------------------

std::optional<NameAddr> NameAddr::parse(QStringView text)
{
    // Accepts three shapes: the wildcard *, a name with a bracketed URI, and a bare URI. They
    // differ in who owns the parameters: in <sip:a@b;lr>;tag=1 lr belongs to the URI and tag to
    // the header, while in sip:a@b;tag=1 the tag belongs to the header.
    text = text.trimmed();
    NameAddr na;
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(u'*')) {
        const auto parts = splitTopLevel(text, u';');
        // Text such as *abc starts like a wildcard but is refused; just * with optional parameters
        // passes. The URI of a wildcard stays unset, so check the flag before using it.
        if (parts.first().trimmed() != u"*")
            return std::nullopt;
        na.wildcard = true;
        na.params = parseParams(parts, 1);
        return na;
    }

    QStringView rest;
    if (text.startsWith(u'"')) {
        QString name;
        qsizetype i = 1;
        bool closed = false;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            // Escapes are removed here and put back by toString(), so displayName holds the plain
            // text.
            if (c == u'\\' && i + 1 < text.size()) {
                name += text[++i];
            } else if (c == u'"') {
                closed = true;
                break;
            } else {
                name += c;
            }
        }
        // Without a closing quote there is no telling where the name ends, so the whole value is
        // refused.
        if (!closed)
            return std::nullopt;
        na.displayName = name;
        rest = text.mid(i + 1).trimmed();
        // A quoted name has to be followed by a bracketed URI; "Bob" sip:b@x is not accepted.
        if (!rest.startsWith(u'<'))
            return std::nullopt;
    } else {
        // The text before the bracket is an unquoted display name and may be empty, as in
        // <sip:a@b>.
        const qsizetype lt = text.indexOf(u'<');
        if (lt >= 0) {
            na.displayName = text.left(lt).trimmed().toString();
            rest = text.mid(lt);
        } else {
            // addr-spec: parameters after the URI belong to the header.
            const auto parts = splitTopLevel(text, u';');
            auto uri = Uri::parse(parts.first());
            if (!uri)
                return std::nullopt;
            na.uri = *uri;
            na.params = parseParams(parts, 1);
            return na;
        }
    }
    const qsizetype gt = rest.indexOf(u'>');
    if (gt < 0)
        return std::nullopt;
    // rest begins with the opening bracket, so gt - 1 characters from index 1 are exactly the text
    // between the brackets.
    auto uri = Uri::parse(rest.mid(1, gt - 1));
    if (!uri)
        return std::nullopt;
    na.uri = *uri;
    const QStringView after = rest.mid(gt + 1).trimmed();
    if (!after.isEmpty()) {
        if (!after.startsWith(u';'))
            return std::nullopt;
        // The text starts with a semicolon, so ";tag=1" splits into an empty part and tag=1;
        // reading from index 1 skips the empty one.
        na.params = parseParams(splitTopLevel(after, u';'), 1);
    }
    return na;
}

QString NameAddr::toString() const
{
    if (wildcard)
        return u'*' + paramsToString(params);
    QString out;
    if (!displayName.isEmpty()) {
        QString escaped = displayName;
        // Backslashes are doubled before quotes are escaped. In the other order the backslash
        // added for a quote would itself be doubled and the quote would end the string.
        escaped.replace(u'\\', QStringLiteral("\\\\"));
        escaped.replace(u'"', QStringLiteral("\\\""));
        out += u'"' + escaped + QStringLiteral("\" ");
    }
    // Brackets are written even without a display name, since otherwise the URI's own parameters
    // would be read back as header parameters.
    out += u'<' + uri.toString() + u'>';
    out += paramsToString(params);
    return out;
}

bool NameAddr::hasParam(const QString &name) const { return containsParam(params, name); }
QString NameAddr::param(const QString &name) const { return findParam(params, name); }
void NameAddr::setParam(const QString &name, const QString &value) { putParam(params, name, value); }

// ---- Via -------------------------------------------------------------------

std::optional<Via> Via::parse(QStringView text)
{
    text = text.trimmed();
    // sent-protocol: "SIP / 2.0 / WSS", whitespace allowed around the slashes.
    qsizetype i = 0;
    QString proto;
    int slashes = 0;
    // Collects the protocol without its optional spaces: "SIP / 2.0 / WSS host" leaves SIP/2.0/WSS
    // in proto and i at the space before host.
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'/') {
            ++slashes;
            proto += c;
            ++i;
            while (i < text.size() && text[i].isSpace())
                ++i;
            continue;
        }
        if (c.isSpace()) {
            qsizetype j = i;
            while (j < text.size() && text[j].isSpace())
                ++j;
            // Whitespace ends the protocol only after the second slash and when no further slash
            // follows. Before that it is padding around a slash and gets skipped.
            if (slashes < 2 || (j < text.size() && text[j] == u'/')) {
                i = j;
                continue;
            }
            break;
        }
        proto += c;
        ++i;
    }
    const auto protoParts = QStringView(proto).split(u'/');
    // Name, version and transport must all be there; a missing or extra slash changes the count
    // and is refused.
    if (protoParts.size() != 3 || protoParts[0].isEmpty() || protoParts[1].isEmpty() || protoParts[2].isEmpty())
        return std::nullopt;
    Via via;
    // Upper case throughout lets callers compare protocol and transport directly, whatever case
    // the peer used.
    via.protocol = (protoParts[0].toString() + u'/' + protoParts[1].toString()).toUpper();
    via.transport = protoParts[2].toString().toUpper();
    const auto parts = splitTopLevel(text.mid(i).trimmed(), u';');
    // If nothing follows the protocol, the first part is empty and parseHostPort() refuses it.
    if (!parseHostPort(parts.first(), via.host, via.port))
        return std::nullopt;
    via.params = parseParams(parts, 1);
    return via;
}

QString Via::toString() const
{
    QString out = protocol + u'/' + transport + u' ' + host;
    if (port > 0)
        out += u':' + QString::number(port);
    out += paramsToString(params);
    return out;
}

QString Via::param(const QString &name) const { return findParam(params, name); }
bool Via::hasParam(const QString &name) const { return containsParam(params, name); }

// ---- Message ---------------------------------------------------------------

QString Message::canonicalName(QStringView name)
{
    // Unknown names keep the sender's spelling, merely trimmed, which is why header lookups still
    // compare without regard to case.
    const QString lower = name.trimmed().toString().toLower();
    const auto it = canonicalNames().constFind(lower);
    if (it != canonicalNames().constEnd())
        return it.value();
    return name.trimmed().toString();
}

// The result has a start line but no headers; the caller adds them, apart from Content-Length,
// which serialize() writes.
Message Message::request(const QString &method, const Uri &requestUri)
{
    Message m;
    m.m_isRequest = true;
    m.m_method = method;
    m.m_requestUri = requestUri;
    return m;
}

Message Message::response(int statusCode, const QString &reason)
{
    Message m;
    m.m_isRequest = false;
    m.m_statusCode = statusCode;
    // An empty reason is replaced by the standard phrase for the code, which is itself empty for a
    // code the table lacks.
    m.m_reasonPhrase = reason.isEmpty() ? corvane::sip::reasonPhrase(statusCode) : reason;
    return m;
}

ParseResult Message::parse(const QByteArray &data)
{
    auto fail = [](const QString &why) { return ParseResult{std::nullopt, why}; };
    if (data.size() > kMaxMessageSize)
        return fail(QStringLiteral("message too large"));

    // Leading blank lines (keep-alives) are allowed before the start line.
    qsizetype begin = 0;
    while (begin < data.size() && (data[begin] == '\r' || data[begin] == '\n'))
        ++begin;
    // Input made up of nothing but line breaks, such as a keep-alive, ends here as an error rather
    // than as a message.
    if (begin >= data.size())
        return fail(QStringLiteral("empty message"));

    qsizetype headerEnd = -1;
    qsizetype bodyStart = data.size();
    // Both line-ending styles are searched and the earlier blank line wins. Otherwise a CRLF pair
    // inside the body of an LF-only message would be taken as the end of its headers.
    const qsizetype crlf = data.indexOf("\r\n\r\n", begin);
    const qsizetype lflf = data.indexOf("\n\n", begin);
    if (crlf >= 0 && (lflf < 0 || crlf < lflf)) {
        headerEnd = crlf;
        bodyStart = crlf + 4;
    } else if (lflf >= 0) {
        headerEnd = lflf;
        bodyStart = lflf + 2;
    } else {
        // With no blank line the whole input is header section; bodyStart keeps its initial value
        // at the end of the data, so the body is empty.
        headerEnd = data.size();
    }

    const QByteArray headBytes = data.mid(begin, headerEnd - begin);
    // The check covers the header bytes alone; a body may be binary and may contain NUL.
    if (headBytes.contains('\0'))
        return fail(QStringLiteral("NUL byte in header section"));
    const QString head = QString::fromUtf8(headBytes);
    QStringList lines;
    for (QStringView line : QStringView(head).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // "Subject: a" followed by an indented "b" becomes "Subject: a b". Unfolding comes before
        // the header loop, which can then treat one entry as one header.
        if (!lines.isEmpty() && !line.isEmpty() && (line[0] == u' ' || line[0] == u'\t')) {
            // Folded continuation line.
            if (lines.size() == 1)
                return fail(QStringLiteral("continuation of the start line"));
            lines.last() += u' ' + line.trimmed().toString();
            continue;
        }
        lines.append(line.toString());
    }

    Message m;
    // There is at least one line, because leading line breaks were skipped and the input was found
    // not to be empty.
    const QString startLine = lines.first();
    if (startLine.startsWith(QStringLiteral("SIP/"), Qt::CaseInsensitive)) {
        const qsizetype sp1 = startLine.indexOf(u' ');
        if (sp1 < 0)
            return fail(QStringLiteral("bad status line"));
        if (startLine.left(sp1).compare(QStringLiteral("SIP/2.0"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("unsupported SIP version"));
        const QStringView rest = QStringView(startLine).mid(sp1 + 1).trimmed();
        const qsizetype sp2 = rest.indexOf(u' ');
        // The reason phrase is optional, so "SIP/2.0 200" is accepted with an empty one.
        const QStringView codeText = sp2 < 0 ? rest : rest.left(sp2);
        bool ok = false;
        const int code = codeText.toInt(&ok);
        // The length test refuses forms that toInt() would accept, such as 0200.
        if (!ok || codeText.size() != 3 || code < 100 || code > 699)
            return fail(QStringLiteral("bad status code"));
        m.m_isRequest = false;
        m.m_statusCode = code;
        m.m_reasonPhrase = sp2 < 0 ? QString() : rest.mid(sp2 + 1).trimmed().toString();
    } else {
        const auto parts = QStringView(startLine).split(u' ', Qt::SkipEmptyParts);
        // Repeated spaces are tolerated, but a space inside the Request-URI makes a fourth part
        // and is refused.
        if (parts.size() != 3)
            return fail(QStringLiteral("bad request line"));
        if (!isToken(parts[0]))
            return fail(QStringLiteral("bad method"));
        if (parts[2].compare(QStringLiteral("SIP/2.0"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("unsupported SIP version"));
        auto uri = Uri::parse(parts[1]);
        if (!uri)
            return fail(QStringLiteral("bad Request-URI"));
        m.m_isRequest = true;
        // Stored in upper case so that other code can compare the method with plain constants such
        // as INVITE.
        m.m_method = parts[0].toString().toUpper();
        m.m_requestUri = *uri;
    }

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(u':');
        // Refuses a line without a colon and one that begins with it. Space between name and colon
        // is allowed, since the name is trimmed next.
        if (colon <= 0)
            return fail(QStringLiteral("bad header line"));
        const QStringView rawName = QStringView(line).left(colon).trimmed();
        if (!isToken(rawName))
            return fail(QStringLiteral("bad header name"));
        if (m.m_headers.size() >= kMaxHeaders)
            return fail(QStringLiteral("too many headers"));
        const QString name = canonicalName(rawName);
        const QString value = QStringView(line).mid(colon + 1).trimmed().toString();
        // Repeating a single header with the same value is harmless and the copy is dropped. Two
        // different values are an error, because readers could disagree on which one identifies
        // the call or sets the body length. Names are canonical here, so "i: x" and "Call-ID: y"
        // conflict.
        if (isSingleHeader(name)) {
            for (const auto &h : std::as_const(m.m_headers)) {
                if (h.name == name && h.value != value)
                    return fail(QStringLiteral("conflicting %1 headers").arg(name));
            }
            if (m.hasHeader(name))
                continue;
        }
        m.m_headers.append({name, value});
    }

    // Core headers.
    if (m.callId().isEmpty())
        return fail(QStringLiteral("missing Call-ID"));
    {
        // Two parts are required, a number and a method, as in "1 INVITE".
        const QString cseqText = m.header(QStringLiteral("CSeq"));
        const auto parts = QStringView(cseqText).split(u' ', Qt::SkipEmptyParts);
        if (parts.size() != 2)
            return fail(QStringLiteral("bad CSeq"));
        bool ok = false;
        const qulonglong n = parts[0].toULongLong(&ok);
        // The limit 0x7fffffff is 2147483647, the largest CSeq below 2^31, so the number also fits
        // the 32-bit value that cseq() returns.
        if (!ok || n > 0x7fffffffULL || !isToken(parts[1]))
            return fail(QStringLiteral("bad CSeq"));
        // For a response there is no method in the start line to compare with, so its CSeq method
        // just has to be a token.
        if (m.m_isRequest && parts[1].compare(m.m_method, Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("CSeq method does not match the request"));
    }
    // Parsing here is a check and the result is thrown away; from() and to() parse the stored text
    // again when asked.
    if (!m.hasHeader(QStringLiteral("From")) || !NameAddr::parse(m.header(QStringLiteral("From"))))
        return fail(QStringLiteral("missing or bad From"));
    if (!m.hasHeader(QStringLiteral("To")) || !NameAddr::parse(m.header(QStringLiteral("To"))))
        return fail(QStringLiteral("missing or bad To"));
    const QStringList vias = m.headerValues(QStringLiteral("Via"));
    if (vias.isEmpty())
        return fail(QStringLiteral("missing Via"));
    // One bad Via value refuses the whole message, including one in the middle of a
    // comma-separated line, because headerValues() has already split them.
    for (const QString &v : vias) {
        if (!Via::parse(v))
            return fail(QStringLiteral("bad Via"));
    }

    // Body.
    const qsizetype available = bodyStart < data.size() ? data.size() - bodyStart : 0;
    // Without a Content-Length everything after the blank line is the body.
    if (m.hasHeader(QStringLiteral("Content-Length"))) {
        bool ok = false;
        const qlonglong length = m.header(QStringLiteral("Content-Length")).toLongLong(&ok);
        if (!ok || length < 0)
            return fail(QStringLiteral("bad Content-Length"));
        // A short body is refused, while surplus bytes are ignored: with length 4 and 10 bytes
        // available, the first 4 become the body.
        if (length > available)
            return fail(QStringLiteral("body shorter than Content-Length"));
        m.m_body = data.mid(bodyStart, length);
    } else {
        m.m_body = data.mid(bodyStart, available);
    }
    return ParseResult{std::move(m), QString()};
}

// Writes headers in stored order, with no check that the required ones are present.
QByteArray Message::serialize() const
{
    QString head;
    if (m_isRequest)
        head = m_method + u' ' + m_requestUri.toString() + QStringLiteral(" SIP/2.0\r\n");
    else
        head = QStringLiteral("SIP/2.0 ") + QString::number(m_statusCode) + u' ' + m_reasonPhrase + QStringLiteral("\r\n");
    for (const auto &h : m_headers) {
        // The stored value may be out of date after setBody(), so it is left out and a computed
        // one is written last. The exact comparison works because names are made canonical when
        // they are stored.
        if (h.name == u"Content-Length")
            continue;
        head += h.name + QStringLiteral(": ") + h.value + QStringLiteral("\r\n");
    }
    // m_body is a byte array, so its size is the byte count that Content-Length needs, not a
    // number of characters.
    head += QStringLiteral("Content-Length: ") + QString::number(m_body.size()) + QStringLiteral("\r\n\r\n");
    return head.toUtf8() + m_body;
}

// The name is compared as given, ignoring case but without expanding compact forms, so pass
// Call-ID and not "i". The same holds for header().
bool Message::hasHeader(const QString &name) const
{
    for (const auto &h : m_headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first field's text unsplit, even for list headers. A missing header and an empty one
// both read as empty; hasHeader() tells them apart.
QString Message::header(const QString &name) const
{
    for (const auto &h : m_headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return QString();
}

// Gathers values across repeated fields in message order. Two Via lines, the first holding "a, b"
// and the second "c", give a, b, c, just as one line with three values would. Compact names work
// here because the name is made canonical first.
QStringList Message::headerValues(const QString &name) const
{
    QStringList values;
    const QString canonical = canonicalName(name);
    const bool list = isListHeader(canonical);
    for (const auto &h : m_headers) {
        if (h.name.compare(canonical, Qt::CaseInsensitive) != 0)
            continue;
        if (list) {
            for (QStringView part : splitTopLevel(h.value, u',')) {
                // Empty elements, as in "a,,b", are skipped.
                const QStringView t = part.trimmed();
                if (!t.isEmpty())
                    values.append(t.toString());
            }
        } else {
            values.append(h.value);
        }
    }
    return values;
}

// Appends without looking for an existing field, so calling it twice gives two fields; use
// setHeader() to replace.
void Message::addHeader(const QString &name, const QString &value)
{
    m_headers.append({canonicalName(name), value});
}

// Puts the field ahead of the others, which matters for headers whose order has meaning, such as
// Via, where the topmost value belongs to the latest hop.
void Message::prependHeader(const QString &name, const QString &value)
{
    m_headers.prepend({canonicalName(name), value});
}

// Changes the first field of that name in place so its position among the headers is kept, and
// appends one if there is none.
void Message::setHeader(const QString &name, const QString &value)
{
    const QString canonical = canonicalName(name);
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].name.compare(canonical, Qt::CaseInsensitive) == 0) {
            m_headers[i].value = value;
            m_headers.removeIf([&, first = i, idx = qsizetype(0)](const Header &h) mutable {
                const bool drop = idx > first && h.name.compare(canonical, Qt::CaseInsensitive) == 0;
                ++idx;
                return drop;
            });
            return;
        }
    }
    m_headers.append({canonical, value});
}

void Message::removeHeader(const QString &name)
{
    const QString canonical = canonicalName(name);
    m_headers.removeIf([&](const Header &h) { return h.name.compare(canonical, Qt::CaseInsensitive) == 0; });
}

void Message::setBody(const QByteArray &body, const QString &contentType)
{
    // Content-Length is not touched, as serialize() works it out from the body.
    m_body = body;
    // A given type replaces the old one. With no type, clearing the body also removes
    // Content-Type, but a new non-empty body keeps the type already set.
    if (!contentType.isEmpty())
        setHeader(QStringLiteral("Content-Type"), contentType);
    else if (body.isEmpty())
        removeHeader(QStringLiteral("Content-Type"));
}

CSeq Message::cseq() const
{
    const auto parts = QStringView(header(QStringLiteral("CSeq"))).split(u' ', Qt::SkipEmptyParts);
    // Stays at its default when the header is missing or does not have two parts, which can happen
    // for a message built in code, since parse() refuses such input.
    CSeq c;
    if (parts.size() == 2) {
        c.number = parts[0].toUInt();
        c.method = parts[1].toString().toUpper();
    }
    return c;
}

// A missing or unreadable header gives a default NameAddr instead of an error, so callers have to
// test what they need, as Dialog::fromResponse() does with the To tag.
NameAddr Message::from() const { return NameAddr::parse(header(QStringLiteral("From"))).value_or(NameAddr{}); }
NameAddr Message::to() const { return NameAddr::parse(header(QStringLiteral("To"))).value_or(NameAddr{}); }

QList<Via> Message::vias() const
{
    QList<Via> out;
    for (const QString &v : headerValues(QStringLiteral("Via"))) {
        // Values that do not parse are left out, so the list can be shorter than headerValues()
        // for a message put together with addHeader().
        if (auto via = Via::parse(v))
            out.append(*via);
    }
    return out;
}

// Works for headers made of name-addresses, such as Contact or Route. Unreadable values are
// skipped without notice, so an empty list means either no header or no usable value.
QList<NameAddr> Message::nameAddrs(const QString &headerName) const
{
    QList<NameAddr> out;
    for (const QString &v : headerValues(headerName)) {
        if (auto na = NameAddr::parse(v))
            out.append(*na);
    }
    return out;
}

QString Message::summary() const
{
    QString line = m_isRequest ? m_method + u' ' + m_requestUri.toString()
                               : QString::number(m_statusCode) + u' ' + m_reasonPhrase;
    // The method is taken from CSeq because the start line of a response does not name the request
    // it answers.
    return line + QStringLiteral(" (") + cseq().method + QStringLiteral(", Call-ID ") + callId() + u')';
}

// ---- helpers ---------------------------------------------------------------

QStringList splitHeaderList(QStringView value)
{
    // Splits like headerValues() does for list headers, but on a text the caller supplies and
    // whatever header it came from. Commas in quotes or angle brackets do not split, and the
    // results are copies.
    QStringList out;
    for (QStringView part : splitTopLevel(value, u',')) {
        const QStringView t = part.trimmed();
        if (!t.isEmpty())
            out.append(t.toString());
    }
    return out;
}

QString randomToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(length);
    // The bound 36 is 26 letters plus 10 digits and leaves out the terminating zero of the array;
    // change it together with the alphabet. A character carries about 5.17 bits, so 16 of them
    // give roughly 82.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return out;
}

QString causeForStatusCode(int code)
{
    // The whole 3xx class shares one cause, so it is handled before the individual codes.
    if (code >= 300 && code < 400)
        return QStringLiteral("Redirected");
    switch (code) {
    case 401:
    case 407: return QStringLiteral("Authentication Error");
    case 403:
    case 603: return QStringLiteral("Rejected");
    case 404:
    case 604: return QStringLiteral("Not Found");
    case 408: return QStringLiteral("Request Timeout");
    case 410:
    case 430:
    case 480: return QStringLiteral("Unavailable");
    case 484: return QStringLiteral("Address Incomplete");
    case 486:
    case 600: return QStringLiteral("Busy");
    case 487: return QStringLiteral("Canceled");
    case 488:
    case 606: return QStringLiteral("Incompatible SDP");
    // Codes without an entry of their own, such as 500, end up here. So would a 1xx or 2xx code,
    // which makes this function meaningful for failures alone.
    default: return QStringLiteral("SIP Failure Code");
    }
}

QString reasonPhrase(int statusCode)
{
    // Built on the first call and reused after that. Message::response() takes its default phrase
    // from here; parsed responses keep the phrase the peer sent.
    static const QHash<int, QString> table = {
        {100, QStringLiteral("Trying")},
        {180, QStringLiteral("Ringing")},
        {181, QStringLiteral("Call Is Being Forwarded")},
        {182, QStringLiteral("Queued")},
        {183, QStringLiteral("Session Progress")},
        {199, QStringLiteral("Early Dialog Terminated")},
        {200, QStringLiteral("OK")},
        {202, QStringLiteral("Accepted")},
        {204, QStringLiteral("No Notification")},
        {300, QStringLiteral("Multiple Choices")},
        {301, QStringLiteral("Moved Permanently")},
        {302, QStringLiteral("Moved Temporarily")},
        {305, QStringLiteral("Use Proxy")},
        {380, QStringLiteral("Alternative Service")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("Payment Required")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {406, QStringLiteral("Not Acceptable")},
        {407, QStringLiteral("Proxy Authentication Required")},
        {408, QStringLiteral("Request Timeout")},
        {410, QStringLiteral("Gone")},
        {412, QStringLiteral("Conditional Request Failed")},
        {413, QStringLiteral("Request Entity Too Large")},
        {414, QStringLiteral("Request-URI Too Long")},
        {415, QStringLiteral("Unsupported Media Type")},
        {416, QStringLiteral("Unsupported URI Scheme")},
        {417, QStringLiteral("Unknown Resource-Priority")},
        {420, QStringLiteral("Bad Extension")},
        {421, QStringLiteral("Extension Required")},
        {422, QStringLiteral("Session Interval Too Small")},
        {423, QStringLiteral("Interval Too Brief")},
        {424, QStringLiteral("Bad Location Information")},
        {428, QStringLiteral("Use Identity Header")},
        {429, QStringLiteral("Provide Referrer Identity")},
        {430, QStringLiteral("Flow Failed")},
        {433, QStringLiteral("Anonymity Disallowed")},
        {436, QStringLiteral("Bad Identity-Info")},
        {437, QStringLiteral("Unsupported Certificate")},
        {438, QStringLiteral("Invalid Identity Header")},
        {439, QStringLiteral("First Hop Lacks Outbound Support")},
        {440, QStringLiteral("Max-Breadth Exceeded")},
        {469, QStringLiteral("Bad Info Package")},
        {470, QStringLiteral("Consent Needed")},
        {478, QStringLiteral("Unresolvable Destination")},
        {480, QStringLiteral("Temporarily Unavailable")},
        {481, QStringLiteral("Call/Transaction Does Not Exist")},
        {482, QStringLiteral("Loop Detected")},
        {483, QStringLiteral("Too Many Hops")},
        {484, QStringLiteral("Address Incomplete")},
        {485, QStringLiteral("Ambiguous")},
        {486, QStringLiteral("Busy Here")},
        {487, QStringLiteral("Request Terminated")},
        {488, QStringLiteral("Not Acceptable Here")},
        {489, QStringLiteral("Bad Event")},
        {491, QStringLiteral("Request Pending")},
        {493, QStringLiteral("Undecipherable")},
        {494, QStringLiteral("Security Agreement Required")},
        {500, QStringLiteral("Server Internal Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Server Time-out")},
        {505, QStringLiteral("Version Not Supported")},
        {513, QStringLiteral("Message Too Large")},
        {580, QStringLiteral("Precondition Failure")},
        {600, QStringLiteral("Busy Everywhere")},
        {603, QStringLiteral("Decline")},
        {604, QStringLiteral("Does Not Exist Anywhere")},
        {606, QStringLiteral("Not Acceptable")},
        {607, QStringLiteral("Unwanted")},
        {608, QStringLiteral("Rejected")},
    };
    // An unlisted code gives an empty string, not the phrase of its class: 499 does not fall back
    // to Bad Request.
    return table.value(statusCode);
}

} // namespace corvane::sip
