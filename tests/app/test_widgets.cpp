// The status-bar progress indicator and the OpenGL picture.
#include <GL/gl.h>
#include <QImage>
#include <QOpenGLContext>
#include <QStatusBar>
#include <QtTest>
#include <QThread>

#include "app/view/picturewidget.h"
#include "app/progressreporter.h"
#include "core/base/recording.h"

using vox::app::ProgressIndicator;
using vox::app::QtProgressReporter;

// Runs the progress reporter against a real status bar on screen and checks the bar it puts there:
// its geometry, position, caption and how often it paints. The order under test is Begin, which
// creates the bar, Step, which advances it, and End, which removes it, along with calls made out
// of that order. The caption arithmetic is checked apart, through static functions that need no
// window. The last test draws with OpenGL through a hook in the picture and reads the pixels back.
// The tests share no state, as each builds the widgets it needs.
class WidgetTests : public QObject {
    Q_OBJECT
private slots:
    void indicatorCoversMiddleHalfOfStatusBar();
    void stepsAdvanceAndDrawCaptionWithPercentage();
    void quickStepsPaintAtMostOncePerInterval();
    void beginReplacesShownIndicator();
    void stepAndEndWithoutIndicatorDoNothing();
    void missingStatusBarReportsFailure();
    void percentText_data();
    void percentText();
    void doubleByteLength();
    void pictureHasDepthBufferAndDrawsImmediateMode();
};

namespace {

struct StatusBarFixture {
    QStatusBar bar;
    StatusBarFixture()
    {
        // The expected numbers rest on this width: the middle half of 800 runs from 200 to 600 and
        // is 400 wide.
        bar.resize(800, 22);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
    }
    // Searches the bar's current children, so an indicator that was merely hidden would still be
    // found.
    QList<ProgressIndicator*> indicators() const { return bar.findChildren<ProgressIndicator*>(); }
};

template <class Test>
int countPixels(const QImage& image, Test test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(QColor(image.pixel(x, y)));
    return n;
}

// Text pixels: red, or red blended with the navy behind it by antialiasing.
bool textRed(const QColor& c) { return c.red() > 150 && c.green() == 0 && c.blue() < 64; }
// An exact match, so edge pixels blended with the red text are not counted.
bool navy(const QColor& c) { return c == QColor(0, 0, 128); }

} // namespace

void WidgetTests::indicatorCoversMiddleHalfOfStatusBar()
{
    StatusBarFixture f;
    QtProgressReporter progress(&f.bar);
    progress.Begin("x", 0, 10, 1);
    ProgressIndicator* bar = progress.indicator();
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), &f.bar);
    // The name is a number written as text, the form in which control() in window_test.h looks
    // widgets up.
    QCOMPARE(bar->objectName(), QString("4098"));
    QCOMPARE(bar->geometry().left(), 200);
    // Left plus width, because QRect::right() is one less for historical reasons and would give
    // 599.
    QCOMPARE(bar->geometry().left() + bar->geometry().width(), 600);
    QCOMPARE(bar->geometry().top(), 0);
    QCOMPARE(bar->height(), f.bar.height());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 10);
    QCOMPARE(bar->value(), 0);
}

