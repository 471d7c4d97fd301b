// The window kit's background and layout keeper on real windows: a window reopens where and how
// it was left (bounds, maximized, centred), with its splitter and tool-bar positions; damaged
// values and a place beyond today's screens are brought back; the colour or the picture (tiled,
// centred, stretched) is painted on the MDI area, and a picture file that is gone leaves the
// colour.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

#include "framework/ui/Background.h"
#include "framework/ui/BackgroundDlg.h"
#include "framework/ui/ColorBox.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "platform/core/Exceptions.h"
#include "platform/settings/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// Takes real windows through repeated lifetimes: one is built, shown, changed and closed in an
// inner scope, its stored text is read back through TRegistry, and a second window with the same
// object name then shows what it took from that text. SplitWindow and Frame build the two kinds of
// window and point their TrBackground at this one key, so stored values are told apart by the
// object name and a suffix. Other tests write a value first and then look at the window that reads
// it. init() and cleanup() give each run its own settings home, so nothing stored by one test
// reaches the next.
const QString kKey = QStringLiteral("\\Software\\Test\\Background");

// Opens the key read-only, so looking never creates it. A key that cannot be opened gives an empty
// string, which then shows up as a failed comparison in the calling test.
QString readValue(const QString& name) {
    TRegistry registry;
    return registry.OpenKeyReadOnly(kKey) ? registry.ReadString(name) : QString();
}

// Puts a value in place before a window reads it. QVERIFY returns from this helper alone: if the
// key cannot be opened the test is marked as failed, but the caller still runs on.
void writeValue(const QString& name, const QString& value) {
    TRegistry registry;
    QVERIFY(registry.OpenKey(kKey, true));
    registry.WriteString(name, value);
}

// A top-level window with a splitter: a named control at the left, the rest at the right.
struct SplitWindow {
    // The one owning member. The splitter and the left pane are raw pointers to its descendants
    // and go with it through Qt parentage, so none of these pointers may be used after the window
    // is gone.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QSplitter* splitter;
    QWidget* left;
    TrBackground* background;

    // The object names matter, since they become part of what is stored: "FormSplit" names the
    // window's value and "TreeView1" appears inside the splitter value. The bounds set here, 40,
    // 50, 400 × 300, are the design that the tests expect whenever stored numbers are absent or
    // unusable. Tests that plant their own value pass false, so that the window does not save over
    // it.
    explicit SplitWindow(bool autoSave = true) {
        window->setObjectName("FormSplit");
        window->resize(400, 300);
        window->move(40, 50);
        auto* layout = new QVBoxLayout(window.get());
        splitter = new QSplitter(Qt::Horizontal, window.get());
        left = new QWidget(splitter);
        left->setObjectName("TreeView1");
        auto* right = new QWidget(splitter);
        right->setObjectName("GridArea");
        splitter->addWidget(left);
        splitter->addWidget(right);
        // With factors 0 and 1, extra width goes to the right pane. The left one therefore keeps
        // the width it was given when the window is laid out at another size, which lets a test
        // compare it to the pixel.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({100, 300});
        layout->addWidget(splitter);
        background = new TrBackground(window.get());
        background->AutoSave = autoSave;
        background->SetRegKey(kKey);
    }

    // Waits for the window system to expose the window, because geometry read or changed before
    // that may not be settled yet.
    void show() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

// A frame with an MDI area and two tool bars in its top area.
struct Frame {
    // Declared first because members are initialised in this order and bar() uses the window as
    // parent. The MDI area starts without a parent and is owned by the window from
    // setCentralWidget() on.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    QMdiArea* area = new QMdiArea;
    QToolBar* first;
    QToolBar* second;
    TrBackground* background;

    // Both bars go into the top area one after the other with no break between them, so the
    // designed layout is a single row with ToolBarDB first. twoToolBarsOnOneArea() depends on
    // that: any other arrangement in a new Frame must come from the stored values.
    Frame() {
        window->setObjectName("FormFrame");
        window->setGeometry(0, 0, 600, 400);
        window->setCentralWidget(area);
        first = bar("ToolBarDB");
        second = bar("ToolBarPrint");
        background = new TrBackground(window.get());
        background->AutoSave = true;
        background->SetRegKey(kKey);
    }

