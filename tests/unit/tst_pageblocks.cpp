// The step list and the segmented control: where their parts stand, and how choices are made.
#include "design/SegmentedControl.h"
#include "design/StepList.h"
#include "design/Style.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace tovali;

class TestPageBlocks : public QObject {
    Q_OBJECT
private slots:
    void stepGeometry();
    void stepsGrowWhenNarrow();
    void stepsKeepPathsWhole();
    void segmentChoice();
    void thumbSlides();
};

void TestPageBlocks::stepGeometry()
{
    const QString longText = "A step long enough to wrap onto a second line at this width, and "
                             "on a third one too when the list is narrow enough for it.";
    StepList list({"One.", longText, "Three."});
    list.resize(296, list.heightForWidth(296));
    for (int i = 0; i < 3; ++i) {
        const QRectF number = list.numberRect(i);
        QCOMPARE(number.size(), QSizeF(22, 22));
        QCOMPARE(number.left(), 0.0);
        // The text starts 12 points beside the number and 2 below its top.
        QCOMPARE(list.textRect(i).left(), 34.0);
        QCOMPARE(list.textRect(i).top(), number.top() + 2);
    }
    // A short step takes the number's height plus the space below; a long one its text's.
    QCOMPARE(list.numberRect(1).top(), std::max(22.0, 2 + list.textRect(0).height() + 14));
    QVERIFY(list.textRect(1).height() > list.textRect(0).height());
    QCOMPARE(list.numberRect(2).top(),
             2 + list.textRect(1).height() + 14 + list.numberRect(1).top());
    // The connector runs from under each number down to the next one; none after the last.
    for (int i = 0; i < 2; ++i) {
        const QRectF line = list.connectorRect(i);
        QCOMPARE(line.width(), 1.0);
        QCOMPARE(line.center().x(), list.numberRect(i).center().x());
        QCOMPARE(line.top(), list.numberRect(i).bottom());
        QCOMPARE(line.bottom(), list.numberRect(i + 1).top());
    }
    QVERIFY(list.connectorRect(2).isNull());
    // The last step has no space below it.
    QCOMPARE(list.heightForWidth(296),
             qCeil(list.numberRect(2).top() + std::max(22.0, 2 + list.textRect(2).height())));
}

void TestPageBlocks::stepsGrowWhenNarrow()
{
    StepList list({"Sign in with Google, Apple, Microsoft or your email.", "Two."});
    QVERIFY(list.hasHeightForWidth());
    QVERIFY(list.heightForWidth(150) > list.heightForWidth(400));
    list.setSteps({"Only one."});
    QCOMPARE(list.heightForWidth(400), 22);
}

void TestPageBlocks::stepsKeepPathsWhole()
{
    // A path, a key combination and a hyphenated word move to the next line whole, at every
    // width; the lines drawn are as many as the step's height holds.
    const QStringList paths = {"~/.codex-Work-2.", "~/.config/Claude-Work."};
    StepList list({"Its Codex sign-in is kept apart too, in " + paths[0],
                   "Its chats stay on this computer, in " + paths[1],
                   "Press Ctrl+Alt+Space to switch between accounts."});
    const qreal line = QFontMetricsF(st::font(st::stepList.textSize)).height();
    for (int width = 150; width <= 420; width += 3) {
        list.resize(width, list.heightForWidth(width));
        for (int i = 0; i < 2; ++i) {
            const QStringList lines = list.textLines(i);
            QCOMPARE(lines.join(' '), list.steps()[i]);
            int holding = 0;
            for (const QString& l : lines)
                holding += l.contains(paths[i]) ? 1 : 0;
            QVERIFY2(holding == 1, qPrintable(lines.join(" | ")));
            QCOMPARE(qRound(list.textRect(i).height() / line), lines.size());
        }
        QVERIFY(list.textLines(2).join('|').contains("Ctrl+Alt+Space"));
    }
}

void TestPageBlocks::segmentChoice()
{
    SegmentedControl control({"Claude", "ChatGPT"});
    control.resize(220, control.sizeHint().height());
    QSignalSpy chosen(&control, &SegmentedControl::activated);
    QCOMPARE(control.currentIndex(), 0);
    // Set by its owner: no announcement.
    control.setCurrentIndex(1, false);
    QCOMPARE(chosen.count(), 0);
    control.setCurrentIndex(0, false);
    // clang-format off
    const QList<QPair<std::function<void()>, int>> steps = {
        {[&] { QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint()); }, 1},
        {[&] { QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint()); }, 1},
        {[&] { QTest::keyClick(&control, Qt::Key_Left); }, 0},
        {[&] { QTest::keyClick(&control, Qt::Key_Left); }, 0},
        {[&] { QTest::keyClick(&control, Qt::Key_Right); }, 1},
    };
    // clang-format on
    QList<int> announced;
    for (const auto& [act, index] : steps) {
        act();
        QCOMPARE(control.currentIndex(), index);
    }
    for (const auto& args : chosen)
        announced.append(args.at(0).toInt());
    // Choosing what is chosen already, or going past an end, says nothing.
    QCOMPARE(announced, (QList<int>{1, 0, 1}));
    QCOMPARE(control.segmentRect(0).width(), control.segmentRect(1).width());
    QVERIFY(control.segmentRect(0).right() <= control.segmentRect(1).left());
}

void TestPageBlocks::thumbSlides()
{
    SegmentedControl control({"Claude", "ChatGPT"});
    control.resize(220, control.sizeHint().height());
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QCOMPARE(control.thumbRect(), control.segmentRect(0));
    control.setCurrentIndex(1);
    QTRY_VERIFY(control.thumbRect().left() > control.segmentRect(0).left() &&
                control.thumbRect().left() < control.segmentRect(1).left());
    QTRY_COMPARE(control.thumbRect(), control.segmentRect(1));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPageBlocks test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pageblocks.moc"