void WidgetTests::stepsAdvanceAndDrawCaptionWithPercentage()
{
    StatusBarFixture f;
    QtProgressReporter progress(&f.bar);
    progress.Begin("正在计算...", 0, 1000, 100);
    // The caption stands from the start, painted with the new bar.
    QCOMPARE(progress.shownText(), QString("正在计算...(0% complete)"));
    QVERIFY(countPixels(progress.indicator()->grab().toImage(), textRed) > 20);
    // Step() returns the new position, here one increment of 100 above the low end.
    QCOMPARE(progress.Step(), 100);
    QCOMPARE(progress.Step(), 200);
    QCOMPARE(progress.Step(), 300);
    ProgressIndicator* bar = progress.indicator();
    QCOMPARE(bar->value(), 300);
    QCOMPARE(progress.shownText(), QString("正在计算...(30% complete)"));
    // 11 bytes of caption and 14 of percentage, 8 pixels each, centred in 400.
    QCOMPARE(bar->overlayX(), (400 - 8 * 25) / 2);
    // Steps in quick succession leave the bar marked for painting; the first
    // step after the interval paints it at once, without an event loop.
    QThread::msleep(300);
    QCOMPARE(progress.Step(), 400);
    QCOMPARE(progress.shownText(), QString("正在计算...(40% complete)"));
    // Asked before grab(), which renders the bar itself and so could not show whether Step() had
    // painted it.
    QVERIFY(!bar->stale());
    const QImage shot = bar->grab().toImage();
    QVERIFY(countPixels(shot, textRed) > 20);
    QVERIFY(countPixels(shot, navy) > 20);
    // Nothing of the text left of its start.
    const QImage left = shot.copy(0, 0, bar->overlayX(), shot.height());
    QCOMPARE(countPixels(left, textRed), 0);
    QCOMPARE(countPixels(left, navy), 0);

    progress.End();
    QVERIFY(f.indicators().isEmpty());
    QVERIFY(!progress.indicator());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the bar, so counting does not change how it paints.
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

void WidgetTests::quickStepsPaintAtMostOncePerInterval()
{
    // Every paint of the bar flushes the whole main window; a thousand quick
    // steps through every percentage must not paint a hundred times.
    StatusBarFixture f;
    QtProgressReporter progress(&f.bar);
    progress.Begin("读入数据...", 0, 1000, 1);
    // Installed after Begin(), so paints made while the bar was being set up are not counted.
    PaintCounter counter;
    progress.indicator()->installEventFilter(&counter);
    for (int i = 0; i < 1200; ++i) // on past the end, as some jobs do
        progress.Step();
    QVERIFY2(counter.paints <= 1, qPrintable(QString::number(counter.paints)));
    // The last 200 of the 1200 steps go past the maximum, and the bar's value stays at 1000.
    QCOMPARE(progress.indicator()->value(), 1000);
    progress.End();
}

void WidgetTests::beginReplacesShownIndicator()
{
    StatusBarFixture f;
    QtProgressReporter progress(&f.bar);
    progress.Begin("a", 0, 100, 10);
    progress.Step();
    // Begin() without an End() before it: the new range replaces the old position of 10 with 50,
    // and one step to 51 is 1 of 10, hence 10%.
    progress.Begin("b", 50, 60, 1);
    QCOMPARE(f.indicators().size(), 1);
    QCOMPARE(progress.position(), 50);
    QCOMPARE(progress.Step(), 51);
    QCOMPARE(progress.shownText(), QString("b(10% complete)"));
}

// Without a bar, Step() returns the position unchanged: 0 before the first Begin(), and 5 after
// End(), since the position outlives the bar.
void WidgetTests::stepAndEndWithoutIndicatorDoNothing()
{
    StatusBarFixture f;
    QtProgressReporter progress(&f.bar);
    progress.End();
    QCOMPARE(progress.Step(), 0);
    progress.Begin("a", 0, 10, 5);
    QCOMPARE(progress.Step(), 5);
    progress.End();
    QCOMPARE(progress.Step(), 5);
    progress.End();
    QVERIFY(f.indicators().isEmpty());
}

void WidgetTests::missingStatusBarReportsFailure()
{
    // Collects the messages raised while it exists, so it has to be there before Begin() reports
    // the failure.
    vox::RecordingUi ui;
    QtProgressReporter progress(nullptr);
    progress.Begin("a", 0, 10, 1);
    QCOMPARE(ui.texts(), std::vector<std::string>{"程序初始化控件失败！请重新安装程序！"});
    QVERIFY(!progress.indicator());
    QCOMPARE(progress.Step(), progress.position());
    progress.End();
}

void WidgetTests::percentText_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << 0 << 1000 << "(0% complete)";
    QTest::newRow("rounded") << 333 << 0 << 1000 << "(33% complete)";
    // 5 of 8 is 62.5%, which goes to the even 62 and not up to 63.
    QTest::newRow("half to even") << 5 << 0 << 8 << "(62% complete)";
    // The percentage is taken within the range: (150 - 100) / (200 - 100) is 50%.
    QTest::newRow("offset range") << 150 << 100 << 200 << "(50% complete)";
    QTest::newRow("end") << 1000 << 0 << 1000 << "(100% complete)";
    // The text is not capped at 100%, unlike the bar's own value.
    QTest::newRow("past the end") << 1100 << 0 << 1000 << "(110% complete)";
}

