/*
 * Publishes one object on the session bus whose two adaptors turn D-Bus calls into handler calls
 * and handler state into D-Bus properties. MediaObject keeps the state last fetched; Refresh asks
 * the handler for a new one, stores it and signals only the differences. Player commands, volume
 * changes and reads of changeable properties go through Refresh, so a read can itself send a
 * signal. This work belongs to the object's own thread; RequestRefresh is the way in from others,
 * taking a lock and queuing a Refresh there.
 */
#include "services/MediaControls.h"

#include "services/MprisNames.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cmath>
#include <mutex>

namespace {

using mpris::BusNameFor;
using mpris::kObjectPath;

const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

QString StatusText(MediaState::Status status)
{
    // Stopped shares the final return, which also answers for a value outside the enum.
    switch (status) {
    case MediaState::Status::Playing:
        return QStringLiteral("Playing");
    case MediaState::Status::Paused:
        return QStringLiteral("Paused");
    case MediaState::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

} // namespace

// The object on the bus; its two adaptors are the MPRIS interfaces.
class MediaObject : public QObject {
    Q_OBJECT
public:
    MediaObject(MediaControlsHandler& handler, QString identity, QString desktopEntry)
        : m_handler(handler), m_identity(std::move(identity)), m_desktopEntry(std::move(desktopEntry))
    {
    }

    // Held by reference, so the handler must outlive this object.
    MediaControlsHandler& m_handler;
    QString m_identity;
    QString m_desktopEntry;
    // The baseline the next Refresh compares with, and what Metadata is built from.
    MediaState m_state;
    // Set only once both the object and a name are registered; empty doubles as the mark for
    // unpublished.
    QString m_busName;

    QVariantMap Metadata() const
    {
        QVariantMap metadata;
        // Row 0 is a real channel, so only negative rows mean no track; row 3 gives
        // /org/quorvane/channel/3.
        const bool track = m_state.track >= 0;
        metadata.insert(QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(
                            track ? QStringLiteral("/org/quorvane/channel/%1").arg(m_state.track)
                                  : QString::fromLatin1(kNoTrack))));
        if (!track)
            return metadata;
        const QString channel = QString::fromStdU16String(m_state.channel);
        // With a stream title, that is the title and the channel becomes the album; without one
        // the channel name moves up to be the title.
        if (!m_state.nowPlaying.empty()) {
            metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(m_state.nowPlaying));
            metadata.insert(QStringLiteral("xesam:album"), channel);
        } else {
            metadata.insert(QStringLiteral("xesam:title"), channel);
        }
        if (!m_state.artFile.empty())
            metadata.insert(QStringLiteral("mpris:artUrl"),
                            QUrl::fromLocalFile(QString::fromStdString(m_state.artFile)).toString());
        return metadata;
    }

    void Refresh()
    {
        // Unpublished, no one is told and nothing is asked (nor a cover written).
        if (m_busName.isEmpty())
            return;
        const MediaState next = m_handler.MediaStateNow();
        const MediaState previous = m_state;
        // Metadata reads m_state, so the old map has to be built before the new state is stored,
        // or the two maps would always be equal.
        const QVariantMap oldMetadata = Metadata();
        m_state = next;
        QVariantMap changed;
        if (next.status != previous.status)
            changed.insert(QStringLiteral("PlaybackStatus"), StatusText(next.status));
        if (next.canGoNext != previous.canGoNext)
            changed.insert(QStringLiteral("CanGoNext"), next.canGoNext);
        if (next.canGoPrevious != previous.canGoPrevious)
            changed.insert(QStringLiteral("CanGoPrevious"), next.canGoPrevious);
        if (next.volume != previous.volume)
            changed.insert(QStringLiteral("Volume"), next.volume / 100.0);
        // Comparing whole maps catches a change of row, channel name, stream title or cover in one
        // test, and the full map is sent again.
        const QVariantMap metadata = Metadata();
        if (metadata != oldMetadata)
            changed.insert(QStringLiteral("Metadata"), metadata);
        if (changed.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The arguments are the interface, the changed values and the names of properties changed
        // without a value; the last list is empty because each change carries its value.
        signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
};

class MediaRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ Nothing)
    Q_PROPERTY(QStringList SupportedMimeTypes READ Nothing)
public:
    // The adaptor is a child of the object, which therefore outlives m_object's use and deletes
    // the adaptor with itself.
    explicit MediaRootAdaptor(MediaObject* object) : QDBusAbstractAdaptor(object), m_object(object) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return m_object->m_identity; }
    QString DesktopEntry() const { return m_object->m_desktopEntry; }
    QStringList Nothing() const { return {}; }

public Q_SLOTS:
    void Raise() { m_object->m_handler.OnMediaRaise(); }
    void Quit() { m_object->m_handler.OnMediaQuit(); }

private:
    MediaObject* m_object;
};

class MediaPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ One)
    Q_PROPERTY(double MinimumRate READ One)
    Q_PROPERTY(double MaximumRate READ One)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    explicit MediaPlayerAdaptor(MediaObject* object) : QDBusAbstractAdaptor(object), m_object(object) {}

    // Read fresh: a Get may come before a change is announced.
    QString PlaybackStatus() const { return StatusText(Now().status); }
    QVariantMap Metadata() const
    {
        // Called for its effect: it brings m_state up to date before the map is built from it.
        Now();
        return m_object->Metadata();
    }
    double Volume() const { return Now().volume / 100.0; }
    void SetVolume(double volume)
    {
        // NaN fails both comparisons below and would reach lround, whose result is then
        // unspecified.
        if (std::isnan(volume))
            return;
        // Out-of-range requests are pulled to the nearest end: 1.7 becomes 100 percent, -0.2
        // becomes 0, and 0.347 rounds to 35.
        const double clamped = volume < 0.0 ? 0.0 : (volume > 1.0 ? 1.0 : volume);
        m_object->m_handler.OnMediaVolume(static_cast<int>(std::lround(clamped * 100.0)));
        m_object->Refresh();
    }
    // A live stream has no position to tell or seek to.
    qlonglong Position() const { return 0; }
    bool CanGoNext() const { return Now().canGoNext; }
    bool CanGoPrevious() const { return Now().canGoPrevious; }
    double One() const { return 1.0; }
    bool Yes() const { return true; }
    bool No() const { return false; }

public Q_SLOTS:
    void Play() { Then(&MediaControlsHandler::OnMediaPlay); }
    void Pause() { Then(&MediaControlsHandler::OnMediaPause); }
    void PlayPause() { Then(&MediaControlsHandler::OnMediaPlayPause); }
    void Stop() { Then(&MediaControlsHandler::OnMediaStop); }
    void Next() { Then(&MediaControlsHandler::OnMediaNext); }
    void Previous() { Then(&MediaControlsHandler::OnMediaPrevious); }
    // Seeking does nothing, in keeping with CanSeek being false.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    // The state now; the PropertiesChanged of any change go out first.
    const MediaState& Now() const
    {
        m_object->Refresh();
        return m_object->m_state;
    }
    // Runs the command first, so the Refresh after it announces the result at once. The command
    // must not destroy the MediaControls, as the object is used again when it returns.
    void Then(void (MediaControlsHandler::*command)())
    {
        (m_object->m_handler.*command)();
        m_object->Refresh();
    }

    MediaObject* m_object;
};

// The object has no QObject parent; the destructor of MediaControls deletes it.
struct MediaControls::Impl {
    MediaObject* object = nullptr;
    // RequestRefresh comes from other threads and may race the destructor.
    std::mutex lock;
};

MediaControls::MediaControls(const char* name, const char16_t* identity, const char* desktopEntry,
                             MediaControlsHandler& handler)
    : m_impl(std::make_unique<Impl>())
{
    // A null identity or desktop entry becomes an empty string.
    m_impl->object = new MediaObject(handler, QString::fromStdU16String(identity ? identity : u""),
                                     QString::fromUtf8(desktopEntry ? desktopEntry : ""));
    new MediaRootAdaptor(m_impl->object);
    new MediaPlayerAdaptor(m_impl->object);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Registered before the name is taken, so a client that sees the name appear finds the object
    // already there.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), m_impl->object, QDBusConnection::ExportAdaptors))
        return;
    QString busName = BusNameFor(name);
    // Another player of this name runs elsewhere on the bus (another runtime
    // folder): this one is published as an instance of it.
    if (!bus.registerService(busName)) {
        // Process 4321 adds ".instance4321", which keeps the names of several running players
        // apart.
        busName += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(busName)) {
            // With neither name available the object is withdrawn again, and m_busName stays
            // empty.
            bus.unregisterObject(QString::fromLatin1(kObjectPath));
            return;
        }
    }
    m_impl->object->m_busName = busName;
    // Fetched without a signal, so the first Refresh reports only what changed since publishing.
    m_impl->object->m_state = handler.MediaStateNow();
}

MediaControls::~MediaControls()
{
    MediaObject* object = nullptr;
    {
        // Waits for a RequestRefresh that holds the lock, so its event is queued before the delete
        // that discards it. The bus calls and the delete happen after the lock is released.
        std::lock_guard<std::mutex> guard(m_impl->lock);
        object = m_impl->object;
        m_impl->object = nullptr;
    }
    if (!object->m_busName.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(object->m_busName);
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
    // Its queued refreshes go with it.
    delete object;
}

std::string MediaControls::BusName() const
{
    return m_impl->object ? m_impl->object->m_busName.toStdString() : std::string();
}

void MediaControls::Refresh()
{
    // Reads the pointer without the lock, so it must be called on the thread that destroys the
    // controls.
    if (m_impl->object)
        m_impl->object->Refresh();
}

void MediaControls::RequestRefresh()
{
    // Held until the event is queued, so the object cannot be deleted between the test and the
    // post. The queued connection runs the lambda later, in the object's thread, even when the
    // caller is on that thread.
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (MediaObject* object = m_impl->object)
        QMetaObject::invokeMethod(object, [object] { object->Refresh(); }, Qt::QueuedConnection);
}

#include "MediaControls.moc"
