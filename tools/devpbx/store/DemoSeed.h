#pragma once

#include <QList>
#include <QString>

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
bool seedDemo(Database &db, const FileStore &files, QString *error);

// The accounts that can sign in after seedDemo().
QList<DemoAccount> demoAccounts();

} // namespace corvane::devpbx
