/*
 * Brings up a development phone backend in one process and takes it down again: a store, a
 * real-time channel, a SIP proxy, a bot that answers calls, and a REST API. start() works in
 * dependency order, and each step leaves its objects and its outcome in Private for the later
 * ones. Trouble with TLS, storage, seeding or the HTTP port makes start() fail; the real-time
 * channel, the proxy and the bot may be absent, and the server then runs without them. HTTP opens
 * last, when everything its routes use has been set up. ports(), readyInfo() and banner() report
 * what actually came up.
 */
#include "DevPbxServer.h"

#include "api/ApiContext.h"
#include "api/Routes.h"
#include "auth/TokenStore.h"
#include "http/HttpServer.h"
#include "http/Router.h"
#include "realtime/EventBus.h"
#include "sip/CallTracker.h"
#include "sip/EchoBot.h"
#include "sip/SipSupervisor.h"
#include "sip/SipTraceListener.h"
#include "store/Database.h"
#include "store/DemoSeed.h"
#include "store/FileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcServer, "devpbx.server")

struct DevPbxServer::Private {
    // Members are destroyed in reverse order, so each one must be declared after those it refers
    // to. start() also changes this copy of the options: the TLS paths become absolute.
    DevPbxOptions options;
    // Declared before the database, so the directory is removed after the database has closed.
    std::unique_ptr<QTemporaryDir> tempDir; // for --db :memory:
    QString filesDir;
    QString sipDir;
    // The token store, the call tracker and the API context are built on this object, so it has to
    // outlive them.
    Database db;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<EventBus> events;
    std::unique_ptr<CallTracker> calls;
    std::unique_ptr<SipTraceListener> trace;
    std::unique_ptr<SipSupervisor> sip;
    // Empty when the store offers no account for the bot; startBot() then gives up and banner()
    // leaves out the bot's line.
    std::optional<BotAccount> botAccount;
    std::unique_ptr<EchoBot> bot;
    // Why the bot is not running, in words that banner() prints. The SIP counterpart is
    // sipProblem.
    QString botProblem;
    // Filled in step by step during start(). The SIP ports hold the configured numbers first and
    // the real ones once the proxy is up.
    ServerInfo info;
    std::unique_ptr<ApiContext> ctx;
    Router router;
    std::unique_ptr<HttpServer> http;
    bool seeded = false;
    std::optional<QSslConfiguration> tls;
    QString sipProblem;
};

DevPbxServer::DevPbxServer(DevPbxOptions options, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->options = std::move(options);
}

DevPbxServer::~DevPbxServer()
{
    // Stop accepting requests first, then the bot and the proxy, then drop the store.
    d->http.reset();
    // The context holds a plain pointer to the bot, so it is cleared before the bot goes. After a
    // start() that failed early there is no context yet.
    if (d->ctx)
        d->ctx->bot = nullptr;
    d->bot.reset();
    d->sip.reset();
}

namespace {
QString defaultKamailioScript()
{
    // The environment wins over the path built into the program; with neither, the script path is
    // empty.
    const QString fromEnv = qEnvironmentVariable("CORVANE_KAMAILIO_SCRIPT");
    if (!fromEnv.isEmpty())
        return fromEnv;
#ifdef CORVANE_KAMAILIO_SCRIPT_DEFAULT
    return QStringLiteral(CORVANE_KAMAILIO_SCRIPT_DEFAULT);
#else
    return {};
#endif
}
// The bot's program: given, from the environment, or beside this executable.
QString findSipcli(const QString &configured)
{
    if (!configured.isEmpty())
        return configured;
    const QString fromEnv = qEnvironmentVariable("CORVANE_SIPCLI");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // applicationDirPath() needs an application object, so without one the search ends here.
    if (!QCoreApplication::instance())
        return {};
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvane-sipcli"));
    // Of the three sources, this is the one checked here. A path from the options or the
    // environment is returned as it is, so that startBot() can name it when it turns out not to be
    // executable.
    return QFileInfo(beside).isExecutable() ? beside : QString();
}
// The server side of TLS from PEM files: the first certificate of the file is
// ours, any further ones its chain; the key may be RSA or EC.
std::optional<QSslConfiguration> loadTls(const QString &certFile, const QString &keyFile, QString *error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile, QSsl::Pem);
    // An unreadable file and a file without a certificate both give an empty list, hence the one
    // message.
    if (chain.isEmpty()) {
        *error = QStringLiteral("no PEM certificate in %1").arg(certFile);
        return std::nullopt;
    }
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read private key %1: %2").arg(keyFile, file.errorString());
        return std::nullopt;
    }
    const QByteArray pem = file.readAll();
    // QSslKey must be told the algorithm in advance and is null when the data does not fit, so RSA
    // is tried first and EC second on the same bytes. No passphrase is passed, so an encrypted key
    // stays null both times.
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("no unencrypted RSA or EC private key in %1").arg(keyFile);
        return std::nullopt;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    return config;
}
} // namespace