    // The object name is what identifies a bar in the stored value. The action gives the bar a
    // button, and with it a real size in the layout.
    QToolBar* bar(const char* name) {
        auto* toolBar = new QToolBar(QString::fromLatin1(name), window.get());
        toolBar->setObjectName(QString::fromLatin1(name));
        toolBar->addAction(QStringLiteral("Кнопка"));
        window->addToolBar(Qt::TopToolBarArea, toolBar);
        return toolBar;
    }

    void show() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Grabs the viewport, since that is the widget on which a QMdiArea paints its background.
    // Coordinates count from its top left corner, below the tool bars. The grab renders the widget
    // anew, so windows lying over it on the screen do not matter.
    QColor pixel(int x, int y) { return area->viewport()->grab().toImage().pixelColor(x, y); }
};

// A picture of 2 × 2 pixels: red, green / blue, white.
QString writePicture(const QTemporaryDir& dir, const QString& name) {
    // A format without an alpha channel, so that the four colours can be compared exactly after
    // painting.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::green);
    image.setPixelColor(0, 1, Qt::blue);
    image.setPixelColor(1, 1, Qt::white);
    const QString path = dir.filePath(name);
    // The format follows from the suffix of the name; the callers use .png, which is lossless and
    // keeps the pixels exact. A failed save gives an empty path.
    return image.save(path) ? path : QString();
}

}  // namespace

// Qt Test runs the private slots as tests. init() and cleanup() surround each of them, and each
// data row separately, so rows do not share settings either.
class TestBackground : public QObject {
    Q_OBJECT
private slots:
    void init() { home_ = std::make_unique<ScopedSettingsHome>(); }
    // The responder goes first because it may hold references to locals of the test that has just
    // ended. The settings home goes last: by now the test's windows are destroyed, and whatever
    // they saved on the way out has been written there.
    void cleanup() {
        DialogSeam::SetModalResponder({});
        home_.reset();
    }

    void ownerMustBeAWindow() {
        QWidget window;
        // Having a parent makes this a child widget, not a window, which is what the constructor
        // must refuse. QFAIL is reached if nothing is thrown; it returns from the test and does
        // not throw, so the handler below cannot swallow it.
        auto* control = new QWidget(&window);
        try {
            TrBackground background(control);
            QFAIL("a control was taken as the owner");
        } catch (const Exception& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Владельцем может быть только TForm или его потомок."));
        }
    }

    // The settings home is new, so there is nothing to read: the bounds stay as the constructor
    // set them, the colour falls back to the palette's button colour and no picture is named.
    void windowWithoutValueKeepsItsDesign() {
        SplitWindow form;
        form.show();
        QCOMPARE(form.window->pos(), QPoint(40, 50));
        QCOMPARE(form.window->size(), QSize(400, 300));
        QCOMPARE(form.background->Color(), form.window->palette().color(QPalette::Button));
        QVERIFY(form.background->FileName().isEmpty());
    }

    void placeAndSplitterComeBack() {
        {
            SplitWindow form;
            form.show();
            form.window->move(70, 80);
            form.window->resize(500, 320);
            form.splitter->setSizes({150, 350});
            // The splitter has to be laid out at the new size first. Closing earlier could store a
            // width that is not yet 150.
            QTRY_COMPARE(form.left->width(), 150);
            form.window->close();
        }
        // Eight fields in a fixed order: picture file, colour, view mode, left, top, width,
        // height, placement. mid(3) therefore skips the background and leaves the geometry, with
        // the placement 0 at its end.
        const QStringList fields = readValue("FormSplit").split(u';');
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields.mid(3), (QStringList{"70", "80", "500", "320", "0"}));
        const QStringList splitters = readValue("FormSplit_Splitters").split(u';');
        // The number of splitters comes first, then the name of the first pane, with its width two
        // fields further on. value() gives an empty string for an index past the end, so a value
        // that is too short fails the comparison instead of stopping the program.
        QCOMPARE(splitters.value(0), QStringLiteral("1"));
        QCOMPARE(splitters.value(1), QStringLiteral("TreeView1"));
        QCOMPARE(splitters.value(3), QStringLiteral("150"));

