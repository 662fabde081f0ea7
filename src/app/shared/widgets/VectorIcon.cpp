/*
 * Draws named single-colour icons from path strings laid out on a 24 by 24 grid. The first lookup
 * parses the whole table once into lists of fill, stroke and cut parts. renderIcon paints the
 * parts of one name, in list order, into a transparent square image, and the VectorIcon item shows
 * that image as a texture in the Qt Quick scene. A change of name, colour or size sets m_dirty,
 * which makes the next updatePaintNode render again; otherwise the existing node stays and just
 * gets its rectangle set.
 */
#include "shared/widgets/VectorIcon.h"

#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

namespace corvane {

namespace {

// A cursor over the path text. It holds a reference, not a copy, so the string has to outlive the
// reader. parseIconPath also moves pos itself when it takes a command letter.
struct PathReader {
    const QString &text;
    qsizetype pos = 0;

    void skipSeparators() {
        while (pos < text.size() && (text[pos].isSpace() || text[pos] == QLatin1Char(',')))
            ++pos;
    }
    // Tells whether a number could start at the next token. It moves past separators as a side
    // effect, so afterwards pos is on that token or at the end. It looks at one character, so a
    // lone "-" passes here and fails later in number().
    bool atNumber() {
        skipSeparators();
        if (pos >= text.size())
            return false;
        const QChar c = text[pos];
        return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('+');
    }
    // Reads an optional sign, digits and at most one dot. A second dot or a sign ends the number,
    // so "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and .5. Exponents are not read. When
    // nothing usable is found the result is empty; a sign may have been consumed by then, so the
    // caller has to give up rather than retry.
    std::optional<qreal> number() {
        skipSeparators();
        const qsizetype start = pos;
        if (pos < text.size() && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+')))
            ++pos;
        bool dot = false;
        while (pos < text.size() && (text[pos].isDigit() || (!dot && text[pos] == QLatin1Char('.')))) {
            dot = dot || text[pos] == QLatin1Char('.');
            ++pos;
        }
        bool ok = false;
        const qreal value = text.mid(start, pos - start).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    }
};

} // namespace

// Turns path text into a painter path, one command per turn of the loop. A capital letter takes
// absolute coordinates, a small one takes them relative to the current point: "M5 5 h5 v4" goes
// from (5,5) to (10,5) to (10,9). A malformed text gives an empty path, not the part read so far;
// an empty text gives an empty path too.
QPainterPath parseIconPath(const QString &data) {
    QPainterPath path;
    PathReader r{data};
    QPointF current;
    QPointF start;
    QChar command;
    auto fail = [] { return QPainterPath(); };
    while (true) {
        r.skipSeparators();
        if (r.pos >= data.size())
            break;
        // A letter starts a new command. Without one the previous command repeats with the next
        // numbers, so "L1 1 2 2" draws two lines.
        if (data[r.pos].isLetter()) {
            command = data[r.pos];
            ++r.pos;
        } else if (command.isNull()) {
            // Numbers came before any command, or straight after a Z, which clears the command.
            return fail();
        }
        const bool rel = command.isLower();
        // Fixed once per command, before current moves. The three points of a relative c are
        // therefore all measured from where the curve starts, not from each other.
        const QPointF base = rel ? current : QPointF();
        auto point = [&r, &base]() -> std::optional<QPointF> {
            // Both numbers are read before either is checked, in separate statements, which fixes
            // the order as x then y.
            const auto x = r.number();
            const auto y = r.number();
            if (!x || !y)
                return std::nullopt;
            return QPointF(*x, *y) + base;
        };
        switch (command.toUpper().unicode()) {
        case 'M': {
            const auto p = point();
            if (!p)
                return fail();
            path.moveTo(*p);
            // start remembers where this subpath began, because Z takes the current point back
            // there.
            current = start = *p;
            command = rel ? QLatin1Char('l') : QLatin1Char('L');  // further pairs are lines
            break;
        }
        case 'L': {
            const auto p = point();
            if (!p)
                return fail();
            path.lineTo(*p);
            current = *p;
            break;
        }
        // One number only, so point() does not fit: y has to stay as it is, and the relative case
        // adds to x alone. V below mirrors this.
        case 'H': {
            const auto x = r.number();
            if (!x)
                return fail();
            current.setX(rel ? current.x() + *x : *x);
            path.lineTo(current);
            break;
        }
        case 'V': {
            const auto y = r.number();
            if (!y)
                return fail();
            current.setY(rel ? current.y() + *y : *y);
            path.lineTo(current);
            break;
        }
        case 'C': {
            // The points are read in separate statements because the order in which function
            // arguments are evaluated is not fixed, and each read moves the cursor.
            const auto c1 = point();
            const auto c2 = point();
            const auto p = point();
            if (!c1 || !c2 || !p)
                return fail();
            path.cubicTo(*c1, *c2, *p);
            current = *p;
            break;
        }
        case 'Q': {
            const auto c = point();
            const auto p = point();
            if (!c || !p)
                return fail();
            path.quadTo(*c, *p);
            current = *p;
            break;
        }
        // A circle, given as centre x, centre y and radius; this is not an SVG command. "O12 12 9"
        // spans 3 to 21 on both axes. A small o takes the centre relative to the current point,
        // but the radius is used as it is. The current point does not move.
        case 'O': {
            const auto c = point();
            const auto radius = r.number();
            if (!c || !radius)
                return fail();
            path.addEllipse(*c, *radius, *radius);
            break;
        }
        case 'Z':
            path.closeSubpath();
            current = start;
            // Z takes no numbers, so it must not repeat: with the command still set, a number
            // after it would close the path over and over without being consumed.
            command = QChar();
            break;
        // Any other letter, such as the SVG arc A or the smooth curve S, rejects the whole text.
        // Round shapes need O or curves: the refresh icon builds three quarters of a circle from
        // three C commands.
        default: return fail();
        }
        // What follows has to be a number for the same command, a letter or the end. atNumber has
        // already skipped the separators, so r.pos is on the character being judged.
        if (!command.isNull() && !r.atNumber() && r.pos < data.size() && !data[r.pos].isLetter())
            return fail();
    }
    return path;
}

namespace {

// Shapes used by more than one icon. They are set up during static initialisation and read at the
// first icon lookup, so that lookup must not happen in another file's static initialiser, where
// they might still be empty.
const QString handset = QStringLiteral(
    "M6.6 10.8 C8 13.6 10.4 16 13.2 17.4 L15.4 15.2 C15.7 14.9 16.1 14.8 16.4 15 C17.5 15.4 18.7 15.6 20 15.6 "
    "C20.6 15.6 21 16 21 16.6 L21 20 C21 20.6 20.6 21 20 21 C10.6 21 3 13.4 3 4 C3 3.4 3.4 3 4 3 L7.5 3 "
    "C8.1 3 8.5 3.4 8.5 4 C8.5 5.3 8.7 6.5 9.1 7.6 C9.2 7.9 9.1 8.3 8.8 8.6 Z");
const QString microphone = QStringLiteral(
    "M12 14 C13.7 14 15 12.7 15 11 L15 5 C15 3.3 13.7 2 12 2 C10.3 2 9 3.3 9 5 L9 11 C9 12.7 10.3 14 12 14 Z "
    "M17.3 11 C17.3 14 14.8 16.1 12 16.1 C9.2 16.1 6.7 14 6.7 11 L5 11 C5 14.4 7.7 17.2 11 17.7 L11 21 L13 21 "
    "L13 17.7 C16.3 17.2 19 14.4 19 11 Z");
const QString speakerCone = QStringLiteral("M3 9 L3 15 L7 15 L12 19.5 L12 4.5 L7 9 Z");
// The second figure's body has a curved left edge that runs from (17.3,19.5) up to (15.4,13.9),
// which leaves a gap to the first body ending at 15.5.
const QString twoPeople = QStringLiteral(
    "O9 8 3.2 M2.5 19.5 C2.5 15.8 5.5 13.6 9 13.6 C12.5 13.6 15.5 15.8 15.5 19.5 Z "
    "O16.6 8.6 2.6 M16.9 13.7 C19.6 14 21.8 15.8 21.8 19.5 L17.3 19.5 C17.3 17.2 16.8 15.2 15.4 13.9 Z");

// An outline meant for stroking: cloud_off and cloud_sync both draw it with the pen and add their
// own marks.
const QString cloud = QStringLiteral(
    "M7 19 H17.5 C20 19 22 17.1 22 14.7 C22 12.4 20.2 10.5 17.9 10.4 C17.2 7.6 14.8 5.5 11.9 5.5 "
    "C9.2 5.5 7 7.3 6.3 9.8 C3.9 10.1 2 12.1 2 14.5 C2 17 4.2 19 7 19 Z");

// Builds the table on the first call and returns the same one afterwards. C++ guarantees that a
// function's static is initialised once even when threads race for it, and nothing changes the
// table later, so lookups from the GUI and render threads can share it.
const QHash<QString, QList<IconPart>> &iconTable() {
    static const QHash<QString, QList<IconPart>> table = [] {
        QHash<QString, QList<IconPart>> t;
        using Kind = IconPart::Kind;
        // Parses each part and stores the list under its name. Order matters, since parts are
        // painted in this order and a cut erases only what came before it. Stroked points have to
        // stay between 1 and 23, because the pen reaches 1 unit to each side and the image ends at
        // 0 and 24. A part whose text does not parse is kept as an empty path and draws nothing.
        auto add = [&t](const char *name, std::initializer_list<std::pair<QString, Kind>> parts) {
            QList<IconPart> list;
            for (const auto &[data, kind] : parts) {
                QPainterPath path = parseIconPath(data);
                // Painter paths default to the odd-even rule, under which an area covered by two
                // overlapping subpaths would come out as a hole. With the winding rule, subpaths
                // running the same way merge into one area.
                path.setFillRule(Qt::WindingFill);
                list.append({path, kind});
            }
            // Inserting a name again replaces its earlier parts, so the last entry for a name is
            // the one drawn.
            t.insert(QString::fromLatin1(name), list);
        };
        add("call", {{handset, Kind::fill}});
        add("call_end", {{QStringLiteral(
            "M12 9 C8.4 9 5.1 10.2 2.6 12.3 C2.2 12.6 2 13.1 2.1 13.6 L2.6 16 C2.7 16.5 3.2 16.9 3.7 16.8 "
            "L7.2 16.2 C7.7 16.1 8 15.7 8 15.2 L8 13 C9.3 12.6 10.6 12.4 12 12.4 C13.4 12.4 14.7 12.6 16 13 "
            "L16 15.2 C16 15.7 16.3 16.1 16.8 16.2 L20.3 16.8 C20.8 16.9 21.3 16.5 21.4 16 L21.9 13.6 "
            "C22 13.1 21.8 12.6 21.4 12.3 C18.9 10.2 15.6 9 12 9 Z"), Kind::fill}});
        add("mic", {{microphone, Kind::fill}});
        add("mic_off", {{microphone, Kind::fill},
                        {QStringLiteral("M4 3.5 L20.5 20"), Kind::cut},
                        {QStringLiteral("M4 3.5 L20.5 20"), Kind::stroke}});
        // Ten circles in one path: three rows of three with centres 6 apart across and 5 down,
        // then a single one below the middle column.
        add("dialpad", {{QStringLiteral("O6 4.5 1.7 O12 4.5 1.7 O18 4.5 1.7 O6 9.5 1.7 O12 9.5 1.7 O18 9.5 1.7 "
                                        "O6 14.5 1.7 O12 14.5 1.7 O18 14.5 1.7 O12 19.5 1.7"), Kind::fill}});
        add("volume_up", {{speakerCone, Kind::fill},
                          {QStringLiteral("M15.5 8.8 Q17.6 12 15.5 15.2"), Kind::stroke},
                          {QStringLiteral("M18.2 6 Q22.4 12 18.2 18"), Kind::stroke}});
        add("volume_down", {{speakerCone, Kind::fill}, {QStringLiteral("M15.5 8.8 Q17.6 12 15.5 15.2"), Kind::stroke}});
        add("pause", {{QStringLiteral("M6 5 H10 V19 H6 Z M14 5 H18 V19 H14 Z"), Kind::fill}});
        add("play", {{QStringLiteral("M7 4.5 L19.5 12 L7 19.5 Z"), Kind::fill}});
        add("phone_forwarded", {{handset, Kind::fill}, {QStringLiteral("M13.5 6 H20.5 M17.5 3 L20.5 6 L17.5 9"), Kind::stroke}});
        // Two names for the same shape; a change to twoPeople shows in both.
        add("group", {{twoPeople, Kind::fill}});
        add("people", {{twoPeople, Kind::fill}});
        add("backspace", {{QStringLiteral("M8.5 5 H20.5 Q21.5 5 21.5 6 V18 Q21.5 19 20.5 19 H8.5 L2.5 12 Z"), Kind::stroke},
                          {QStringLiteral("M11.5 9 L17.5 15 M17.5 9 L11.5 15"), Kind::stroke}});
        add("paste", {{QStringLiteral("M8.5 4.5 H6.5 Q5 4.5 5 6 V19.5 Q5 21 6.5 21 H17.5 Q19 21 19 19.5 V6 "
                                      "Q19 4.5 17.5 4.5 H15.5"), Kind::stroke},
                      {QStringLiteral("M9 2.5 H15 V7 H9 Z"), Kind::fill},
                      {QStringLiteral("M8.5 12 H15.5 M8.5 16 H13"), Kind::stroke}});
        add("close", {{QStringLiteral("M6 6 L18 18 M18 6 L6 18"), Kind::stroke}});
        add("person_add", {{QStringLiteral("O10 8 3.6 M3 20 C3 16.2 6.4 14 10 14 C13.6 14 17 16.2 17 20 Z"), Kind::fill},
                           {QStringLiteral("M19.5 7 V13 M16.5 10 H22.5"), Kind::stroke}});
        add("swap_calls", {{QStringLiteral("M7 20 V5 M3.5 8.5 L7 5 L10.5 8.5 M17 4 V19 M13.5 15.5 L17 19 L20.5 15.5"),
                             Kind::stroke}});
        add("merge", {{QStringLiteral("M6 3 C6 9 12 10 12 15 M18 3 C18 9 12 10 12 15 M12 15 V21 "
                                      "M8.8 17.8 L12 21 L15.2 17.8"), Kind::stroke}});
        add("meeting_room", {{QStringLiteral("M6 21 V3.5 H15 V21 M3 21 H21 M15 6 H18 V21"), Kind::stroke},
                             {QStringLiteral("O12.2 12.5 1.1"), Kind::fill}});
        // Audio settings and the connection indicators.
        add("refresh", {{QStringLiteral("M18.95 10.14 C19.98 13.98 17.70 17.93 13.86 18.95 C10.02 19.98 6.07 17.70 "
                                        "5.05 13.86 C4.02 10.02 6.30 6.07 10.14 5.05"), Kind::stroke},
                        {QStringLiteral("M13.23 4.22 L8.83 2.50 L10.28 7.91 Z"), Kind::fill}});
        add("stop", {{QStringLiteral("M7 6 H17 Q18 6 18 7 V17 Q18 18 17 18 H7 Q6 18 6 17 V7 Q6 6 7 6 Z"), Kind::fill}});
        add("graphic_eq", {{QStringLiteral("M4 10 V14 M8 7 V17 M12 4 V20 M16 7 V17 M20 10 V14"), Kind::stroke}});
        add("cloud_off", {{cloud, Kind::stroke},
                          {QStringLiteral("M3.5 3.5 L20.5 20.5"), Kind::cut},
                          {QStringLiteral("M3.5 3.5 L20.5 20.5"), Kind::stroke}});
        add("cloud_sync", {{cloud, Kind::stroke},
                           {QStringLiteral("M9 11.6 H15 M13.3 9.9 L15 11.6 M15 14.6 H9 M10.7 16.3 L9 14.6"), Kind::stroke}});
        // The navigation rail's sections.
        add("call_received", {{QStringLiteral("M18.5 5.5 L6.5 17.5 M6.5 9 V17.5 H15"), Kind::stroke}});
        add("call_made", {{QStringLiteral("M5.5 18.5 L17.5 6.5 M9 6.5 H17.5 V15"), Kind::stroke}});
        add("call_missed", {{QStringLiteral("M20 8 L12.5 15.5 L5.5 8.5 M5.5 14 V8.5 H11"), Kind::stroke}});
        add("south_west", {{QStringLiteral("M17 7 L7 17 M7 10 V17 H14"), Kind::stroke}});
        add("north_east", {{QStringLiteral("M7 17 L17 7 M10 7 H17 V14"), Kind::stroke}});
        add("videocam", {{QStringLiteral("M3.5 6.5 H14.5 Q16 6.5 16 8 V16 Q16 17.5 14.5 17.5 H3.5 Q2 17.5 2 16 V8 "
                                         "Q2 6.5 3.5 6.5 Z M17 10.2 L22 7 V17 L17 13.8 Z"), Kind::fill}});
        add("history", {{QStringLiteral("O12 12 8.5"), Kind::stroke}, {QStringLiteral("M12 7 V12 L15.5 14.2"), Kind::stroke}});
        add("message", {{QStringLiteral("M4.5 4.5 H19.5 Q21 4.5 21 6 V15.5 Q21 17 19.5 17 H9.5 L5.5 20.5 V17 H4.5 "
                                        "Q3 17 3 15.5 V6 Q3 4.5 4.5 4.5 Z"),
                         Kind::stroke}});
        add("person", {{QStringLiteral("O12 8 4 M4 20.5 C4 16.3 7.6 14 12 14 C16.4 14 20 16.3 20 20.5 Z"), Kind::fill}});
        // The rings have radius 3.5 around y 12, so their lowest points are at 15.5, exactly where
        // the joining line runs.
        add("voicemail", {{QStringLiteral("O6.5 12 3.5 O17.5 12 3.5 M6.5 15.5 H17.5"), Kind::stroke}});
        // The ring's pen covers radii 5 to 7. The eight ticks start 6.5 from the centre, inside
        // that band, so they join the ring without a gap.
        add("settings", {{QStringLiteral("O12 12 6"), Kind::stroke},
                         {QStringLiteral("O12 12 2.2"), Kind::fill},
                         {QStringLiteral("M12 2.5 V5.5 M12 18.5 V21.5 M2.5 12 H5.5 M18.5 12 H21.5 M5.3 5.3 L7.4 7.4 "
                                         "M16.6 16.6 L18.7 18.7 M5.3 18.7 L7.4 16.6 M16.6 7.4 L18.7 5.3"),
                          Kind::stroke}});
        // Selected rail items: the same shapes filled.
        add("call_outline", {{handset, Kind::stroke}});
        // The disc has radius 9.2 because a fill gets no pen width; the stroked ring of history
        // reaches 8.5 + 1 = 9.5. The hands are cut out of the disc, so the background shows
        // through them.
        add("history_filled", {{QStringLiteral("O12 12 9.2"), Kind::fill}, {QStringLiteral("M12 7 V12 L15.5 14.2"), Kind::cut}});
        add("message_filled", {{QStringLiteral("M4.5 4.5 H19.5 Q21 4.5 21 6 V15.5 Q21 17 19.5 17 H9.5 L5.5 20.5 V17 H4.5 "
                                               "Q3 17 3 15.5 V6 Q3 4.5 4.5 4.5 Z"),
                                Kind::fill}});
        add("person_outline",
            {{QStringLiteral("O12 8 4 M4 20.5 C4 16.3 7.6 14 12 14 C16.4 14 20 16.3 20 20.5 Z"), Kind::stroke}});
        // A cut follows the outline with its 5-wide pen, so a circle of radius 0.1 works as a dot:
        // it clears a hole of radius 0.1 + 2.5 = 2.6. Each disc of radius 4.2 keeps a rim of 1.6.
        // The holes reach down to 14.6 and the line's upper edge is at 15, so the line stays
        // whole.
        add("voicemail_filled", {{QStringLiteral("O6.5 12 4.2 O17.5 12 4.2"), Kind::fill},
                                 {QStringLiteral("M6.5 16 H17.5"), Kind::stroke},
                                 {QStringLiteral("O6.5 12 0.1 O17.5 12 0.1"), Kind::cut}});
        // The cut dot opens a hole of radius 2.6 in the disc of 6.6. The ticks begin 6.5 from the
        // centre, just inside the disc's edge, and are drawn after the cut.
        add("settings_filled", {{QStringLiteral("O12 12 6.6"), Kind::fill},
                                {QStringLiteral("O12 12 0.1"), Kind::cut},
                                {QStringLiteral("M12 2.5 V5.5 M12 18.5 V21.5 M2.5 12 H5.5 M18.5 12 H21.5 M5.3 5.3 L7.4 7.4 "
                                                "M16.6 16.6 L18.7 18.7 M5.3 18.7 L7.4 16.6 M16.6 7.4 L18.7 5.3"),
                                 Kind::stroke}});
        // Lists and details of the workspace.
        add("voicemail_unread", {{QStringLiteral("M8 7 H18 Q21 7 21 10 V18 H3 V11 Q3 7 7 7 Q11 7 11 11 V18"), Kind::stroke},
                                 {QStringLiteral("M15 7 V3 H18.5 V5.5 H15"), Kind::fill}});
        // The handle starts about 6.8 from the ring's centre, within the ring's stroke, which
        // reaches 7.5, so the two join.
        add("search", {{QStringLiteral("O10.5 10.5 6.5 M15.3 15.3 L20.5 20.5"), Kind::stroke}});
        // The star_outline icon has its points slightly further in: its top is at 3.6, and the
        // pen's 1 unit takes it to 2.6, close to the 2.8 here. Keep that offset when changing
        // either one, so that both look the same size.
        add("star", {{QStringLiteral("M12 2.8 L14.7 8.9 L21.3 9.5 L16.3 13.9 L17.8 20.4 L12 17 L6.2 20.4 L7.7 13.9 "
                                     "L2.7 9.5 L9.3 8.9 Z"),
                      Kind::fill}});
        // Contacts: the outlined star, presence marks and the detail rows.
        add("star_outline", {{QStringLiteral("M12 3.6 L14.5 9.2 L20.5 9.8 L16 13.8 L17.3 19.7 L12 16.6 L6.7 19.7 L8 13.8 "
                                             "L3.5 9.8 L9.5 9.2 Z"),
                              Kind::stroke}});
        add("presence_available", {{QStringLiteral("O12 12 8"), Kind::fill}});
        // The round caps lengthen the cut bar by 2.5 at each end, to 5 and 19. The disc spans 3.5
        // to 20.5, so a rim of 1.5 stays closed around the bar.
        add("presence_busy", {{QStringLiteral("O12 12 8.5"), Kind::fill}, {QStringLiteral("M7.5 12 H16.5"), Kind::cut}});
        add("presence_away", {{QStringLiteral("O12 12 8"), Kind::stroke}, {QStringLiteral("M12 7.5 V12 L15 14"), Kind::stroke}});
        // Unlike the bar of presence_busy, this slash goes through the rim: its ends lie about 6.8
        // from the centre and the cap adds 2.5, which passes the radius of 8.5 and splits the disc
        // in two.
        add("presence_dnd", {{QStringLiteral("O12 12 8.5"), Kind::fill}, {QStringLiteral("M7.2 7.2 L16.8 16.8"), Kind::cut}});
        add("presence_on_call", {{handset, Kind::fill},
                                 {QStringLiteral("M14.5 3.5 Q20.5 3.5 20.5 9.5 M14.5 7 Q17 7 17 9.5"), Kind::stroke}});
        // With the pen's 1 unit the ring reaches 8.5, the same outer size as the busy and dnd
        // discs.
        add("presence_offline", {{QStringLiteral("O12 12 7.5"), Kind::stroke}});
        add("edit", {{QStringLiteral("M4 20 L4.8 16.2 L15.6 5.4 Q16.6 4.4 17.6 5.4 L18.6 6.4 Q19.6 7.4 18.6 8.4 "
                                     "L7.8 19.2 Z M13.8 7.2 L16.8 10.2"),
                      Kind::stroke}});
        add("delete", {{QStringLiteral("M4.5 6.5 H19.5 M9.5 6.5 V4 H14.5 V6.5 M6.5 6.5 L7.5 20 H16.5 L17.5 6.5 "
                                       "M10.2 10 V16.5 M13.8 10 V16.5"),
                        Kind::stroke}});
        add("place", {{QStringLiteral("M12 21.5 C8 16.5 5.5 13 5.5 9.5 C5.5 5.9 8.4 3 12 3 C15.6 3 18.5 5.9 18.5 9.5 "
                                      "C18.5 13 16 16.5 12 21.5 Z"),
                       Kind::stroke},
                      {QStringLiteral("O12 9.5 2.3"), Kind::fill}});
        add("notes", {{QStringLiteral("M6 3.5 H14.5 L19 8 V20.5 H6 Z M14.5 3.5 V8 H19 M9 12.5 H16 M9 16.5 H14"),
                       Kind::stroke}});
        add("smartphone", {{QStringLiteral("M7.5 2.5 H16.5 Q18 2.5 18 4 V20 Q18 21.5 16.5 21.5 H7.5 Q6 21.5 6 20 V4 "
                                           "Q6 2.5 7.5 2.5 Z M10.5 18.5 H13.5"),
                            Kind::stroke}});
        add("business", {{QStringLiteral("M3.5 20.5 H20.5 M5 20.5 V4.5 H14 V20.5 M14 9.5 H19 V20.5 M8 8 H11 M8 11.5 H11 "
                                         "M8 15 H11"),
                           Kind::stroke}});
        add("content_copy", {{QStringLiteral("M9.5 8 H18 Q19.5 8 19.5 9.5 V19.5 Q19.5 21 18 21 H9.5 Q8 21 8 19.5 V9.5 "
                                             "Q8 8 9.5 8 Z M5 16 V5 Q5 3.5 6.5 3.5 H15.5"),
                              Kind::stroke}});
        add("call_made", {{QStringLiteral("M6 18 L17.5 6.5 M9 6 H18 V15"), Kind::stroke}});
        add("call_received", {{QStringLiteral("M18 6 L6.5 17.5 M6 9 V18 H15"), Kind::stroke}});
        add("call_missed", {{QStringLiteral("M3.5 8 L11 15.5 L18.5 8 M13.5 7.5 H19 V13"), Kind::stroke}});
        add("add", {{QStringLiteral("M12 5 V19 M5 12 H19"), Kind::stroke}});
        add("logout", {{QStringLiteral("M14 4 H18.5 Q20 4 20 5.5 V18.5 Q20 20 18.5 20 H14 M9.5 7.5 L5 12 L9.5 16.5 "
                                       "M5 12 H15"),
                        Kind::stroke}});
        // The top bar's view and theme switches.
        add("compress", {{QStringLiteral("M4 10 H10 V4 M4 4 L10 10 M20 14 H14 V20 M20 20 L14 14"), Kind::stroke}});
        add("expand", {{QStringLiteral("M14 4 H20 V10 M20 4 L14 10 M10 20 H4 V14 M4 20 L10 14"), Kind::stroke}});
        add("light_mode", {{QStringLiteral("O12 12 4"), Kind::fill},
                           {QStringLiteral("M12 2 V4.5 M12 19.5 V22 M2 12 H4.5 M19.5 12 H22 M4.9 4.9 L6.7 6.7 "
                                           "M17.3 17.3 L19.1 19.1 M4.9 19.1 L6.7 17.3 M17.3 6.7 L19.1 4.9"),
                            Kind::stroke}});
        add("expand_more", {{QStringLiteral("M6.5 9.5 L12 15 L17.5 9.5"), Kind::stroke}});
        add("arrow_back", {{QStringLiteral("M19.5 12 H4.5 M11 5.5 L4.5 12 L11 18.5"), Kind::stroke}});
        add("mail", {{QStringLiteral("M4 5.5 H20 Q21.5 5.5 21.5 7 V17 Q21.5 18.5 20 18.5 H4 Q2.5 18.5 2.5 17 V7 "
                                     "Q2.5 5.5 4 5.5 Z M3 7 L12 13 L21 7"),
                      Kind::stroke}});
        // The shaft starts at x 11.5, the rightmost point of the ring (7.5 + 4).
        add("key", {{QStringLiteral("O7.5 12 4 M11.5 12 H21 M18 12 V15.5 M15 12 V14.5"), Kind::stroke}});
        // The dot is a separate fill because a stroked circle this small would grow by the pen's
        // width. The stem ends at 14 with its cap and the dot begins at 15.4, which keeps them
        // apart.
        add("error", {{QStringLiteral("O12 12 9 M12 7 V13"), Kind::stroke}, {QStringLiteral("O12 16.6 1.2"), Kind::fill}});
        add("check", {{QStringLiteral("M4.5 12.5 L9.5 17.5 L19.5 7"), Kind::stroke}});
        add("done_all", {{QStringLiteral("M1.5 12.5 L6.5 17.5 L16.5 7 M11.5 16 L13 17.5 L23 7"), Kind::stroke}});
        // The notch at the tail is part of the outline, running in from (3,10) to (15,12) and back
        // to (3,14), so it needs no cut.
        add("send", {{QStringLiteral("M3 20.5 L21.5 12 L3 3.5 L3 10 L15 12 L3 14 Z"), Kind::fill}});
        add("attach_file", {{QStringLiteral("M16.5 6.5 V16.5 Q16.5 21 12 21 Q7.5 21 7.5 16.5 V5.5 Q7.5 2.5 10.5 2.5 "
                                            "Q13.5 2.5 13.5 5.5 V15.5 Q13.5 17 12 17 Q10.5 17 10.5 15.5 V6.5"),
                              Kind::stroke}});
        // The hills and the circle share one fill path and the frame is a stroke around them.
        add("image", {{QStringLiteral("M5 3.5 H19 Q20.5 3.5 20.5 5 V19 Q20.5 20.5 19 20.5 H5 Q3.5 20.5 3.5 19 V5 "
                                      "Q3.5 3.5 5 3.5 Z"),
                       Kind::stroke},
                      {QStringLiteral("M5 18.5 L9.5 12.5 L13 16.5 L15.5 13.5 L19 18.5 Z O15.5 8.5 1.6"), Kind::fill}});
        add("broken_image", {{QStringLiteral("M3.5 13 V5 Q3.5 3.5 5 3.5 H19 Q20.5 3.5 20.5 5 V11 M20.5 15 V19 "
                                             "Q20.5 20.5 19 20.5 H5 Q3.5 20.5 3.5 19 V17 M3.5 13 L7 10 L10 13 L14 9 "
                                             "L20.5 15 M3.5 17 L7 14 L10 17 L14 13 L20.5 19"),
                              Kind::stroke}});
        add("file", {{QStringLiteral("M6 2.5 H14 L19 7.5 V20 Q19 21.5 17.5 21.5 H6.5 Q5 21.5 5 20 V4 Q5 2.5 6.5 2.5 Z "
                                     "M13.5 2.5 V8 H19"),
                      Kind::stroke}});
        add("pdf", {{QStringLiteral("M6 2.5 H14 L19 7.5 V20 Q19 21.5 17.5 21.5 H6.5 Q5 21.5 5 20 V4 Q5 2.5 6.5 2.5 Z "
                                    "M13.5 2.5 V8 H19 M8.5 17.5 V12 H10.5 Q12 12 12 13.5 Q12 15 10.5 15 H8.5 "
                                    "M14.5 12 V17.5"),
                     Kind::stroke}});
        add("movie", {{QStringLiteral("M4 5 H20 V19 H4 Z M4 9 H20 M8 5 L10 9 M13 5 L15 9"), Kind::stroke},
                      {QStringLiteral("M10.5 11.5 L15 14 L10.5 16.5 Z"), Kind::fill}});
        add("audio_file", {{QStringLiteral("M9 18 V5.5 L19 3.5 V16"), Kind::stroke},
                           {QStringLiteral("O6.5 18 2.5 O16.5 16 2.5"), Kind::fill}});
        add("upload", {{QStringLiteral("M12 16 V3.5 M7 8.5 L12 3.5 L17 8.5 M4 15 V19 Q4 20.5 5.5 20.5 H18.5 "
                                       "Q20 20.5 20 19 V15"),
                        Kind::stroke}});
        add("schedule", {{QStringLiteral("O12 12 9 M12 7 V12 L15.5 14"), Kind::stroke}});
        add("chevron_right", {{QStringLiteral("M9 5.5 L15.5 12 L9 18.5"), Kind::stroke}});
        add("more_vert", {{QStringLiteral("O12 5 1.9 O12 12 1.9 O12 19 1.9"), Kind::fill}});
        add("mark_read", {{QStringLiteral("M3.5 6.5 H20.5 V17.5 H3.5 Z M3.5 7 L12 13 L20.5 7"), Kind::stroke}});
        // The crescent is one closed outline with an inner and an outer curve, so it shows
        // correctly on any background without a cut.
        add("dark_mode", {{QStringLiteral("M20.5 14.5 C19.3 15 18 15.3 16.6 15.3 C11.6 15.3 7.7 11.4 7.7 6.4 "
                                          "C7.7 5 8 3.7 8.5 2.5 C5 3.9 2.5 7.3 2.5 11.3 C2.5 16.7 6.8 21 12.2 21 "
                                          "C16.2 21 19.6 18.5 20.5 14.5 Z"),
                           Kind::fill}});
        add("notifications", {{QStringLiteral("M12 3 C8.7 3 6.5 5.5 6.5 8.8 V13.5 L4.5 16.5 V17.5 H19.5 V16.5 L17.5 13.5 V8.8 "
                                              "C17.5 5.5 15.3 3 12 3 Z"), Kind::fill},
                              {QStringLiteral("O12 19.6 2"), Kind::fill}});
        add("vibration", {{QStringLiteral("M8.5 3.5 H15.5 Q16.5 3.5 16.5 4.5 V19.5 Q16.5 20.5 15.5 20.5 H8.5 Q7.5 20.5 7.5 19.5 "
                                          "V4.5 Q7.5 3.5 8.5 3.5 Z M4.5 8 V16 M2 10 V14 M19.5 8 V16 M22 10 V14"),
                           Kind::stroke}});
        add("devices", {{QStringLiteral("M3.5 17 V6 Q3.5 5 4.5 5 H17.5 M2 19 H13 M15.5 9 H21 Q22 9 22 10 V19 Q22 20 21 20 "
                                        "H15.5 Q14.5 20 14.5 19 V10 Q14.5 9 15.5 9 Z"),
                         Kind::stroke}});
        add("info", {{QStringLiteral("O12 12 9 M12 11 V17"), Kind::stroke}, {QStringLiteral("O12 7.6 1.2"), Kind::fill}});
        add("description", {{QStringLiteral("M6.5 2.5 H14 L19 7.5 V20.5 Q19 21.5 18 21.5 H6.5 Q5.5 21.5 5.5 20.5 V3.5 "
                                            "Q5.5 2.5 6.5 2.5 Z M13.5 2.5 V8 H19 M8.5 12.5 H15.5 M8.5 16 H15.5"),
                             Kind::stroke}});
        add("shield", {{QStringLiteral("M12 2.5 L19.5 5.5 V11 C19.5 15.8 16.3 19.8 12 21.5 C7.7 19.8 4.5 15.8 4.5 11 V5.5 Z "
                                       "M8.5 12 L11 14.5 L15.5 9.5"),
                        Kind::stroke}});
        add("open_in_new", {{QStringLiteral("M13.5 4 H20 V10.5 M20 4 L11 13 M17.5 14 V19 Q17.5 20 16.5 20 H5 Q4 20 4 19 "
                                            "V7.5 Q4 6.5 5 6.5 H10"),
                             Kind::stroke}});
        // A cut erases along the outline and not inside it. The circle of radius 3.6 therefore
        // clears a ring from 1.1 to 6.1 and leaves a small dot of the body standing in the middle
        // as the lens.
        add("photo_camera", {{QStringLiteral("M4 7 H7.5 L9.3 4.5 H14.7 L16.5 7 H20 Q21.5 7 21.5 8.5 V18 Q21.5 19.5 20 19.5 "
                                             "H4 Q2.5 19.5 2.5 18 V8.5 Q2.5 7 4 7 Z"), Kind::fill},
                              {QStringLiteral("O12 13 3.6"), Kind::cut}});
        add("laptop", {{QStringLiteral("M5 5.5 H19 Q20 5.5 20 6.5 V16 H4 V6.5 Q4 5.5 5 5.5 Z M1.5 19 H22.5"), Kind::stroke}});
        add("desktop", {{QStringLiteral("M3.5 4 H20.5 Q21.5 4 21.5 5 V15.5 Q21.5 16.5 20.5 16.5 H3.5 Q2.5 16.5 2.5 15.5 V5 "
                                        "Q2.5 4 3.5 4 Z M9 20.5 H15 M12 16.5 V20.5"),
                         Kind::stroke}});
        add("computer", {{QStringLiteral("M4.5 4.5 H19.5 Q20.5 4.5 20.5 5.5 V15 Q20.5 16 19.5 16 H4.5 Q3.5 16 3.5 15 V5.5 "
                                         "Q3.5 4.5 4.5 4.5 Z M2 19.5 H22"),
                          Kind::stroke}});
        add("globe", {{QStringLiteral("O12 12 9 M3 12 H21 M12 3 C9.3 5.8 8.2 8.8 8.2 12 C8.2 15.2 9.3 18.2 12 21 "
                                      "M12 3 C14.7 5.8 15.8 8.8 15.8 12 C15.8 15.2 14.7 18.2 12 21"),
                       Kind::stroke}});
        return t;
    }();
    return table;
}

} // namespace

// An unknown name gives an empty list, which renderIcon draws as a fully transparent image.
QList<IconPart> iconParts(const QString &name) { return iconTable().value(name); }

// Paints an icon into a square image of side pixels. Each part is blended on its own, so with a
// translucent colour the places where two parts overlap come out stronger.
QImage renderIcon(const QString &name, const QColor &color, int side) {
    // At least one pixel, so the result is a valid image even for a side of 0. That can happen
    // when a tiny item is rounded: 0.4 pixels becomes 0.
    QImage image(qMax(side, 1), qMax(side, 1), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so they have to be cleared before anything is blended
    // onto them.
    image.fill(Qt::transparent);
    const QList<IconPart> parts = iconParts(name);
    if (parts.isEmpty() || side <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the painter works in grid units, pen widths included: at a side of 48 the
    // 2-wide stroke becomes 4 pixels and the 5-wide cut 10.
    painter.scale(side / 24.0, side / 24.0);
    const QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The pen's colour plays no part in the erasing; the Clear mode set for cut parts empties
    // whatever the pen covers. The width decides how much goes.
    const QPen cutPen(Qt::transparent, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (const IconPart &part : parts) {
        // Set anew for each part, since a stroke or fill after a cut would otherwise keep erasing.
        painter.setCompositionMode(part.kind == IconPart::Kind::cut ? QPainter::CompositionMode_Clear
                                                                      : QPainter::CompositionMode_SourceOver);
        switch (part.kind) {
        case IconPart::Kind::fill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            break;
        case IconPart::Kind::stroke:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            break;
        case IconPart::Kind::cut:
            painter.setPen(cutPen);
            painter.setBrush(Qt::NoBrush);
            break;
        }
        painter.drawPath(part.path);
    }
    return image;
}

VectorIcon::VectorIcon(QQuickItem *parent) : QQuickItem(parent) {
    // Qt Quick calls updatePaintNode only for items with this flag; without it nothing would be
    // drawn.
    setFlag(ItemHasContents, true);
    setImplicitSize(24, 24);
}

// Marks the image as outdated and asks for a repaint; the drawing itself waits for
// updatePaintNode. Setting the same name again does nothing, so a binding that delivers an
// unchanged value costs no new texture. setColor follows the same steps.
void VectorIcon::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    m_dirty = true;
    update();
    Q_EMIT nameChanged();
}

void VectorIcon::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    m_dirty = true;
    update();
    Q_EMIT colorChanged();
}

void VectorIcon::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the texture. A new size needs a new image, because stretching the old one
    // would blur it.
    if (newGeometry.size() != oldGeometry.size()) {
        m_dirty = true;
        update();
    }
}

// Called by the scene graph with the node returned last time, or null. It takes over that node: it
// is either returned again or deleted here. On the threaded render loop this runs on the render
// thread while the GUI thread is blocked, which is why the members can be read and m_dirty reset
// without a lock.
QSGNode *VectorIcon::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const qreal side = qMin(width(), height());
    // With no area, name or window there is nothing to draw. After null is returned the next call
    // gets no old node, so the icon is built again then even if m_dirty is false.
    if (side <= 0 || m_name.isEmpty() || !window()) {
        delete old;
        return nullptr;
    }
    // The cast holds because the only nodes this method returns are image nodes.
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node || m_dirty) {
        // A new image gets a new node: the old node goes with its own texture.
        delete old;
        const qreal ratio = window()->effectiveDevicePixelRatio();
        // Rendered in device pixels to stay sharp on scaled displays: a side of 24 at a ratio of
        // 1.5 gives an image of 36 pixels.
        QImage image = renderIcon(m_name, m_color, qRound(side * ratio));
        image.setDevicePixelRatio(ratio);
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(image));
        // Ties the texture's life to the node. Without it, deleting the node on the next change
        // would leave the texture behind.
        node->setOwnsTexture(true);
        // Rounding can make the image slightly larger or smaller than its area on screen, for
        // example 19 pixels for 18.75; linear filtering evens that out.
        node->setFiltering(QSGTexture::Linear);
        m_dirty = false;
    }
    // Centres the square in the item: at 40 by 24 the side is 24 and the icon starts at x 8, y 0.
    node->setRect(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    return node;
}

} // namespace corvane
