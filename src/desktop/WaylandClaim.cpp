#include "desktop/DisplayClaim.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// The application's id, as the desktop entry and the window name it.
const QString BusName = QStringLiteral("io.github.quarrow.Quarrow");
const QString ObjectPath = QStringLiteral("/io/github/quarrow/Quarrow");
const QString ApplicationInterface = QStringLiteral("org.freedesktop.Application");
const QString TokenKey = QStringLiteral("activation-token");
// Between two tries at a name that a game which is ending still holds.
constexpr auto RetryPause = std::chrono::milliseconds(20);

int MillisecondsUntil(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return std::max(1, static_cast<int>(left.count()));
}

// The holder of the name has gone between the try and the call, or while
// the call waited (the bus answers NoReply for a holder that leaves without
// answering; so does a call whose time is up, which ends the waiting anyway).
bool OwnerWentAway(const QDBusMessage& answer)
{
    return answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
}

} // namespace

// The running game's side of org.freedesktop.Application: a later start, or
// the desktop itself, asks it to come to the front.
class TBusApplication final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    std::function<void(const QString&)> onLaunch;

public slots:
    void Activate(const QVariantMap& platformData)
    {
        if (onLaunch)
            onLaunch(platformData.value(TokenKey).toString());
    }
};

TWaylandClaim::TWaylandClaim(const QString& activationToken, int answerTimeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return; // no session bus: nothing of the desktop is shared to guard
    m_application = std::make_unique<TBusApplication>();
    // Answering as soon as the name is ours: a later start's call waits on
    // the bus until the event loop runs.
    if (!bus.registerObject(ObjectPath, m_application.get(), QDBusConnection::ExportAllSlots))
        return;
    QVariantMap launch;
    if (!activationToken.isEmpty())
        launch.insert(TokenKey, activationToken);
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(answerTimeoutMs);
    for (;;) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
            BusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!taken.isValid())
            return;
        if (taken.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_claim = TClaim::First;
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(BusName, ObjectPath, ApplicationInterface, QStringLiteral("Activate"));
        call << launch;
        const QDBusMessage answer = bus.call(call, QDBus::Block, MillisecondsUntil(deadline));
        if (answer.type() == QDBusMessage::ReplyMessage) {
            m_claim = TClaim::Running;
            return;
        }
        if (!OwnerWentAway(answer) || TClock::now() >= deadline) {
            m_claim = TClaim::Silent;
            return;
        }
        std::this_thread::sleep_for(RetryPause);
    }
}

TWaylandClaim::~TWaylandClaim()
{
    if (!m_application)
        return;
    // The name first: a later start never finds it held with nobody to answer.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_claim == TClaim::First)
        bus.unregisterService(BusName);
    bus.unregisterObject(ObjectPath);
}

void TWaylandClaim::Listen(std::function<void(const QString& token)> onLaunch)
{
    if (m_application && m_claim == TClaim::First)
        m_application->onLaunch = std::move(onLaunch);
}

#include "WaylandClaim.moc"