bool DevPbxServer::start(QString *error)
{
    QElapsedTimer clock;
    clock.start();
    DevPbxOptions &o = d->options;
    // True when exactly one of the two is set. Both empty means plain HTTP and WebSocket.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty()) {
        *error = QStringLiteral("TLS needs both a certificate and a key");
        return false;
    }
    if (!o.tlsCert.isEmpty()) {
        // Made absolute because the SIP proxy receives these paths too, and a relative one would
        // depend on the directory it is read from.
        o.tlsCert = QFileInfo(o.tlsCert).absoluteFilePath();
        o.tlsKey = QFileInfo(o.tlsKey).absoluteFilePath();
        d->tls = loadTls(o.tlsCert, o.tlsKey, error);
        if (!d->tls)
            return false;
        d->info.tls = true;
    }
    // Storage.
    QString dbPath = o.dbPath;
    // A temporary directory holds the files when the store is in memory or no data directory is
    // given. With neither path set, the database is in memory as well. With a database path but no
    // data directory, the database stays at its path and just the files are temporary.
    if (dbPath == QLatin1String(":memory:") || o.dataDir.isEmpty()) {
        d->tempDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("corvane-devpbx-XXXXXX")));
        if (!d->tempDir->isValid()) {
            *error = QStringLiteral("cannot create a temporary directory");
            return false;
        }
        if (dbPath.isEmpty())
            dbPath = QStringLiteral(":memory:");
        d->filesDir = d->tempDir->filePath(QStringLiteral("files"));
        d->sipDir = d->tempDir->filePath(QStringLiteral("sip"));
    }
    // A data directory decides where the files go even for an in-memory store, replacing the
    // temporary paths set above. Given "pbx" and no database path, the store becomes
    // pbx/devpbx.sqlite, beside pbx/files and pbx/sip.
    if (!o.dataDir.isEmpty()) {
        if (!QDir().mkpath(o.dataDir)) {
            *error = QStringLiteral("cannot create data directory %1").arg(o.dataDir);
            return false;
        }
        const QDir dir(QFileInfo(o.dataDir).absoluteFilePath());
        if (dbPath.isEmpty())
            dbPath = dir.filePath(QStringLiteral("devpbx.sqlite"));
        d->filesDir = dir.filePath(QStringLiteral("files"));
        d->sipDir = dir.filePath(QStringLiteral("sip"));
    }
    QDir().mkpath(d->filesDir);
    if (!d->db.open(dbPath, error))
        return false;
    const FileStore files(d->filesDir);

    // The second period is 30 days (2592000 seconds) but never shorter than the first. A first
    // period of 3600 leaves it at 2592000; one of 5000000 raises it to 5000000.
    d->tokens = std::make_unique<TokenStore>(d->db, TokenPolicy{o.tokenTtlSeconds, std::max<qint64>(30 * 24 * 3600, o.tokenTtlSeconds)});
    d->events = std::make_unique<EventBus>(EventBusOptions{});
    d->calls = std::make_unique<CallTracker>(d->db);
    d->trace = std::make_unique<SipTraceListener>(*d->calls);
    // Listens before the proxy is launched, because the proxy is told this port in its options.
    // Port 0 lets the system choose one. Without the listener the server still runs.
    if (!d->trace->listen(QHostAddress::LocalHost, 0))
        qCWarning(lcServer) << "SIP trace listener could not bind; calls will not be tracked";

    // A wildcard bind address is not one a client can connect to, so loopback is named instead. A
    // specific address is passed on unchanged.
    d->info.host = (o.bind == QHostAddress::Any || o.bind == QHostAddress::AnyIPv4 || o.bind == QHostAddress::AnyIPv6)
        ? QStringLiteral("127.0.0.1") : o.bind.toString();
    d->info.devControls = o.devControls;
    // What the telephony configuration names when the proxy does not run here.
    d->info.sipWsPort = o.ports.sipWs;
    d->info.sipUdpPort = o.ports.sipUdp;

    // The SIP proxy is launched as soon as the accounts are in the store and
    // comes up while the rest of the demo data is written.
    bool launched = false;
    // Runs once per start(), either from seedDemo() as soon as the accounts exist or directly
    // below. The bot's account is ensured before the launch because launchSipProxy() reads the
    // extensions once to build the proxy's user list.
    const auto accountsReady = [this, &launched] {
        launched = true;
        d->botAccount = ensureEchoBot(d->db);
        launchSipProxy();
    };
    // An already filled store is left alone, so restarting on a persistent one does not seed it
    // again.
    if (o.seedDemo && d->db.isEmpty()) {
        if (!seedDemo(d->db, files, error, accountsReady))
            return false;
        d->seeded = true;
    }
    // Covers a start without seeding, such as a second run on the same data directory: the
    // accounts are already there and the proxy can be launched now.
    if (!launched)
        accountsReady();
    // Counts from the beginning of start(), so it includes reading the TLS files and launching the
    // proxy, but not the wait for it.
    const qint64 storeMs = clock.elapsed();

    // Real-time channel.
    QString pusherError;
    // Set before listen(), so that the channel is secure from its first connection.
    if (d->tls)
        d->events->setTls(*d->tls);
    if (!d->events->listen(o.bind, o.ports.pusher, &pusherError))
        qCWarning(lcServer).noquote() << "real-time channel unavailable:" << pusherError;

    // SIP proxy.
    const qint64 sipStartMs = clock.elapsed();
    // Null when the proxy is disabled or its launch failed; sipProblem already holds the reason
    // then.
    if (d->sip) {
        if (d->sip->waitUntilUp(&d->sipProblem)) {
            d->info.sipRunning = true;
            // Replaces the configured ports with those in use. They differ where the option was 0
            // and launchSipProxy() picked a free port.
            d->info.sipWsPort = d->sip->options().wsPort;
            d->info.sipUdpPort = d->sip->options().udpPort;
            d->info.sipWssPort = d->sip->options().wssPort;
        } else {
            qCWarning(lcServer).noquote() << "SIP proxy not started:" << d->sipProblem;
            // sipRunning stays false, so startBot() will not try to connect and ports() reports 0
            // for SIP.
            d->sip.reset();
        }
    }
    const qint64 sipMs = clock.elapsed() - sipStartMs;

    // REST API.
    d->ctx = std::make_unique<ApiContext>(d->db, *d->tokens, *d->events, *d->calls, d->filesDir, d->info);
    registerAuthRoutes(d->router, *d->ctx);
    registerTelephonyRoutes(d->router, *d->ctx);
    registerCallHistoryRoutes(d->router, *d->ctx);
    registerContactRoutes(d->router, *d->ctx);
    registerSmsRoutes(d->router, *d->ctx);
    registerBroadcastingRoutes(d->router, *d->ctx);
    registerVoicemailRoutes(d->router, *d->ctx);
    registerSettingsRoutes(d->router, *d->ctx);
    registerPublicRoutes(d->router, *d->ctx);
    if (o.devControls)
        registerDevRoutes(d->router, *d->ctx);
    // Needs the context, where it leaves its pointer, and the result of the proxy's start. It
    // returns nothing: a missing bot does not stop the server.
    startBot();
    // The handler captures this and uses the context and the router, which is why the destructor
    // resets the HTTP server before anything else.
    d->http = std::make_unique<HttpServer>([this](HttpRequest &r) {
            // Answers the dev controls put in place come first.
            if (auto injected = d->ctx->takeInjectedAnswer(r))
                return *injected;
            return d->router.dispatch(r);
        }, HttpServerLimits{},
                                           nullptr, d->tls);
    if (!d->http->listen(o.bind, o.ports.http)) {
        *error = QStringLiteral("cannot listen for HTTP on %1:%2: %3").arg(o.bind.toString()).arg(o.ports.http).arg(d->http->errorString());
        return false;
    }
    // Read back from the server, because a configured port of 0 becomes a real number only after
    // listen().
    d->info.httpPort = d->http->port();
    // The last figure is the remaining wait, not the proxy's whole start time. If it needs 900 ms
    // and 600 of them pass while demo data is written, about 300 are shown.
    qCInfo(lcServer).noquote() << QStringLiteral("started in %1 ms (store %2 ms, then waited %3 ms for the SIP proxy)")
                                      .arg(clock.elapsed()).arg(storeMs).arg(sipMs);
    return true;
}

