#include "app/DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
const QString kAction = u"mostrar"_s;
constexpr int kIconSize = 64;

// The "image-data" hint: the icon's pixels, so that it shows without being installed.
struct ImageData
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha
             << image.bitsPerSample << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >>
        image.bitsPerSample >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ImageData)

namespace {

struct Bubble
{
    QString summary;
    QString body;
    QIcon icon;
    QString actionText;
};

// Calls go out without waiting: a slow or missing service never holds up the desktop. One
// call at a time, so that each Notify knows the number of the bubble it replaces.
class DBusNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    DBusNotifier() : m_bus(QDBusConnection::sessionBus())
    {
        qDBusRegisterMetaType<ImageData>();
        if (!m_bus.isConnected())
            return;
        m_bus.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                      SLOT(onClosed(uint, uint)));
    }

    void show(const QString& summary, const QString& body, const QIcon& icon,
              const QString& actionText) override
    {
        if (!m_bus.isConnected())
            return; // no session bus: no bubbles, and nothing to say about it
        m_wanted = Bubble{summary, body, icon, actionText};
        m_closeWanted = false;
        if (!m_busy)
            sendNext();
    }

    void close() override
    {
        m_wanted.reset();
        if (m_busy) {
            m_closeWanted = true;
            return;
        }
        closeShown();
    }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key)
    {
        if (id != 0 && id == m_id && (key == kAction || key == "default"_L1))
            Q_EMIT actionInvoked();
    }
    void onClosed(uint id, uint)
    {
        if (id == m_id)
            m_id = 0; // the next arrival makes a new bubble
    }

private:
    void closeShown()
    {
        if (m_id == 0)
            return;
        m_bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, u"CloseNotification"_s)
            << std::exchange(m_id, 0u));
    }

    void sendNext()
    {
        if (m_closeWanted) {
            m_closeWanted = false;
            closeShown();
        }
        if (!m_wanted)
            return;
        m_busy = true;
        if (!m_capabilitiesKnown) {
            // Whether the body is read as markup decides how a title is escaped.
            watch(m_bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                 u"GetCapabilities"_s)),
                  [this](QDBusPendingCallWatcher* call) {
                      const QDBusPendingReply<QStringList> reply = *call;
                      if (reply.isError()) {
                          // No service: this bubble is dropped without a word, and a later
                          // arrival tries again.
                          m_wanted.reset();
                          return;
                      }
                      m_capabilitiesKnown = true;
                      m_markup = reply.value().contains(u"body-markup"_s);
                  });
            return;
        }
        const Bubble bubble = *std::exchange(m_wanted, std::nullopt);
        QVariantMap hints;
        hints.insert(u"desktop-entry"_s, u"quillpost"_s);
        hints.insert(u"category"_s, u"im.received"_s);
        const QImage image = bubble.icon.pixmap(kIconSize, kIconSize)
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGBA8888);
        if (!image.isNull()) {
            ImageData data;
            data.width = image.width();
            data.height = image.height();
            data.rowStride = int(image.bytesPerLine());
            data.data =
                QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            hints.insert(u"image-data"_s, QVariant::fromValue(data));
        }
        QDBusMessage notify =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
        notify << u"Quillpost"_s << m_id << u"quillpost"_s << bubble.summary
               << (m_markup ? bubble.body.toHtmlEscaped() : bubble.body)
               << (bubble.actionText.isEmpty() ? QStringList()
                                               : QStringList{kAction, bubble.actionText})
               << hints << qint32(-1);
        watch(m_bus.asyncCall(notify), [this](QDBusPendingCallWatcher* call) {
            // A service that went away meanwhile: nothing to say, nothing shown.
            const QDBusPendingReply<uint> reply = *call;
            if (!reply.isError())
                m_id = reply.value();
        });
    }

    // Runs done when the call ends, then whatever came meanwhile.
    template <typename Done> void watch(const QDBusPendingCall& call, Done done)
    {
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, done](QDBusPendingCallWatcher* w) {
                    done(w);
                    w->deleteLater();
                    m_busy = false;
                    sendNext();
                });
    }

    QDBusConnection m_bus;
    std::optional<Bubble> m_wanted; // the bubble to show once the call in flight ends
    uint m_id = 0;                  // the bubble that is up, 0 for none
    bool m_busy = false;
    bool m_closeWanted = false;
    bool m_capabilitiesKnown = false;
    bool m_markup = false;
};

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::createSystem()
{
    return std::make_unique<DBusNotifier>();
}

#include "DesktopNotifierDBus.moc"
