// The desktop's colour-scheme preference, read and followed through a portal stand-in that owns
// org.freedesktop.portal.Desktop on the private session bus, and the blocks repainting in it.
#include "design/Badges.h"
#include "design/CircleButton.h"
#include "design/Inputs.h"
#include "design/PageHeader.h"
#include "design/SoftButton.h"
#include "design/Surfaces.h"
#include "design/TextButton.h"
#include "design/Theme.h"
#include "platform/Appearance.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace tovali;

namespace {

class FakeSettingsPortal : public QDBusVirtualObject {
public:
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-settings");
    uint scheme = 1;
    bool hasReadOne = true;

    bool start()
    {
        return bus.registerVirtualObject("/org/freedesktop/portal/desktop", this) &&
               bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~FakeSettingsPortal() override
    {
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("fake-settings");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        QDBusConnection c = connection;
        if (m.interface() != "org.freedesktop.portal.Settings")
            return false;
        if (m.member() == "ReadOne" && hasReadOne) {
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(scheme))));
            return true;
        }
        if (m.member() == "Read") {
            // The older method wraps the value twice.
            c.send(m.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
            return true;
        }
        c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no such method"));
        return true;
    }
    void change(uint value)
    {
        QDBusMessage s = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        s << QString("org.freedesktop.appearance") << QString("color-scheme")
          << QVariant::fromValue(QDBusVariant(value));
        bus.send(s);
    }
};

// How the ink of a block stands against its own background in a screen image: the background is
// the block's most common colour, the ink every pixel clearly apart from it.
struct Ink {
    int pixels = 0;
    int inkGrey = 0;
    int backgroundGrey = 0;
};

Ink inkIn(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    Ink ink;
    ink.backgroundGrey = qGray(background);
    qint64 sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (qAbs(grey - ink.backgroundGrey) > 40) {
                ++ink.pixels;
                sum += grey;
            }
        }
    ink.inkGrey = ink.pixels ? int(sum / ink.pixels) : ink.backgroundGrey;
    return ink;
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void followsThePortal_data();
    void followsThePortal();
    void blocksRepaintInTheNewAppearance();
};

void TestAppearance::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs the session bus of scripts/test.sh");
}

void TestAppearance::followsThePortal_data()
{
    QTest::addColumn<bool>("readOne");
    // clang-format off
    QTest::newRow("ReadOne") << true;
    QTest::newRow("older portal: Read") << false;
    // clang-format on
}

void TestAppearance::followsThePortal()
{
    QFETCH(bool, readOne);
    FakeSettingsPortal portal;
    portal.hasReadOne = readOne;
    portal.scheme = 1;
    QVERIFY(portal.start());
    std::unique_ptr<Appearance> appearance = createAppearance();
    QTRY_VERIFY(appearance->isDark());
    QSignalSpy changed(appearance.get(), &Appearance::changed);
    portal.change(2);
    QTRY_VERIFY(!appearance->isDark());
    portal.change(1);
    QTRY_VERIFY(appearance->isDark());
    QCOMPARE(changed.size(), 2);
    // An override wins until it is lifted.
    appearance->setOverride(false);
    QVERIFY(!appearance->isDark());
    appearance->setOverride(std::nullopt);
    QVERIFY(appearance->isDark());
}

void TestAppearance::blocksRepaintInTheNewAppearance()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs the X server of scripts/test.sh");
    FakeSettingsPortal portal;
    portal.scheme = 2; // light
    QVERIFY(portal.start());
    std::unique_ptr<Appearance> appearance = createAppearance();
    Theme::setDesktop(appearance.get(), nullptr, nullptr);

    // Built in the light appearance, shown as a window.
    ClassicSurface window(16);
    window.setWindowFlag(Qt::FramelessWindowHint);
    QBoxLayout* column = window.contentLayout();
    column->setContentsMargins(12, 0, 12, 12);
    auto* header = new PageHeader("Accounts", "3 open");
    auto* row = new ToggleRow("Share sessions", "Copy sessions between accounts.");
    auto* typed = new GlassField;
    typed->setText("Work");
    auto* empty = new GlassField;
    empty->setPlaceholderText("Account name");
    auto* line = new QHBoxLayout;
    auto* cap = new KeyCap("Ctrl+1");
    auto* text = new TextButton("Cancel");
    auto* soft = new SoftButton("Sync", false, 30);
    auto* avatar = new Avatar("MW", false, 40);
    auto* circle = new GlassIconButton(Symbol::Add, "Add", {});
    for (QWidget* w :
         {static_cast<QWidget*>(cap), static_cast<QWidget*>(text), static_cast<QWidget*>(soft),
          static_cast<QWidget*>(avatar), static_cast<QWidget*>(circle)})
        line->addWidget(w);
    line->addStretch(1);
    column->addWidget(header);
    column->addWidget(row);
    column->addWidget(typed);
    column->addWidget(empty);
    column->addLayout(line);
    window.resize(420, window.heightForWidth(420));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QLabel* rowTitle = row->findChildren<QLabel*>().value(0);
    QVERIFY(rowTitle && rowTitle != row->detailLabel());
    const QList<QPair<const char*, QWidget*>> blocks = {
        {"header title", header->titleLabel()},
        {"header subtitle", header->subtitleLabel()},
        {"row title", rowTitle},
        {"row detail", row->detailLabel()},
        {"field text", typed},
        {"field placeholder", empty},
        {"key cap", cap},
        {"text button", text},
        {"soft button", soft},
        {"avatar", avatar},
        {"circle button", circle}};
    const auto inkOf = [&](QWidget* block) {
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        const QRect area(block->mapTo(&window, QPoint(0, 0)), block->size());
        return inkIn(shot, area.intersected(shot.rect()));
    };
    for (const auto& [name, block] : blocks) {
        const Ink ink = inkOf(block);
        QVERIFY2(ink.pixels > 10, name);
        QVERIFY2(ink.inkGrey < ink.backgroundGrey, name); // dark on light
    }

    // The desktop switches to dark: every block repaints with light ink on the dark surface.
    portal.change(1);
    QTRY_VERIFY(appearance->isDark());
    for (const auto& [name, block] : blocks) {
        const auto lightOnDark = [&, block = block] {
            const Ink ink = inkOf(block);
            return ink.pixels > 10 && ink.backgroundGrey < 80 &&
                   ink.inkGrey > ink.backgroundGrey + 40;
        };
        QTRY_VERIFY2(lightOnDark(), name);
    }
    Theme::setDesktop(nullptr, nullptr, nullptr);
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