void DevPbxServer::launchSipProxy()
{
    const DevPbxOptions &o = d->options;
    if (!o.sip) {
        d->sipProblem = QStringLiteral("disabled with --no-sip");
        return;
    }
    SipProxyOptions sipOptions;
    sipOptions.script = o.kamailioScript.isEmpty() ? defaultKamailioScript() : o.kamailioScript;
    sipOptions.runDir = d->sipDir;
    // Port 0 is resolved here rather than left to the proxy, so that the number can be reported to
    // clients afterwards.
    sipOptions.wsPort = o.ports.sipWs ? o.ports.sipWs : pickFreeTcpPort();
    sipOptions.udpPort = o.ports.sipUdp ? o.ports.sipUdp : pickFreeUdpPort();
    sipOptions.domain = d->info.sipDomain;
    // Without TLS the secure port is left at its default in the options, whatever port was
    // configured.
    if (d->tls) {
        sipOptions.wssPort = o.ports.sipWss ? o.ports.sipWss : pickFreeTcpPort();
        sipOptions.tlsCert = o.tlsCert;
        sipOptions.tlsKey = o.tlsKey;
    }
    // Port 0 means the listener could not bind; the proxy then gets no trace target.
    if (d->trace->port())
        sipOptions.traceTarget = QStringLiteral("127.0.0.1:%1").arg(d->trace->port());
    QList<QPair<QString, QString>> users;
    // A snapshot taken at launch: the proxy receives the extensions that exist at this moment.
    for (const QVariantMap &row : d->db.rows(QStringLiteral("SELECT extension_number, sip_password FROM extensions ORDER BY id")))
        users.append({row.value("extension_number").toString(), row.value("sip_password").toString()});
    d->sip = std::make_unique<SipSupervisor>(sipOptions);
    // Success here means launched, not ready. start() goes on with the store and calls
    // waitUntilUp() later.
    if (!d->sip->launch(users, &d->sipProblem)) {
        qCWarning(lcServer).noquote() << "SIP proxy not started:" << d->sipProblem;
        d->sip.reset();
    }
}