        // This window starts with the designed 400 × 300 and a left pane of 100, so 500 × 320 and
        // 150 can come from nowhere but the stored values.
        SplitWindow again;
        again.show();
        QCOMPARE(again.window->pos(), QPoint(70, 80));
        QCOMPARE(again.window->size(), QSize(500, 320));
        QCOMPARE(again.left->width(), 150);
    }

    void maximizedAndCentredComeBack() {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        {
            SplitWindow form;
            form.show();
            form.window->resize(420, 260);
            // The normal bounds are set before maximizing, because these, not the size of the full
            // screen, are what the window must store and later return to.
            form.window->move(30, 40);
            form.window->showMaximized();
            QTRY_VERIFY(form.window->isMaximized());
            form.window->close();
        }
        // section() with one index gives everything from the eighth field on, which here is the
        // placement alone: 1 for maximized.
        QCOMPARE(readValue("FormSplit").section(u';', 7), QStringLiteral("1"));
        {
            SplitWindow form;
            form.show();
            QTRY_VERIFY(form.window->isMaximized());
            // Its normal bounds are the saved ones.
            QCOMPARE(form.background->Bounds(), QRect(30, 40, 420, 260));
            form.window->showNormal();
            QTRY_VERIFY(!form.window->isMaximized());
            // The middle of the available area. On one of 800 × 600, a window of 420 × 260 goes to
            // (190, 170).
            const QPoint centred((screen.width() - 420) / 2, (screen.height() - 260) / 2);
            form.window->setGeometry(QRect(QPoint(0, 0), QSize(420, 260)));
            form.window->move(centred);
            QTRY_COMPARE(form.window->pos(), centred);
            form.window->close();
        }
        // No call asked for a centred placement. Standing exactly at the centre when closed is
        // enough for 2 to be stored in place of the 1 that was read.
        QCOMPARE(readValue("FormSplit").section(u';', 7), QStringLiteral("2"));
        // A centred window is centred again whatever its saved place.
        const QStringList fields = readValue("FormSplit").split(u';');
        // Keeps the three background fields and replaces the geometry with a corner position and
        // placement 2. On an 800 × 600 area, 300 × 200 must then appear at (250, 200), so the
        // stored 0, 0 is visibly overruled.
        writeValue("FormSplit",
                   (fields.mid(0, 3) + QStringList{"0", "0", "300", "200", "2"}).join(u';'));
        SplitWindow again;
        again.show();
        QCOMPARE(again.window->size(), QSize(300, 200));
        QCOMPARE(again.window->pos(),
                 QPoint((screen.width() - 300) / 2, (screen.height() - 200) / 2));
    }

    void damagedValuesAreCorrected_data() {
        QTest::addColumn<QString>("value");
        // Minus one marks what depends on the screen the test runs on: for left or top it means
        // against the far edge, for width or height the full extent. damagedValuesAreCorrected()
        // works out the real numbers.
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<int>("placement");
        QTest::addColumn<int>("mode");
        // The designed window: 40, 50, 400 × 300.
        QTest::newRow("negative place, zero size")
            << ";255;1;-5;-1;0;-20;0" << QRect(40, 50, 400, 300) << 0 << 1;
        // Each field is judged by itself. The colour "x" gives the palette's button colour, the
        // mode 9 gives 0, and the four letters give the designed bounds.
        QTest::newRow("unreadable numbers")
            << ";x;9;a;b;c;d;e" << QRect(40, 50, 400, 300) << 0 << 0;
        // Only the placement 7 is out of range and becomes 0; the readable bounds and the mode 3
        // beside it are kept.
        QTest::newRow("placement out of range")
            << ";255;3;10;20;200;100;7" << QRect(10, 20, 200, 100) << 0 << 3;
        // The text stops after the left edge, so 15 is used and the top, width and height come
        // from the design.
        QTest::newRow("missing fields") << ";255;2;15" << QRect(15, 50, 400, 300) << 0 << 2;
        // A laptop without its second screen: the place comes back onto the screen.
        QTest::newRow("beyond the screens")
            << ";255;0;5000;4000;300;200;0" << QRect(-1, -1, 300, 200) << 0 << 0;
        QTest::newRow("larger than the screen")
            << ";255;0;0;0;9000;9000;0" << QRect(0, 0, -1, -1) << 0 << 0;
    }

    void damagedValuesAreCorrected() {
        QFETCH(QString, value);
        QFETCH(QRect, bounds);
        QFETCH(int, placement);
        QFETCH(int, mode);
        writeValue("FormSplit", value);
        // Saving is off, so the planted value is read and not written back when the form goes.
        SplitWindow form(false);
        form.show();
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // Replaces the minus ones. On an 800 × 600 area the row with 300 × 200 at (-1, -1) expects
        // (500, 400), fully inside at the lower right; the row with size (-1, -1) expects 800 ×
        // 600 at (0, 0).
        const QRect expected(bounds.left() < 0 ? screen.width() - bounds.width() : bounds.left(),
                             bounds.top() < 0 ? screen.height() - bounds.height() : bounds.top(),
                             bounds.width() < 0 ? screen.width() : bounds.width(),
                             bounds.height() < 0 ? screen.height() : bounds.height());
        QCOMPARE(QRect(form.window->pos(), form.window->size()), expected);
        QCOMPARE(form.background->Placement(), placement);
        QCOMPARE(int(form.background->ViewMode()), mode);
        // The row beginning with ";x" has no readable colour. The others hold 255, which means red
        // because red is the low byte of the stored number.
        const QColor expectedColor = value.startsWith(";x")
                                         ? form.window->palette().color(QPalette::Button)
                                         : QColor(Qt::red);
        QCOMPARE(form.background->Color(), expectedColor);
    }

    void valueWithoutFieldsTakesTheWindow() {
        // Text without a single separator still counts as a stored value: ReadState() succeeds and
        // fills the structure from the window itself, even though the window has not been shown.
        writeValue("FormSplit", "anything");
        SplitWindow form(false);
        TrBackgroundStruct state;
        QVERIFY(form.background->ReadState(&state));
        QCOMPARE(QRect(state.Left, state.Top, state.Width, state.Height), QRect(40, 50, 400, 300));
        QCOMPARE(state.Color, form.window->palette().color(QPalette::Button));
    }

    void positionSavingOff() {
        {
            SplitWindow form;
            // Assigning the size option alone leaves the position out. Its two fields are stored
            // empty but keep their separators, so width and height stay at fields 5 and 6. The
            // next window then takes 350 × 250 from the value and 40, 50 from its design.
            form.background->PosSizeEnabled = TrBackground::rpsSizeEnabled;
            form.show();
            form.window->move(90, 95);
            form.window->resize(350, 250);
            form.window->close();
        }
        const QStringList fields = readValue("FormSplit").split(u';');
        QCOMPARE(fields.mid(3, 2), (QStringList{"", ""}));
        QCOMPARE(fields.mid(5, 2), (QStringList{"350", "250"}));
        SplitWindow again;
        again.background->PosSizeEnabled = TrBackground::rpsSizeEnabled;
        again.show();
        QCOMPARE(again.window->pos(), QPoint(40, 50));
        QCOMPARE(again.window->size(), QSize(350, 250));
    }

    // A window destroyed while shown, without closing, keeps its place too.
    void destroyedWhileShown() {
        {
            SplitWindow form;
            form.show();
            form.window->move(61, 62);
            form.window->resize(310, 210);
        }
        QCOMPARE(readValue("FormSplit").section(u';', 3), QStringLiteral("61;62;310;210;0"));
    }

    // A settings file that cannot be written is reported when the window goes, and the window
    // still goes.
    void unwritableSettingsAreReported() {
        // An ordinary file now holds this name in the settings home, so a directory of the same
        // name cannot be created there.
        QFile blocker(home_->path() + "/vesk");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QStringList reports;
        ErrorReporting::SetHandler([&](const std::exception& e) { reports << e.what(); });
        {
            SplitWindow form;
            form.show();
            form.window->close();
            QVERIFY(!form.window->isVisible());
        }
        // Reset after the inner scope, so that errors raised while the form is destroyed are
        // collected too, and before the list captured by the handler goes out of scope.
        ErrorReporting::SetHandler({});
        QVERIFY(!reports.isEmpty());
        QVERIFY2(reports.first().startsWith("Не удается"), qPrintable(reports.first()));
    }

    // The hook sees a window's events before it (and may take them) and after it.
    void hookBeforeAndAfter() {
        QLineEdit edit;
        edit.setObjectName("Edit");
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        TrWindowHook hook;
        QStringList seen;
        hook.BeforeMessage = [&](QObject*, QEvent* event, bool& handled) {
            if (event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Marks "x" as handled, which keeps it from the edit, and lets other keys through.
                // The text noted on the next line is what the edit held before the key arrived.
                handled = key->text() == "x";
                seen << "before " + key->text() + " " + edit.text();
            }
        };
        hook.AfterMessage = [&](QObject*, QEvent* event, bool&) {
            if (event->type() == QEvent::KeyPress) {
                seen << "after " + static_cast<QKeyEvent*>(event)->text() + " " + edit.text();
            }
        };
        hook.SetWinControl(&edit);
        QTest::keyClicks(&edit, "xy");
        QCOMPARE(edit.text(), QStringLiteral("y"));
        // For "x" the edit is still empty, hence the trailing blank, and there is no "after"
        // because the key was taken. For "y" the first note again sees an empty edit and the
        // second sees "y".
        QCOMPARE(seen, (QStringList{"before x ", "before y ", "after y y"}));
        // An inactive hook stays attached but is not consulted: the "x" it refused before now
        // reaches the edit, and the notes stay at three.
        hook.Active = false;
        QTest::keyClicks(&edit, "x");
        QCOMPARE(edit.text(), QStringLiteral("yx"));
        QCOMPARE(seen.size(), 3);
    }

    // A dialog is never brought back maximized.
    void dialogIsNeverMaximized() {
        writeValue("FormDialog", ";255;0;10;10;200;100;1");
        QDialog dialog;
        dialog.setObjectName("FormDialog");
        // Declared after the dialog, so it is destroyed before the window it serves.
        TrBackground background(&dialog);
        background.SetRegKey(kKey);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(background.Placement(), 0);
        QVERIFY(!dialog.isMaximized());
        QCOMPARE(dialog.size(), QSize(200, 100));
    }

    void changingTheKeySavesUnderTheOldOne() {
        SplitWindow form;
        form.show();
        form.window->resize(333, 222);
        // The new size has not been saved at this point. Switching the key writes it under the old
        // one first, which readValue() finds in kKey, and the blanks around the new key are
        // trimmed.
        form.background->SetRegKey("  \\Software\\Test\\Other  ");
        QCOMPARE(form.background->RegKey(), QStringLiteral("\\Software\\Test\\Other"));
        QCOMPARE(readValue("FormSplit").section(u';', 5, 6), QStringLiteral("333;222"));
    }

    void twoToolBarsOnOneArea() {
        {
            Frame frame;
            frame.show();
            // The print bar first, the data bar in a row of its own below it.
            frame.window->removeToolBar(frame.first);
            // The break follows ToolBarPrint, so the bar added next opens a second row. Removing a
            // bar from a main window also hides it, which is why it is shown again afterwards.
            frame.window->addToolBarBreak(Qt::TopToolBarArea);
            frame.window->addToolBar(Qt::TopToolBarArea, frame.first);
            frame.first->show();
            QTRY_VERIFY(frame.first->y() > frame.second->y());
            frame.window->close();
        }
        // One value lists the areas that hold bars, and each area then has a value of its own,
        // named after the window and the area.
        QCOMPARE(readValue("FormFrame_ToolBars"), QStringLiteral("TopToolBarArea"));
        const QStringList bars = readValue("FormFrameTopToolBarArea").split(u';');
        // One count and two records of five fields make 11. The names stand at 1 and 6, and the
        // fields at 3 and 8 are the same item of each record, larger for the bar that lies lower.
        QCOMPARE(bars.size(), 11);
        QCOMPARE(bars.value(0), QStringLiteral("2"));
        QCOMPARE((QStringList{bars[1], bars[6]}).join(u','),
                 QStringLiteral("ToolBarDB,ToolBarPrint"));
        QVERIFY(bars[3].toInt() > bars[8].toInt());

        Frame again;
        again.show();
        QTRY_VERIFY(again.first->y() > again.second->y());
        QVERIFY(again.first->isVisible());
        QVERIFY(again.second->isVisible());
        // The bar's vertical place alone could result from a lack of width; this confirms that the
        // row break itself was restored.
        QVERIFY(again.window->toolBarBreak(again.first));
    }

    void picturePainting_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("beyond");
        // The area's pixels at (0, 0) and (2, 3): a tile repeats the picture, a centred one
        // leaves the colour around it, a stretched one fills the area with its four quarters.
        QTest::newRow("tile") << 1 << QColor(Qt::red) << QColor(Qt::blue);
        // The picture covers 2 × 2 pixels in the middle, so both points near the corner keep the
        // colour.
        QTest::newRow("centre") << 2 << QColor(Qt::yellow) << QColor(Qt::yellow);
        // Stretched over the whole area, each picture pixel covers a quarter of it, and (2, 3)
        // still lies in the red one.
        QTest::newRow("stretch") << 3 << QColor(Qt::red) << QColor(Qt::red);
        QTest::newRow("none") << 0 << QColor(Qt::yellow) << QColor(Qt::yellow);
    }

    void picturePainting() {
        QFETCH(int, mode);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, beyond);
        QTemporaryDir dir;
        const QString picture = writePicture(dir, "back.png");
        QVERIFY(!picture.isEmpty());
        Frame frame;
        frame.background->SetColor(Qt::yellow);
        frame.background->SetFileName(picture);
        frame.background->SetViewMode(TrViewMode(mode));
        frame.show();
        QCOMPARE(frame.pixel(0, 0), topLeft);
        QCOMPARE(frame.pixel(2, 3), beyond);
        const QSize size = frame.area->viewport()->size();
        if (mode == 3) {
            QCOMPARE(frame.pixel(size.width() - 1, size.height() - 1), QColor(Qt::white));
        }
        // After a resize the whole area is the background again, nothing is dragged along.
        frame.window->resize(500, 300);
        QTRY_COMPARE(frame.area->viewport()->width(), frame.area->width());
        const QSize smaller = frame.area->viewport()->size();
        const QColor corner = frame.pixel(smaller.width() - 1, smaller.height() - 1);
        // Indexed by column first, then row, so tiles[0][1] is the blue pixel at the lower left.
        // In a viewport of 500 × 270 the last pixel is (499, 269); both remainders are 1 and the
        // tile shows white there.
        const QColor tiles[2][2] = {{Qt::red, Qt::blue}, {Qt::green, Qt::white}};
        const QColor tile = tiles[(smaller.width() - 1) % 2][(smaller.height() - 1) % 2];
        QCOMPARE(corner, mode == 3 ? QColor(Qt::white) : mode == 1 ? tile : QColor(Qt::yellow));
    }

    void deletedPictureLeavesTheColour() {
        QTemporaryDir dir;
        const QString picture = writePicture(dir, "gone.png");
        {
            Frame frame;
            frame.background->SetColor(QColor(10, 20, 30));
            frame.background->SetFileName(picture);
            frame.background->SetViewMode(TrViewMode::rvmTile);
            frame.show();
            QCOMPARE(frame.pixel(0, 0), QColor(Qt::red));
            frame.window->close();
        }
        QVERIFY(readValue("FormFrame").startsWith(picture + ";"));
        // Removed between the two lifetimes, so the path is still stored while the file is gone.
        // If the tiling had survived, (0, 0) would be red and (3, 5) white.
        QVERIFY(QFile::remove(picture));
        Frame again;
        again.show();
        QVERIFY(again.background->FileName().isEmpty());
        QCOMPARE(again.pixel(0, 0), QColor(10, 20, 30));
        QCOMPARE(again.pixel(3, 5), QColor(10, 20, 30));
        QVERIFY(again.background->PictureHistory().isEmpty());
    }

    void childInTheMdiArea() {
        {
            Frame frame;
            frame.show();
            auto* child = new QMdiSubWindow;
            child->setObjectName("FormChild");
            child->setWidget(new QLabel("x"));
            auto* background = new TrBackground(child, false);
            background->AutoSave = true;
            background->SetRegKey(kKey);
            frame.area->addSubWindow(child);
            child->show();
            // Set after showing, because an MDI area may place and size a subwindow itself when it
            // is added and shown. The coordinates are those of the viewport, and so are the ones
            // stored.
            child->setGeometry(20, 30, 200, 150);
            QCOMPARE(background->WorkArea(), frame.area->viewport()->size());
            child->close();
        }
        QCOMPARE(readValue("FormChild").section(u';', 3, 6), QStringLiteral("20;30;200;150"));
        QVERIFY(readValue("FormChild").startsWith(";"));
        Frame frame;
        frame.show();
        auto* child = new QMdiSubWindow;
        child->setObjectName("FormChild");
        child->setWidget(new QLabel("x"));
        auto* background = new TrBackground(child, false);
        background->SetRegKey(kKey);
        frame.area->addSubWindow(child);
        child->show();
        QCOMPARE(child->geometry(), QRect(20, 30, 200, 150));
    }

    // The dialog shows the window as it is, refuses a width beyond the work area with the value
    // typed, goes back to what was read, and on OK the window takes and keeps what was chosen.
    void propertiesDialog() {
        QTemporaryDir dir;
        const QString picture = writePicture(dir, "chosen.png");
        SplitWindow form;
        form.show();
        form.window->move(20, 30);
        form.window->resize(300, 200);
        const QSize work = form.background->WorkArea();
        QString refused;
        // Stands in for the user: it gets the dialog, works on its controls, and the number it
        // returns is taken as the dialog's result. The cast to a reference throws if some other
        // dialog appears.
        DialogSeam::SetModalResponder([&](QDialog& shown) {
            auto& dialog = dynamic_cast<TrBackgroundDlg&>(shown);
            // A failing QCOMPARE executes a plain return, which a lambda returning int cannot
            // contain. The checks therefore sit in an inner lambda without a result.
            [&] {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Свойства"));
                QCOMPARE(dialog.FileBox->itemText(0), QStringLiteral("(Нет)"));
                QCOMPARE(dialog.LeftEdit->text(), QStringLiteral("20"));
                QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("300"));
                QCOMPARE(dialog.PlacementBox->currentText(), QStringLiteral("(Нет)"));
                QVERIFY(!dialog.ViewBox->isEnabled());
                dialog.WidthEdit->setText("9999");
                try {
                    dialog.CheckBox(dialog.WidthEdit);
                } catch (const ERangeError& e) {
                    refused = e.message();
                }
                // The refused width is replaced by the largest that fits to the right of the left
                // edge at 20: on a work area 800 wide, 780.
                QCOMPARE(dialog.WidthEdit->text(), QString::number(work.width() - 20));
                // «Восстановить» gives back what was read.
                dialog.RestoreBtn->click();
                QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("300"));
                dialog.AddFile(picture);
                dialog.FileBox->setCurrentIndex(dialog.FileBox->findData(picture));
                QVERIFY(dialog.ViewBox->isEnabled());
                // The list has no entry for "no picture mode", so its index is one below the
                // stored mode: index 2 is stretch, stored as 3.
                dialog.ViewBox->setCurrentIndex(2);
                dialog.ColorBox1->SetSelected(0x00FF00);
                dialog.HeightEdit->setText("150");
                QImage preview(40, 40, QImage::Format_RGB32);
                QPainter painter(&preview);
                dialog.PaintPreview(painter, preview.size());
                painter.end();
                QCOMPARE(preview.pixelColor(39, 39), QColor(Qt::white));
            }();
            return int(mrOk);
        });
        QVERIFY(form.background->ShowPropertiesDialog());
        QCOMPARE(refused, QStringLiteral("Недопустимое значение «9999»"));
        QCOMPARE(form.background->FileName(), picture);
        QCOMPARE(form.background->ViewMode(), TrViewMode::rvmStretch);
        QCOMPARE(form.background->Color(), QColor(0, 255, 0));
        QCOMPARE(form.window->size(), QSize(300, 150));
        // The value is written on OK, while the window is still open. The chosen 0x00FF00 appears
        // as decimal 65280, and the height as the 150 typed in the dialog.
        QCOMPARE(readValue("FormSplit"), picture + ";65280;3;20;30;300;150;0");

        // A maximized window shows its saved bounds and «На весь экран»; cancelling changes
        // nothing.
        form.window->showMaximized();
        QTRY_VERIFY(form.window->isMaximized());
        DialogSeam::SetModalResponder([&](QDialog& shown) {
            auto& dialog = dynamic_cast<TrBackgroundDlg&>(shown);
            // Reuses the string to carry two readings out of the dialog. The height must be the
            // normal 150, not that of the maximized window.
            refused = dialog.PlacementBox->currentText() + " " + dialog.HeightEdit->text();
            return int(mrCancel);
        });
        QVERIFY(!form.background->ShowPropertiesDialog());
        QCOMPARE(refused, QStringLiteral("На весь экран 150"));
        QVERIFY(form.window->isMaximized());
    }

private:
    std::unique_ptr<ScopedSettingsHome> home_;
};

QTEST_MAIN(TestBackground)
#include "tst_background.moc"
