// The rules of the messaging screens: conversation times and day separators
// across local midnight, count badges and previews, status marks, the
// recipient a row or a typed text gives, and which files may go out as MMS
// with the exact refusal texts.

#include "features/messaging/domain/Conversation.h"
#include "features/messaging/domain/SmsContact.h"
#include "features/messaging/domain/TimelineMessage.h"
#include "features/messaging_screens/domain/MediaPickerService.h"
#include "features/messaging_screens/domain/MessagingRules.h"

#include "AwaitSync.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// Fixed, so that month names and AM/PM do not depend on the language of the machine.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
// Two hours ahead of UTC all year, so local midnight is 22:00 UTC.
const QTimeZone kZone(2 * 3600);

// The trailing Z in the texts makes the result UTC; a text without an offset would be read as
// local time.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

} // namespace

// Qt Test runs every private slot as a test, and a slot whose name ends in _data fills the table
// for the slot of the same name. The current time, the zone and the locale are handed to the rules
// as arguments, so the expected texts hold on any machine and on any day.
class TestMessagingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversationTime_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        // Now: Wednesday 2024-03-20 12:00 local (10:00 UTC).
        QTest::newRow("earlier today") << utc("2024-03-20T07:05:00Z") << "9:05 AM";
        // 22:30 UTC on the 19th is 00:30 on the 20th in kZone, so it counts as today although its
        // UTC date is the day before.
        QTest::newRow("today just after local midnight") << utc("2024-03-19T22:30:00Z") << "12:30 AM";
        // 23:30 local on the 19th. Only twelve and a half hours have passed, so the local date
        // decides here and not the elapsed time.
        QTest::newRow("yesterday local, same UTC day as today's midnight") << utc("2024-03-19T21:30:00Z") << "Yesterday";
        QTest::newRow("four days ago: weekday") << utc("2024-03-16T10:00:00Z") << "Sat";
        // The local date is six days back while the elapsed time is one second short of six full
        // days, which puts this row at the far edge of the weekday range covered here.
        QTest::newRow("six whole days: still weekday") << utc("2024-03-14T10:00:01Z") << "Thu";
        QTest::newRow("ten days ago: month and day") << utc("2024-03-10T10:00:00Z") << "Mar 10";
        // The year is left out even when it differs from the current one.
        QTest::newRow("last year") << utc("2023-12-25T10:00:00Z") << "Dec 25";
    }
    void conversationTime() {
        QFETCH(QDateTime, at);
        QFETCH(QString, expected);
        // 12:00 local in kZone. Every expected text in the table is worked out from this moment,
        // so changing it means changing them all.
        const QDateTime now = utc("2024-03-20T10:00:00Z");
        QCOMPARE(MessagingRules::conversationTime(at, now, kZone, kEnglish), expected);
    }

    // Covers two rules that look at dates differently: needsDaySeparator takes no zone and
    // compares the dates as written, whereas daySeparatorText converts to the zone it is given.
    void daySeparators() {
        // Compared as the server wrote them: 23:30 and 00:30 UTC on the next
        // day are two days, though both fall on one local day here.
        struct Case {
            const char *name;
            // Empty for the first message of a list, which has nothing before it and gets a
            // separator.
            std::optional<QDateTime> previous;
            QDateTime current;
            bool expected;
        };
        // The last two rows rule out shortcuts. Comparing day and month alone would miss the
        // change of year. Converting to UTC first would turn 23:30 and 00:10 at +02:00 into 21:30
        // and 22:10 of one day and lose the separator.
        const QList<Case> cases{
            {"first message", std::nullopt, utc("2024-03-05T10:00:00Z"), true},
            {"same day", utc("2024-03-05T08:00:00Z"), utc("2024-03-05T21:00:00Z"), false},
            {"across UTC midnight", utc("2024-03-05T23:30:00Z"), utc("2024-03-06T00:30:00Z"), true},
            {"across local midnight only", utc("2024-03-05T21:30:00Z"), utc("2024-03-05T22:30:00Z"), false},
            {"same date in another year", utc("2023-03-05T10:00:00Z"), utc("2024-03-05T10:00:00Z"), true},
            {"offset kept as received", QDateTime::fromString("2024-03-05T23:30:00+02:00", Qt::ISODate),
             QDateTime::fromString("2024-03-06T00:10:00+02:00", Qt::ISODate), true},
        };
        for (const Case &c : cases)
            QVERIFY2(MessagingRules::needsDaySeparator(c.previous, c.current) == c.expected, c.name);

        // The text itself is the local day.
        const QDate today(2024, 3, 20);
        // 00:30 local on the 20th, the same date as today; one hour earlier, in the next check, it
        // is still the 19th.
        QCOMPARE(MessagingRules::daySeparatorText(utc("2024-03-19T22:30:00Z"), today, kZone, kEnglish), "TODAY");
        QCOMPARE(MessagingRules::daySeparatorText(utc("2024-03-19T21:30:00Z"), today, kZone, kEnglish), "YESTERDAY");
        QCOMPARE(MessagingRules::daySeparatorText(utc("2024-03-05T10:00:00Z"), today, kZone, kEnglish), "MARCH 5, 2024");
        // 13:07 UTC is 15:07 in kZone; the bubble shows the local time without a date.
        QCOMPARE(MessagingRules::bubbleTime(utc("2024-03-05T13:07:00Z"), kZone, kEnglish), "3:07 PM");
    }

    // Failed, read and delivered have marks of their own, and sent shares the delivered one.
    // Whatever else an outbound message carries falls back to pending, and the match is
    // case-sensitive: "Delivered" with a capital is an unknown status.
    void statusMarks_data() {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("mark");
        QTest::newRow("inbound shows none") << "inbound" << "delivered" << "";
        QTest::newRow("failed") << "outbound" << "failed" << "failed";
        QTest::newRow("read") << "outbound" << "read" << "read";
        QTest::newRow("delivered") << "outbound" << "delivered" << "delivered";
        QTest::newRow("sent reads as delivered") << "outbound" << "sent" << "delivered";
        QTest::newRow("queued") << "outbound" << "queued" << "pending";
        QTest::newRow("no status") << "outbound" << "" << "pending";
        QTest::newRow("unknown status") << "outbound" << "Delivered" << "pending";
    }
    void statusMarks() {
        QFETCH(QString, direction);
        QFETCH(QString, status);
        QFETCH(QString, mark);
        TimelineMessage m;
        m.direction = messageDirectionFromString(direction);
        // The table column cannot hold a missing value, so an empty text stands for one and the
        // optional is left unset.
        if (!status.isEmpty())
            m.status = status;
        QCOMPARE(MessagingRules::statusMark(m), mark);
    }

    // Both conditions are needed, the MMS type and at least one attachment. The message starts
    // with its default type, which is not MMS.
    void picturesOnlyForMmsWithAttachments() {
        TimelineMessage m;
        m.attachments = {QStringLiteral("http://pbx/storage/mms/a.png")};
        QVERIFY(!MessagingRules::showsPictures(m));  // an sms carrying URLs shows its text only
        m.messageType = MessageType::mms;
        QVERIFY(MessagingRules::showsPictures(m));
        m.attachments.clear();
        QVERIFY(!MessagingRules::showsPictures(m));
    }

    void badgesAndPreviews() {
        // 99 is the last number written out; from 100 on the badge stays the same width.
        QCOMPARE(MessagingRules::unreadBadge(99), "99");
        QCOMPARE(MessagingRules::unreadBadge(100), "99+");
        QCOMPARE(MessagingRules::unreadBadge(150), "99+");

        // Walks through the fallbacks in order: no last message, a message without content, one of
        // type mms without content, and finally content, which wins although the type is still
        // mms.
        Conversation c;
        QCOMPARE(MessagingRules::previewText(c), "No messages yet");
        c.lastMessage = LastMessagePreview{};
        QCOMPARE(MessagingRules::previewText(c), "Attachment");
        c.lastMessage->type = QStringLiteral("mms");
        QCOMPARE(MessagingRules::previewText(c), QString::fromUtf8("📷 Photo"));
        // The rule hands markup back unchanged, so whatever displays the preview has to treat it
        // as plain text.
        c.lastMessage->content = QStringLiteral("<b>hi</b>");
        QCOMPARE(MessagingRules::previewText(c), "<b>hi</b>");

        // The avatar colour depends on the name only.
        QCOMPARE(MessagingRules::avatarColorIndex("Ann Lee"), MessagingRules::avatarColorIndex("Ann Lee"));
        // Every name, the empty one and non-ASCII ones included, must give an index from 0 to 5. A
        // negative remainder from a signed hash would fail here.
        for (const char *name : {"", "Ann", "Zoë Ö", "+15550100"}) {
            const int index = MessagingRules::avatarColorIndex(QString::fromUtf8(name));
            QVERIFY(index >= 0 && index < 6);
        }
    }

    // The number is the phone if it is set, otherwise the mobile, otherwise empty. Set means
    // present, not filled: an empty phone hides a usable mobile. The subtitle prefers the
    // formatted text and falls back to the number chosen that way.
    void recipients() {
        struct Case {
            const char *name;
            std::optional<QString> phone, mobile, formatted;
            QString number, subtitle;
        };
        const QList<Case> cases{
            {"phone first", "+15550001", "+15550002", "(555) 0001", "+15550001", "(555) 0001"},
            {"only a mobile", std::nullopt, "+15550002", std::nullopt, "+15550002", "+15550002"},
            {"no number: the server decides", std::nullopt, std::nullopt, std::nullopt, "", ""},
            {"empty phone is still the phone", "", "+15550002", std::nullopt, "", ""},
        };
        for (const Case &c : cases) {
            SmsContactDto contact;
            contact.phoneNumber = c.phone;
            contact.mobileNumber = c.mobile;
            contact.formattedPhone = c.formatted;
            QVERIFY2(MessagingRules::recipientNumber(contact) == c.number, c.name);
            QVERIFY2(MessagingRules::contactSubtitle(contact) == c.subtitle, c.name);
        }

        // Blanks are removed at the two ends only; those inside the number are kept as typed.
        QCOMPARE(MessagingRules::typedRecipient("  +1 555 0100 \t"), "+1 555 0100");
        QCOMPARE(MessagingRules::typedRecipient("   "), "");
        QVERIFY(MessagingRules::canStart("   ", false));  // blanks are text; trimmed to empty when sent
        // The second argument tells whether a creation is already running; while it is, even a
        // good number cannot start another.
        QVERIFY(!MessagingRules::canStart("", false));
        QVERIFY(!MessagingRules::canStart("5550100", true));

        // Two or more words give the first letters of the first two, a single word its first two
        // letters, and blank text a question mark. Extra blanks between words do not count as
        // words.
        const QList<QPair<QString, QString>> initials{{"Ann Lee", "AL"}, {"ann lee smith", "AL"}, {"Madonna", "MA"},
                                                      {"x", "X"}, {"  ", "?"}, {"", "?"}, {" Ann  Lee ", "AL"}};
        for (const auto &[name, expected] : initials)
            QCOMPARE(MessagingRules::contactInitials(name), expected);
    }

    void filesAndThumbnails() {
        // The extension is what follows the last dot of the file name, in lower case, and
        // backslashes separate directories too. Without a dot the whole file name is returned, so
        // README gives "readme"; the dot in dir.d belongs to the directory and does not count.
        const QList<std::tuple<QString, QString, QString>> cases{
            // path, extension, thumbnail kind
            {"/home/a/photo.JPG", "jpg", "image"},
            {"C:\\Users\\a\\scan.v2.Pdf", "pdf", "pdf"},
            {"/tmp/clip.mov", "mov", "video"},
            {"/tmp/voice.wav", "wav", "audio"},
            {"/tmp/picture.HEIF", "heif", "file"},  // allowed, but not drawn as a picture
            {"/tmp/picture.heic", "heic", "image"},
            {"/tmp/dir.d/README", "readme", "file"},
            {"notes", "notes", "file"},
        };
        for (const auto &[path, ext, kind] : cases) {
            QCOMPARE(MessagingRules::fileExtension(path), ext);
            QCOMPARE(MessagingRules::thumbnailKind(path), kind);
        }
        QCOMPARE(MessagingRules::fileSizeText(0), "0 B");
        QCOMPARE(MessagingRules::fileSizeText(1023), "1023 B");
        QCOMPARE(MessagingRules::fileSizeText(1536), "1.5 KB");
        // The unit is chosen before rounding. One byte below 1 MB is still counted in KB, and
        // 1023.999 then rounds to 1024.0.
        QCOMPARE(MessagingRules::fileSizeText(1048575), "1024.0 KB");
        QCOMPARE(MessagingRules::fileSizeText(12582912), "12.0 MB");
    }

    // Uses real files, because the check looks at the disk. The files have a size but no real
    // content, so acceptance rests on the name and the size alone.
    void mmsAcceptance() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Returns an empty path on failure instead of checking here, since the QVERIFY macros
        // leave with a plain return and cannot be used in a lambda that returns a value. The loop
        // below checks the path.
        const auto make = [&](const QString &name, qint64 size) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
                return QString();
            return file.fileName();
        };
        struct Case {
            QString name;
            qint64 size;
            std::optional<QString> error;  ///< none: accepted
        };
        // The limit of 10 * 1048576 = 10485760 bytes is itself allowed. One byte more is refused,
        // although the size in the message still rounds to 10.0 MB. A name without a dot is
        // reported as its own extension, as fileExtension gives it.
        const QList<Case> cases{
            {"photo.png", 2048, std::nullopt},
            {"UPPER.HEIF", 10, std::nullopt},
            {"exactly-10-mb.mp4", 10485760, std::nullopt},
            {"one-byte-over.mp4", 10485761, "File too large (10.0 MB). Maximum is 10 MB."},
            {"big.jpg", 12582912, "File too large (12.0 MB). Maximum is 10 MB."},
            {"letter.docx", 100, "File type .docx is not supported for MMS."},
            {"noextension", 100, "File type .noextension is not supported for MMS."},
            {"page.html", 100, "File type .html is not supported for MMS."},
        };
        MediaPickerService picker;
        for (const Case &c : cases) {
            const QString path = make(c.name, c.size);
            QVERIFY2(!path.isEmpty(), qPrintable(c.name));
            const MediaValidationResult result = test::awaitSync(picker.validateFile(path));
            // Valid must go together with no message, and refused with exactly the expected one;
            // the next line compares the text.
            QVERIFY2(result.isValid == !c.error, qPrintable(c.name));
            QCOMPARE(result.errorMessage, c.error);
        }
        QCOMPARE(MediaPickerService::validateNow(dir.filePath("gone.png")).errorMessage, std::optional<QString>("File not found"));
        // A directory exists but is not a file, so it gets the same answer as a missing path.
        QCOMPARE(MediaPickerService::validateNow(dir.path()).errorMessage, std::optional<QString>("File not found"));
    }

    // The first ten are kept in the order chosen, p0 to p9. The paths need not exist, since this
    // step does not look at the disk.
    void pickedFilesKeepTheFirstTen() {
        QList<QUrl> chosen;
        for (int i = 0; i < 15; ++i)
            chosen << QUrl::fromLocalFile(QStringLiteral("/tmp/p%1.png").arg(i));
        const QStringList files = MediaPickerService::pickedFiles(chosen);
        QCOMPARE(files.size(), 10);
        QCOMPARE(files.first(), "/tmp/p0.png");
        QCOMPARE(files.last(), "/tmp/p9.png");
        QVERIFY(MediaPickerService::pickedFiles({}).isEmpty());
        // URLs that are not local files are dropped and the others move up.
        QCOMPARE(MediaPickerService::pickedFiles({QUrl("https://example.com/a.png"), QUrl::fromLocalFile("/tmp/b.png")}),
                 QStringList{"/tmp/b.png"});
    }
};

// Runs under a QCoreApplication, since the rules need no window system. The moc include below it
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMessagingRules)
#include "tst_messaging_rules.moc"