void DevPbxServer::startBot()
{
    const DevPbxOptions &o = d->options;
    // The checks run from the broadest reason to the narrowest, and the first that applies is the
    // one banner() shows.
    if (!o.bot) {
        d->botProblem = QStringLiteral("disabled with --no-bot");
        return;
    }
    if (!d->info.sipRunning) {
        d->botProblem = QStringLiteral("no SIP proxy");
        return;
    }
    if (!d->botAccount) {
        d->botProblem = QStringLiteral("the store has no tenant for it");
        return;
    }
    const QString program = findSipcli(o.sipcliPath);
    // An empty path means that nothing was found; a path that is not executable was named by the
    // options or the environment, so the message repeats it.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        d->botProblem = program.isEmpty() ? QStringLiteral("corvane-sipcli not found (set CORVANE_SIPCLI)")
                                          : QStringLiteral("%1 is not executable").arg(program);
        qCInfo(lcServer).noquote() << "bot extension not started:" << d->botProblem;
        return;
    }
    EchoBotOptions bot;
    bot.program = program;
    // Plain WebSocket over loopback even when TLS is on, so the bot does not have to deal with the
    // certificate.
    bot.webSocketUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(d->info.sipWsPort));
    bot.domain = d->info.sipDomain;
    bot.extension = d->botAccount->extension;
    bot.password = d->botAccount->sipPassword;
    bot.displayName = d->botAccount->name;
    bot.echo = o.botEcho;
    d->bot = std::make_unique<EchoBot>(bot);
    d->bot->start();
    // Lends the bot to the routes; ownership stays here, and the destructor clears this pointer
    // before deleting the bot.
    d->ctx->bot = d->bot.get();
}

DevPbxPorts DevPbxServer::ports() const
{
    // The info keeps the configured SIP ports even when no proxy runs, so they are reported as 0
    // unless it does. The values below follow the field order of DevPbxPorts.
    const bool sip = d->info.sipRunning;
    return {d->info.httpPort, d->events ? d->events->port() : quint16(0), sip ? d->info.sipWsPort : quint16(0),
            sip ? d->info.sipUdpPort : quint16(0), sip ? d->info.sipWssPort : quint16(0)};
}

