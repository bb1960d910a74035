#include "services/SingleInstance.h"

#include "files/CheckedFolder.h"
#include "files/LockFile.h"
#include "files/UserFolders.h"
#include "services/MprisNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

SingleInstanceClaim ClaimSingleInstance(const char* name)
{
    using Outcome = SingleInstanceClaim::Outcome;
    // Held until the process ends.
    static LockFile held;
    if (held.IsHeld())
        return {Outcome::Claimed, {}, {}};
    // Anyone may make a folder of the runtime folder's name first where there
    // is no XDG_RUNTIME_DIR: a lock in a folder not plainly ours tells nothing.
    const std::string folderPath = UserRuntimeFolder();
    CheckedFolder folder;
    if (const std::error_code error = folder.Open(folderPath, true))
        return {Outcome::Unsafe, error, folderPath};
    const std::string lockName = std::string(name) + ".lock";
    const std::error_code error = held.TryLock(folder, lockName);
    if (error == std::errc::operation_would_block)
        return {Outcome::HeldByAnother, {}, {}};
    if (error)
        return {Outcome::Unsafe, error, folderPath + "/" + lockName};
    return {Outcome::Claimed, {}, {}};
}

bool RaiseRunningInstance(const char* name, int waitMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString busName = mpris::BusNameFor(name);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (bus.interface()->isServiceRegistered(busName).value()) {
            QDBusMessage call = QDBusMessage::createMethodCall(busName, QString::fromLatin1(mpris::kObjectPath),
                                                               QString::fromLatin1(mpris::kRootInterface),
                                                               QStringLiteral("Raise"));
            const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        // The running player may still be on its way to the bus.
        QThread::msleep(100);
    }
}
