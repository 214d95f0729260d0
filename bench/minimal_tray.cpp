// The least a Qt Widgets tray program is: a tray icon with a menu of ten items, shown once as a
// user would open it, and a hidden widget. The tray benchmark measures the running application
// against it.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget hidden;
    // An icon drawn here, so no theme or file lookup separates the two programs.
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(3, 3, 16, 16);
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("Minimal"));
    QMenu menu;
    for (int i = 1; i <= 10; ++i)
        menu.addAction(QStringLiteral("Account %1").arg(i));
    tray.setContextMenu(&menu);
    tray.show();
    // Opened once and closed, as the application's panel is in the benchmark.
    QTimer::singleShot(0, &menu, [&menu] { menu.popup(QPoint(100, 100)); });
    QTimer::singleShot(500, &menu, &QMenu::hide);
    return QApplication::exec();
}