void WidgetTests::percentText()
{
    QFETCH(int, pos);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(QString, text);
    QCOMPARE(QtProgressReporter::percentText(pos, low, high), text);
}

void WidgetTests::doubleByteLength()
{
    QCOMPARE(QtProgressReporter::doubleByteLength("(30% complete)"), 14);
    // Four Chinese characters at two bytes each and three dots make 11; with the 14 of a
    // percentage that is the 25 used for centring the text.
    QCOMPARE(QtProgressReporter::doubleByteLength("正在计算..."), 11);
    QCOMPARE(QtProgressReporter::doubleByteLength(""), 0);
}

void WidgetTests::pictureHasDepthBufferAndDrawsImmediateMode()
{
    vox::app::PictureWidget picture;
    picture.resize(64, 48);
    int hookWidth = 0, hookHeight = 0, depthBits = 0;
    // Captured by reference, so setting it later changes what the next grab draws without a new
    // hook.
    bool drawQuads = false;
    picture.setDrawHook([&](int w, int h) {
        hookWidth = w;
        hookHeight = h;
        // Asked inside the hook because the query needs a current OpenGL context.
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        if (!drawQuads)
            return;
        // With both matrices at identity, the vertices are clip coordinates from -1 to 1, and a
        // smaller z is nearer.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // A small near green quad, then a large far red one: the depth test keeps the green.
        glColor3f(0, 1, 0);
        glBegin(GL_QUADS);
        glVertex3f(-0.5f, -0.5f, -0.5f);
        glVertex3f(0.5f, -0.5f, -0.5f);
        glVertex3f(0.5f, 0.5f, -0.5f);
        glVertex3f(-0.5f, 0.5f, -0.5f);
        glEnd();
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-0.75f, -0.75f, 0.5f);
        glVertex3f(0.75f, -0.75f, 0.5f);
        glVertex3f(0.75f, 0.75f, 0.5f);
        glVertex3f(-0.75f, 0.75f, 0.5f);
        glEnd();
        glDisable(GL_DEPTH_TEST);
    });
    picture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    QVERIFY(picture.context());
    const QSurfaceFormat format = picture.context()->format();
    QVERIFY(format.depthBufferSize() >= 24);
    // A core profile has neither glBegin nor the matrix stack that the hook uses.
    QVERIFY(format.profile() != QSurfaceFormat::CoreProfile);

    QImage cleared = picture.grabFramebuffer();
    // The mask drops the alpha byte, leaving only the colour to compare.
    QCOMPARE(cleared.pixel(32, 24) & 0xffffff, 0u);
    QVERIFY(depthBits >= 24);
    // Compared with the grabbed image and not with 64 by 48, as the framebuffer is larger on a
    // scaled display.
    QCOMPARE(hookWidth, cleared.width());
    QCOMPARE(hookHeight, cleared.height());

    drawQuads = true;
    const QImage image = picture.grabFramebuffer();
    const int w = image.width(), h = image.height();
    QCOMPARE(image.pixel(w / 2, h / 2) & 0xffffff, 0x00ff00u); // near quad wins
    // At a width of 64 the far quad starts at x = 8 and the near one at 16, so x = 10 lies in the
    // strip where only red shows.
    QCOMPARE(image.pixel(w / 8 + 2, h / 2) & 0xffffff, 0xff0000u); // far quad around it
    QCOMPARE(image.pixel(1, 1) & 0xffffff, 0u);                    // background
}

// Supplies a main() with the QApplication that widgets need; the moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(WidgetTests)
#include "test_widgets.moc"
