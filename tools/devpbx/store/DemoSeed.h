#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace corvane::devpbx {

class Database;
class FileStore;

struct DemoAccount {
    QString email;
    QString password;
    QString name;
    QString extension;
};

// Fills an empty store with the deterministic demo tenant: users and
// extensions, team presence, contacts, call history, messaging numbers with
// conversations, voicemail with audio, sessions and preferences.
// afterAccounts runs once the tenant, users and extensions are written (inside
// the seed's transaction, on the same connection), before the bulk of the data.
bool seedDemo(Database &db, const FileStore &files, QString *error,
              const std::function<void()> &afterAccounts = {});

// The accounts that can sign in after seedDemo().
QList<DemoAccount> demoAccounts();

// The bot extension devpbx runs on its SIP proxy: a colleague who cannot sign in.
struct BotAccount {
    QString extension;
    QString name;
    QString email;
    QString sipPassword; // empty until ensureEchoBot() found or made it
};
// Adds the bot's user and extension to the store's first tenant unless it is
// there (stores seeded before the bot existed get it at their next start),
// with a random SIP password; the account as stored, or none without a tenant.
std::optional<BotAccount> ensureEchoBot(Database &db);

} // namespace corvane::devpbx
