// What the Qt 5 fixtures share: they announce themselves once the registry of the accessibility bus lists
// them, tell where the items of every menu that pops up lie, and speak one line at a time on their output.
#pragma once

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace pelliquart::testing::qt5 {

inline void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Whether the registry of the accessibility bus lists this process among the applications.
inline bool registered() {
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
        QDBus::Block, 1000);
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) return false;
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().at(0).toString(), "probe");
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                                "org.a11y.atspi.Accessible", "GetChildren"),
                 QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const auto applications = reply.arguments().at(0).value<QDBusArgument>();
    bool found = false;
    applications.beginArray();
    while (!applications.atEnd()) {
        QString name;
        QDBusObjectPath path;
        applications.beginStructure();
        applications >> name >> path;
        applications.endStructure();
        if (bus.interface()->servicePid(name).value() == uint(QCoreApplication::applicationPid()))
            found = true;
    }
    applications.endArray();
    return found;
}

// Runs `announce` once the registry lists the application: the bridge joins the accessibility bus a while
// after the start, and a click before then has no element to find. Bounded: a bridge that never registers
// shows as elements not found, not as a fixture that hangs.
inline void announce_once_registered(QObject* owner, std::function<void()> announce) {
    auto* settle = new QTimer(owner);
    settle->setInterval(50);
    auto tries = std::make_shared<int>(0);
    QObject::connect(settle, &QTimer::timeout, [settle, tries, announce = std::move(announce)] {
        if (!registered() && ++*tries < 200) return;
        settle->stop();
        announce();
    });
    settle->start();
}

// Tells where each item of every menu lies once the menu has popped up and laid itself out ("shows <x> <y>
// <text>", the text without its shortcut): context menus are made as they open, and no test can ask them.
class MenuAnnouncer : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && event->type() == QEvent::Show) {
            QTimer::singleShot(50, menu, [menu] {
                for (QAction* action : menu->actions()) {
                    if (action->isSeparator() || !action->isVisible()) continue;
                    const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                    say(QString("shows %1 %2 %3")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(action->text().split('\t').first()));
                }
            });
        }
        return false;
    }
};

}  // namespace pelliquart::testing::qt5