QJsonObject DevPbxServer::readyInfo() const
{
    const DevPbxPorts p = ports();
    // The null checks let this be called before start() or after it failed; the fields concerned
    // are then 0, empty or false.
    return {{QStringLiteral("http_port"), p.http},
            {QStringLiteral("pusher_port"), p.pusher},
            {QStringLiteral("sip_ws_port"), p.sipWs},
            {QStringLiteral("sip_udp_port"), p.sipUdp},
            {QStringLiteral("sip_wss_port"), p.sipWss},
            {QStringLiteral("tls"), d->info.tls},
            {QStringLiteral("sip_trace_port"), d->trace ? d->trace->port() : 0},
            {QStringLiteral("base_url"), d->ctx ? d->ctx->baseUrl() : QString()},
            {QStringLiteral("pusher_key"), d->events ? d->events->appKey() : QString()},
            {QStringLiteral("pusher"), d->events && d->events->isAvailable()},
            {QStringLiteral("sip"), d->info.sipRunning},
            {QStringLiteral("dev_controls"), d->options.devControls}};
}

QString DevPbxServer::banner() const
{
    const DevPbxPorts p = ports();
    QString out;
    out += QStringLiteral("corvane-devpbx is running\n\n");
    // Also true when seeding was requested but skipped because the store already had data, so the
    // accounts are shown on later runs as well.
    if (d->seeded || d->options.seedDemo) {
        out += QStringLiteral("Demo accounts (tenant \"Northwind Logistics\"):\n");
        for (const DemoAccount &a : demoAccounts())
            out += QStringLiteral("  %1  password %2  ext %3  (%4)\n").arg(a.email, -24).arg(a.password).arg(a.extension, a.name);
        out += QLatin1Char('\n');
    }
    // Completes the scheme: "ws" becomes "wss" when TLS is on.
    const QString s = d->info.tls ? QStringLiteral("s") : QString();
    out += QStringLiteral("  REST API        %1\n").arg(d->ctx ? d->ctx->baseUrl() : QString());
    // A port other than 0 implies that the event bus exists, so it can be dereferenced in this
    // branch.
    out += p.pusher ? QStringLiteral("  Pusher          ws%1://%2:%3/app/%4\n").arg(s, d->info.host).arg(p.pusher).arg(d->events->appKey())
                    : QStringLiteral("  Pusher          not running\n");
    const QString secureSip = p.sipWss ? QStringLiteral("wss://%1:%2 (secure WebSocket), ").arg(d->info.host).arg(p.sipWss) : QString();
    // %5 stands first in the text but is filled last, together with %4. With ports 8472 and 8474
    // the line names the wss address on 8474 before the ws one on 8472; without a secure port it
    // becomes empty and the line starts at ws.
    out += d->info.sipRunning
        ? QStringLiteral("  SIP             %5ws://%1:%2 (WebSocket), udp %1:%3, domain %4\n")
              .arg(d->info.host).arg(p.sipWs).arg(p.sipUdp).arg(d->info.sipDomain, secureSip)
        : QStringLiteral("  SIP             not running (%1)\n").arg(d->sipProblem);
    // The line appears whenever there is an account for the bot; if the bot is not running it
    // gives the reason startBot() recorded.
    if (d->botAccount) {
        out += d->bot ? QStringLiteral("  Bot             %1 \"%2\" answers calls (%3)\n")
                            .arg(d->botAccount->extension, d->botAccount->name,
                                 d->options.botEcho ? QStringLiteral("echoes the caller") : QStringLiteral("sends a tone"))
                      : QStringLiteral("  Bot             %1 not running (%2)\n").arg(d->botAccount->extension, d->botProblem);
    }
    out += QStringLiteral("  Dev controls    %1\n\n").arg(d->options.devControls ? QStringLiteral("on, under /dev/")
                                                                                 : QStringLiteral("off (--dev-controls)"));
    out += QStringLiteral("Put this line in the client's .env:\n  API_BASE_URL=%1\n").arg(d->ctx ? d->ctx->baseUrl() : QString());
    // A client has to trust the authority behind the certificate, so the extra setting is
    // suggested for TLS alone.
    if (d->info.tls)
        out += QStringLiteral("  EXTRA_CA_FILE=<the CA file that signed %1>\n").arg(d->options.tlsCert);
    return out;
}

} // namespace corvane::devpbx
