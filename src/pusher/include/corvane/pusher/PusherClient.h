#pragma once

#include "corvane/pusher/ConnectionState.h"
#include "corvane/pusher/PusherChannel.h"
#include "corvane/pusher/PusherOptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace corvane::pusher {

// A Pusher-protocol (version 7) client over QWebSocket.
//
// connectToServer() opens "ws(s)://host:port/app/{key}"; the connection counts
// as established when "pusher:connection_established" gives the socket id.
// Without it within connectTimeout, or when the first socket fails, the state
// becomes Error and nothing is retried.
//
// Liveness: after activityTimeout of silence (or the server's shorter
// "activity_timeout") the client sends "pusher:ping"; when no frame follows
// within pongTimeout the connection counts as lost. Server pings are answered.
//
// Reconnection: once established, a connection that closes without
// disconnectFromServer() reports disconnected, then reconnecting, and is
// reopened after reconnectDelay(options, n) for the n-th consecutive failed
// attempt (1, 2, 4, 8, 16, 30, 30, ... s with the defaults), without end; the
// count starts over after each established connection. Each attempt reports
// connecting. A close code, or a "pusher:error" code, from 4000 to 4099 means
// the server will not take this connection again: the state becomes Error and
// nothing is retried.
//
// On every new connection the client authorises each of its channels again
// with the new socket id (asking the Authoriser for fresh headers) and sends
// "pusher:subscribe" for it; the channel objects stay the same, so listeners
// keep receiving. Channels refused before are tried again.
//
// disconnectFromServer() unsubscribes and drops every channel, closes the
// socket and stops reconnection.
/// A TLS handshake that failed: the host and the certificate errors.
struct TlsFailure
{
    QString host;
    QStringList reasons;
};

class PusherClient : public QObject
{
    Q_OBJECT

public:
    explicit PusherClient(PusherOptions options, Authoriser authoriser = {}, QObject *parent = nullptr);
    ~PusherClient() override;

    const PusherOptions &options() const;
    // Private channels are authorised through `requester` from now on (the
    // Authoriser's headers and the built-in POST are then not used).
    void setAuthorisationRequester(AuthorisationRequester requester);
    QUrl url() const;
    ConnectionState state() const;
    /// Why the client is in the error state ("secure connection to HOST
    /// failed: ..." for a certificate that does not verify); empty otherwise.
    QString errorText() const;
    /// Set while the error state comes from a TLS handshake that failed.
    std::optional<TlsFailure> tlsFailure() const;
    QString socketId() const; // empty unless connected

    // Does nothing while connecting or connected; while reconnecting it makes
    // the next attempt at once.
    void connectToServer();
    void disconnectFromServer();

    // Returns the channel at once; "private-" and "presence-" channels are
    // authorised in the background. Needs an established connection: without
    // one it returns nullptr and sets `errorMessage`. Subscribing a name again
    // gives the same channel.
    PusherChannel *subscribe(const QString &channelName, QString *errorMessage = nullptr);
    void unsubscribe(const QString &channelName);
    PusherChannel *channel(const QString &channelName) const;
    QStringList channelNames() const;

signals:
    void stateChanged(corvane::pusher::ConnectionState state);
    // The same changes, one signal per state.
    void connecting();
    void connected(const QString &socketId);
    void disconnected();
    void reconnecting();
    void errorOccurred(const QString &message);
    // A "pusher:error" frame; `code` is 0 when the server gave none.
    void pusherError(int code, const QString &message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace corvane::pusher
