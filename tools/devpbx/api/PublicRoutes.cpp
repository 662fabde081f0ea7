// Unauthenticated paths: legal documents, uploaded images and a health check.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "http/Router.h"

#include <QFile>
#include <QJsonArray>
#include <QMimeDatabase>

namespace corvane::devpbx {

namespace {
// Both legal documents build their sections here, so a client can read either one with the same
// keys.
QJsonObject section(const QString &title, const QString &content)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("content"), content}};
}

// The text and its date are fixed in code. Section 5 tells readers that the date shows the latest
// revision, so updated_at has to be edited together with any wording.
HttpResponse terms()
{
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("title"), QStringLiteral("Terms of Service")},
        {QStringLiteral("updated_at"), QStringLiteral("2026-01-15")},
        {QStringLiteral("sections"), QJsonArray{
            section(QStringLiteral("1. Acceptance of Terms"),
                    QStringLiteral("By signing in to Corvane you agree to these terms on behalf of yourself and your organization.")),
            section(QStringLiteral("2. The Service"),
                    QStringLiteral("Corvane connects you to your organization's hosted phone system: calls, messages, voicemail and contacts.")),
            section(QStringLiteral("3. Acceptable Use"),
                    QStringLiteral("Do not use the service for unsolicited messages, fraud, or anything your local laws forbid.\n"
                                   "Emergency calling may not be available from this application.")),
            section(QStringLiteral("4. Accounts"),
                    QStringLiteral("Keep your password private. Your administrator may suspend access at any time.")),
            section(QStringLiteral("5. Changes"),
                    QStringLiteral("We may update these terms; the date above shows the latest revision."))}}});
}

// Uses the same title, updated_at and sections layout as terms, with its own date to keep in step
// with the text.
HttpResponse privacy()
{
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("title"), QStringLiteral("Privacy Policy")},
        {QStringLiteral("updated_at"), QStringLiteral("2026-02-01")},
        {QStringLiteral("sections"), QJsonArray{
            section(QStringLiteral("What we collect"),
                    QStringLiteral("Call records, messages, voicemail and contacts that your organization's phone system stores.")),
            section(QStringLiteral("How we use it"),
                    QStringLiteral("Only to provide the service to you and your organization.")),
            section(QStringLiteral("Call quality"),
                    QStringLiteral("The application reports network statistics of calls (jitter, loss, delay) to help diagnose problems.")),
            section(QStringLiteral("Your choices"),
                    QStringLiteral("You can sign out other devices and change notification preferences in Settings.")),
            section(QStringLiteral("Contact"), QStringLiteral("Ask your administrator about data held for your organization."))}}});
}

// Checks the folder, maps the URL to a disk path, then picks the headers from the file's
// extension. Every refusal gives the same not-found answer, so a caller cannot tell a disallowed
// folder from a missing file.
HttpResponse storage(ApiContext &ctx, const HttpRequest &req)
{
    const QString dir = req.params.value(QStringLiteral("dir"));
    // Only these two folders are served without sign-in; a new kind of public upload needs its
    // name added here.
    if (dir != QLatin1String("avatars") && dir != QLatin1String("mms"))
        return notFound(QStringLiteral("File"));
    const QString disk = ctx.diskPathOf(QStringLiteral("/storage/%1/%2").arg(dir, req.params.value(QStringLiteral("name"))));
    QFile file(disk);
    // The empty path is tested first, so open is attempted only when diskPathOf returned
    // something.
    if (disk.isEmpty() || !file.open(QIODevice::ReadOnly))
        return notFound(QStringLiteral("File"));
    // Static, so the MIME database object is created once and reused by later requests.
    static const QMimeDatabase mimeDb;
    // Goes by the file name alone and never reads the content; an unknown extension yields
    // application/octet-stream.
    QByteArray type = mimeDb.mimeTypeForFile(disk, QMimeDatabase::MatchExtension).name().toLatin1();
    // Pictures, sound and video are shown inline; anything else an uploader
    // named (HTML, scripts) is only ever offered as a download.
    const bool inlineMedia = type.startsWith("image/") && type != "image/svg+xml";
    const bool playable = type.startsWith("audio/") || type.startsWith("video/");
    // For example, "a.png" keeps image/png, while "a.svg" and "a.html" are sent as
    // application/octet-stream. SVG is left out of the inline images because it can carry script.
    // The whole file is read into memory for the response.
    HttpResponse r = HttpResponse::bytes(200, inlineMedia || playable ? type : QByteArray("application/octet-stream"),
                                         file.readAll());
    // Stops browsers from guessing a type from the bytes, which could otherwise turn a mislabelled
    // upload back into a page.
    r.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    // Makes browsers save the file instead of opening it under this server's origin.
    if (!inlineMedia && !playable)
        r.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment")));
    return r;
}
} // namespace

// The storage handler keeps a reference to ctx, so the context must outlive the router's use of
// it.
void registerPublicRoutes(Router &router, ApiContext &ctx)
{
    router.add(HttpMethod::Get, QStringLiteral("/api/public/legal/terms"), [](const HttpRequest &) { return terms(); });
    router.add(HttpMethod::Get, QStringLiteral("/api/public/legal/privacy"), [](const HttpRequest &) { return privacy(); });
    // The names in braces must match the keys storage reads from req.params.
    router.add(HttpMethod::Get, QStringLiteral("/storage/{dir}/{name}"), [&ctx](const HttpRequest &r) { return storage(ctx, r); });
    // Answers with constants and touches neither database nor disk, so it shows only that the
    // server is responding.
    router.add(HttpMethod::Get, QStringLiteral("/"), [](const HttpRequest &) {
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("name"), QStringLiteral("corvane-devpbx")},
                                                   {QStringLiteral("status"), QStringLiteral("ok")}});
    });
}

} // namespace corvane::devpbx
