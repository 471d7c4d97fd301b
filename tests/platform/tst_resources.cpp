/*
 * Checks resource loading from end to end: pictures, raw data and strings found by name, strips
 * cut into an ImageList, and the module list that decides which library answers first.
 * initTestCase loads DADUD.DLL and two fixture libraries into handles that the later tests share,
 * and the order of those loads is part of what lookupOrder expects. A test with a _data companion
 * runs once for each row of its table. Freed libraries stay in the module list, so later tests
 * compare it with a snapshot or size taken at their start rather than with a fixed length.
 */
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/core/Exceptions.h"
#include "platform/resources/ImageList.h"
#include "platform/resources/Resources.h"
#include "tests/support/TestSupport.h"

namespace {

// Marks the transparent parts, both in the strips and under drawn icons. qRgb sets alpha to 255,
// so comparisons with a picture's pixels mask both sides with RGB_MASK.
const QRgb kFuchsia = qRgb(0xFF, 0x00, 0xFF);

QString FixtureLibrary(const QString& name) {
    return QStringLiteral(RESOURCE_FIXTURES_DIR "/") + name;
}

// Compares each pixel with the top-left one after converting to ARGB32, so a difference in alpha
// alone also counts. An empty image has no pixels to visit and is reported as flat, so the !IsFlat
// checks reject it too.
bool IsFlat(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) != rgb.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

int CountPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison adds 0 or 1. Alpha is masked off on both sides, so 0xFFFF00FF and
            // 0x00FF00FF count as one colour.
            count += (image.pixel(x, y) & RGB_MASK) == (colour & RGB_MASK);
        }
    }
    return count;
}

// The largest difference of a colour channel between two pictures of one size; a picture
// drawn in two steps rounds a little differently from one drawn directly.
int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        // A channel difference is at most 255, so 256 fails any tolerance and no pixel is read
        // outside the smaller picture.
        return 256;
    }
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Alpha is left out. The pixels (10, 20, 30) and (12, 20, 27) differ by 2, 0 and 3,
            // which raises the result to at least 3.
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// Only EResNotFound becomes text; another kind of exception passes through to the test. The marker
// for a load that succeeds differs from each expected message, so the caller's comparison reports
// it.
QString NotFoundMessage(ModuleHandle module, const QString& name, int kind) {
    try {
        QImage picture;
        LoadResourcePicture(picture, module, name, kind);
    } catch (const EResNotFound& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

// Works like NotFoundMessage, for EOSError. The handle is dropped, so a load that succeeded
// against expectation would stay loaded and be listed for the tests that follow.
QString LoadFailure(const QString& fileName) {
    try {
        LoadResourceLibrary(fileName, MainInstance());
    } catch (const EOSError& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

}  // namespace

class TestResources : public QObject {
    Q_OBJECT

private:
    // Qt Test runs all the slots on one object, so these handles live from initTestCase to the
    // end. A test that frees a library must load its own copy and leave these alone.
    ModuleHandle dadud_ = kNoModule;
    ModuleHandle libA_ = kNoModule;
    ModuleHandle libB_ = kNoModule;

private slots:
    // Qt Test calls this slot before the others and skips them if it fails, so they can count on
    // three loaded libraries.
    void initTestCase() {
        // Must be read before the first load: the two entries here are the base for the longer
        // list compared below.
        QCOMPARE(ResourceModules(), (QList<ModuleHandle>{MainInstance(), kNoModule}));
        // A relative name is taken beside the program: the tests live with DADUD.DLL.
        dadud_ = LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        QCOMPARE(QFileInfo(ModuleFileName(dadud_)).canonicalFilePath(),
                 QFileInfo(BinDir() + QStringLiteral("/DADUD.DLL")).canonicalFilePath());
        // A load after the program appends seven entries, namely the program, the new library and
        // five empty handles, which makes nine with the two from before.
        QCOMPARE(ResourceModules(),
                 (QList<ModuleHandle>{MainInstance(), kNoModule, MainInstance(), dadud_, kNoModule,
                                      kNoModule, kNoModule, kNoModule, kNoModule}));
        // lib_a has to be loaded before lib_b: both hold SHARED, and lookupOrder expects the one
        // from lib_a when the search runs down the list.
        libA_ = LoadResourceLibrary(FixtureLibrary(QStringLiteral("lib_a.rcc")), MainInstance());
        libB_ = LoadResourceLibrary(FixtureLibrary(QStringLiteral("lib_b.rcc")), MainInstance());
        QVERIFY(dadud_ != libA_ && libA_ != libB_ && dadud_ != MainInstance());
    }

    void libraryPictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The expected width follows from the number of images: RTB_DB with 12 images of 16 is 192
        // x 16, and GRID_SIGNAL with 6 images of 12 is 72 x 12.
        const auto strip = [](const char* name, int count, int side = 16) {
            QTest::newRow(name) << QString::fromLatin1(name) << int(rkBitmap) << count * side
                                << side;
        };
        strip("RTB_DB", 12);
        strip("RTB_FIND", 3);
        strip("RTB_EDIT", 3);
        strip("RTB_PRINT", 6);
        strip("RTB_SETUP", 4);
        strip("RTB_DICT", 2);
        strip("RTB_EXIT", 1);
        strip("RTB_ACC", 2);
        strip("RTB_DOC", 1);
        strip("TB_RQRPREVIEW", 14);
        strip("GRID_SIGNAL", 6, 12);
        strip("SIGN_SIGNAL", 3, 12);
        strip("TREE_DEFAULT", 4);
        strip("ACC_TYPE", 2);
        strip("CONNECT", 1, 32);
        for (const char* name :
             {"BBOK",          "BBCANCEL",        "BBRETRY",      "BBIGNORE",    "PRINT_BTN",
              "FILTERSET_BTN", "FILTERCLEAR_BTN", "PERIOD_BTN",   "CEDITBMP",    "HELP_BTN",
              "UP_BTN",        "DOWN_BTN",        "RIGHTDBL_BTN", "LEFTDBL_BTN", "FONTS",
              "RDBN_FIRST",    "RDBN_PRIOR",      "RDBN_NEXT",    "RDBN_LAST",   "RDBN_REFRESH",
              "RDBN_INSERT",   "RDBN_DELETE",     "RDBN_EDIT",    "RDBN_VIEW",   "RDBN_POST",
              "RDBN_CANCEL"}) {
            strip(name, 2);
        }
        strip("DEDITBMP", 2);
        strip("EXIT_BTN", 1);
        strip("NULL_BTN", 1);
        strip("BACKSPACE_BTN", 1);
        strip("BULB", 4);
        for (const char* name : {"RQRPREVIEW", "R_ACCOUNT", "R_DOCUMENT", "TRANSACT"}) {
            QTest::newRow(name) << QString::fromLatin1(name) << int(rkIcon) << 32 << 32;
        }
        QTest::newRow("MAINLOGO") << QStringLiteral("MAINLOGO") << int(rkGIF) << 400 << 255;
        QTest::newRow("MAINLOGO256") << QStringLiteral("MAINLOGO256") << int(rkGIF) << 400 << 255;
        QTest::newRow("VESKLOGO") << QStringLiteral("VESKLOGO") << int(rkGIF) << 250 << 75;
    }

    // Every picture the program asks for is in the library, of its size, and not blank.
    void libraryPictures() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(int, height);
        QImage picture;
        LoadResourcePicture(picture, dadud_, name, kind);
        QCOMPARE(picture.size(), QSize(width, height));
        QVERIFY2(!IsFlat(picture), "one flat colour");

        const char* section = kind == rkBitmap ? "BITMAP" : kind == rkIcon ? "ICON" : "GIF";
        // This reads the named module alone, so it shows that DADUD.DLL itself holds the entry and
        // that no library further down the list supplied the picture. The lower-case name also
        // checks that case does not matter.
        const QByteArray data =
            ModuleResourceData(dadud_, QString::fromLatin1(section), name.toLower());
        QVERIFY(!data.isEmpty());
        if (kind == rkBitmap) {
            // A 24-bit BMP whose bottom-left pixel is the transparent colour.
            QVERIFY(data.startsWith("BM"));
            // Offset 28 is the low byte of the bits-per-pixel field: 14 bytes of file header, then
            // 14 bytes into the info header.
            QCOMPARE(quint8(data.at(28)), quint8(24));
            QCOMPARE(picture.pixel(0, height - 1) & RGB_MASK, kFuchsia & RGB_MASK);
            // Every image of the strip carries a picture.
            const int side = height;
            // The images are square, so the height is also their width: a 192 x 16 strip is cut at
            // x = 0, 16 and so on up to 176, twelve images in all.
            for (int i = 0; i < width / side; ++i) {
                QVERIFY2(!IsFlat(picture.copy(i * side, 0, side, side)),
                         qPrintable(QStringLiteral("image %1 is blank").arg(i)));
            }
        } else if (kind == rkIcon) {
            // Fuchsia shows where an icon is transparent. There must be some of it, but under 512
            // of the 1024 pixels, so an icon that is mostly background fails.
            QVERIFY(CountPixels(picture, kFuchsia) > 0);
            QVERIFY(CountPixels(picture, kFuchsia) < 32 * 32 / 2);
        } else {
            // The GIF is our own encoder's; Qt's reader must take it as it is.
            QBuffer buffer;
            // The buffer is not opened here because QImageReader opens a closed device for reading
            // by itself.
            buffer.setData(data);
            QImageReader reader(&buffer);
            QCOMPARE(reader.format(), QByteArray("gif"));
            const QImage decoded = reader.read();
            QCOMPARE(decoded.size(), QSize(width, height));
            QVERIFY(!IsFlat(decoded));
            // A picture can pass IsFlat on a few stray pixels, so the colour at the centre must
            // also cover less than nine tenths: for 400 x 255, fewer than 91800 of 102000 pixels.
            QVERIFY(CountPixels(decoded, decoded.pixel(width / 2, height / 2)) <
                    width * height * 9 / 10);
        }
    }

    void addResourceImages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("count");
        // The rows vary the side as well as the count, down to a strip of a single image where
        // there is nothing to cut.
        QTest::newRow("tool bar") << QStringLiteral("RTB_DB") << 16 << 12;
        QTest::newRow("grid states") << QStringLiteral("GRID_SIGNAL") << 12 << 6;
        QTest::newRow("two glyphs") << QStringLiteral("BBOK") << 16 << 2;
        QTest::newRow("one glyph") << QStringLiteral("NULL_BTN") << 16 << 1;
    }

    // The strip is appended cut into images, with the bottom-left colour made transparent.
    void addResourceImages() {
        QFETCH(QString, name);
        QFETCH(int, side);
        QFETCH(int, count);
        ImageList list(side, side);
        // A black image goes in first to show that the strip is appended and replaces nothing:
        // image 0 must stay opaque black, and image i of the strip ends up at index i + 1.
        QPixmap first(side, side);
        first.fill(Qt::black);
        list.add(first);
        QVERIFY(AddResourceImages(dadud_, name, rkBitmap, &list));
        QCOMPARE(list.count(), count + 1);
        QVERIFY(list.pixmap(0).toImage().pixel(0, 0) == qRgb(0, 0, 0));

        QImage strip;
        LoadResourcePicture(strip, dadud_, name, rkBitmap);
        int transparent = 0, opaque = 0;
        for (int i = 0; i < count; ++i) {
            const QImage image =
                list.pixmap(i + 1).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(side, side));
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    // Image i begins at column i * side of the strip. With a side of 16, pixel 3
                    // of image 2 comes from column 35.
                    const QRgb source = strip.pixel(i * side + x, y);
                    if ((source & RGB_MASK) == (kFuchsia & RGB_MASK)) {
                        // Only alpha is checked here, as the colour of a fully transparent pixel
                        // has no effect.
                        QCOMPARE(qAlpha(image.pixel(x, y)), 0);
                        ++transparent;
                    } else {
                        // Outside the mask the colour must be unchanged and fully opaque, whatever
                        // alpha the loaded strip carries.
                        QCOMPARE(image.pixel(x, y), source | 0xFF000000);
                        ++opaque;
                    }
                }
            }
        }
        // Both branches must have run at least once; a strip without background, or with nothing
        // else, would leave half of the rule untested.
        QVERIFY(transparent > 0 && opaque > 0);
    }

    // Without a list the answer is false even for a name that does not exist. With a list the same
    // name throws, and the list must be left empty.
    void addResourceImagesErrors() {
        QVERIFY(!AddResourceImages(dadud_, QStringLiteral("RTB_DB"), rkBitmap, nullptr));
        QVERIFY(!AddResourceImages(dadud_, QStringLiteral("NOSUCH"), rkBitmap, nullptr));
        ImageList list;
        QVERIFY_THROWS_EXCEPTION(
            EResNotFound, AddResourceImages(dadud_, QStringLiteral("NOSUCH"), rkBitmap, &list));
        QCOMPARE(list.count(), 0);
    }

    void imageList() {
        // A strip of two known images: a red and a blue square on fuchsia.
        ImageList list(16, 16);
        QVERIFY(AddResourceImages(libA_, QStringLiteral("101"), rkBitmap, &list));
        QCOMPARE(list.count(), 2);
        // The indexes just outside both ends, -1 and 2 for two images, give a null pixmap instead
        // of failing.
        QVERIFY(list.pixmap(-1).isNull());
        QVERIFY(list.pixmap(2).isNull());

        QImage canvas(40, 20, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            // Image 1, the blue one, has its corner at 10,2, so its middle falls on 18,10 and its
            // masked edge on 11,3. The call after it passes an index beyond the list and must
            // leave the area around 2,2 white.
            list.draw(painter, 10, 2, 1);
            list.draw(painter, 0, 0, 5);  // nothing to draw
        }
        QCOMPARE(canvas.pixel(10 + 8, 2 + 8), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(10 + 1, 2 + 1), qRgb(255, 255, 255));  // masked, shows through
        QCOMPARE(canvas.pixel(2, 2), qRgb(255, 255, 255));

        // A strip narrower than the list still gives one image.
        ImageList wide(64, 16);
        QImage narrow(20, 16, QImage::Format_RGB32);
        narrow.fill(Qt::red);
        // The mask colour is white, which the red strip does not contain, so no pixel is cleared.
        // The image takes the full 64 x 16 of the list although only 20 columns were given.
        QCOMPARE(wide.addMasked(narrow, QColor(Qt::white)), 1);
        QCOMPARE(wide.pixmap(0).size(), QSize(64, 16));
        QCOMPARE(wide.pixmap(0).toImage().pixel(5, 5), qRgb(255, 0, 0));
    }

    // At the inside point the drawing must show its colour, and at the outside point the fuchsia
    // below must show through. For MULTI, 3,20 lies in the transparent columns of the 32-pixel
    // image, so a wrong choice of size is noticed. For SMALL, 20,20 lies beyond the 16-pixel
    // image, which shows that it was not stretched to 32.
    void icons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QPoint>("outside");
        // multi.ico holds 16 (red), 32 (blue, left 8 columns transparent) and 48 (green).
        QTest::newRow("32 x 32 of several") << QStringLiteral("MULTI") << int(rkIcon)
                                            << QPoint(20, 20) << qRgb(0, 0, 255) << QPoint(3, 20);
        QTest::newRow("cursor") << QStringLiteral("5") << int(rkCursor) << QPoint(20, 20)
                                << qRgb(0, 0, 255) << QPoint(3, 3);
        // small.ico holds 16 (red) and 48 (green): the largest not above 32, at 0,0.
        QTest::newRow("largest smaller") << QStringLiteral("SMALL") << int(rkIcon) << QPoint(8, 8)
                                         << qRgb(255, 0, 0) << QPoint(20, 20);
        QTest::newRow("svg") << QStringLiteral("MAINICON") << int(rkIcon) << QPoint(16, 16)
                             << qRgb(0, 255, 0) << QPoint(2, 2);
    }

    // Icons are drawn on a 32 x 32 fuchsia bitmap: fuchsia where they are transparent.
    void icons() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QPoint, inside);
        QFETCH(QRgb, colour);
        QFETCH(QPoint, outside);
        QImage picture;
        LoadResourcePicture(picture, libA_, name, kind);
        QCOMPARE(picture.size(), QSize(32, 32));
        QCOMPARE(picture.pixel(inside) & RGB_MASK, colour & RGB_MASK);
        QCOMPARE(picture.pixel(outside) & RGB_MASK, kFuchsia & RGB_MASK);
    }

    void metafiles_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("EMF") << int(rkEMF);
        QTest::newRow("WMF") << int(rkWMF);
    }

    // Vector pictures are played at their own size on white.
    void metafiles() {
        QFETCH(int, kind);
        QImage picture;
        // Both rows ask for the same name, so the kind alone decides which drawing is loaded.
        LoadResourcePicture(picture, libA_, QStringLiteral("drawing"), kind);
        QCOMPARE(picture.size(), QSize(40, 20));
        // Compared without a mask, so the played picture must be opaque as well as of the right
        // colour, in the drawn part and in the empty part.
        QCOMPARE(picture.pixel(5, 10), qRgb(0, 0, 255));
        QCOMPARE(picture.pixel(35, 10), qRgb(255, 255, 255));
    }

    // Four spellings of one number must reach the same picture: outer spaces are dropped, 0101 is
    // read as 101, and a leading # is accepted.
    void numericNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("number") << QStringLiteral("101");
        QTest::newRow("spaces") << QStringLiteral(" 101 ");
        QTest::newRow("leading zero") << QStringLiteral("0101");
        QTest::newRow("stored form") << QStringLiteral("#101");
    }

    void numericNames() {
        QFETCH(QString, name);
        QImage picture;
        LoadResourcePicture(picture, dadud_, name, rkBitmap);
        QCOMPARE(picture.size(), QSize(32, 16));
        QCOMPARE(picture.pixel(8, 8), qRgb(255, 0, 0));
    }

    // The message repeats the name trimmed but in the caller's own case. RTB_DB does exist as a
    // bitmap, so the rows that ask for it as an icon, with no kind or with kind 7 show that a name
    // is not enough without its kind.
    void notFound_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QStringLiteral("NOSUCH") << int(rkBitmap)
                                 << QStringLiteral("Ресурс NOSUCH не найден");
        QTest::newRow("trimmed, case kept") << QStringLiteral("  nosuch ") << int(rkBitmap)
                                            << QStringLiteral("Ресурс nosuch не найден");
        QTest::newRow("other section")
            << QStringLiteral("RTB_DB") << int(rkIcon) << QStringLiteral("Ресурс RTB_DB не найден");
        QTest::newRow("zero is a name")
            << QStringLiteral("0") << int(rkBitmap) << QStringLiteral("Ресурс 0 не найден");
        QTest::newRow("negative is a name")
            << QStringLiteral("-101") << int(rkBitmap) << QStringLiteral("Ресурс -101 не найден");
        QTest::newRow("no kind") << QStringLiteral("RTB_DB") << int(rkNone)
                                 << QStringLiteral("Ресурс RTB_DB не найден");
        QTest::newRow("kind out of range")
            << QStringLiteral("RTB_DB") << 7 << QStringLiteral("Ресурс RTB_DB не найден");
    }

    void notFound() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QCOMPARE(NotFoundMessage(dadud_, name, kind), message);
    }

    // The given module is searched first, then ResourceModules() in order.
    void lookupOrder() {
        QByteArray data;
        // Neither DADUD.DLL nor the program holds SHARED: lib_a comes before lib_b.
        QVERIFY(
            FindResourceData(dadud_, QStringLiteral("BITMAP"), QStringLiteral("shared"), &data));
        QCOMPARE(QImage::fromData(data).pixel(1, 0), qRgb(200, 0, 0));
        // Asked for by its handle, lib_b wins although lib_a stands before it in the list. The
        // pixel at 1,0 tells the two copies apart.
        QVERIFY(FindResourceData(libB_, QStringLiteral("BITMAP"), QStringLiteral("SHARED"), &data));
        QCOMPARE(QImage::fromData(data).pixel(1, 0), qRgb(0, 160, 0));

        // The program's own icon is found before the one of lib_a, unless lib_a is asked.
        QFile own(QStringLiteral(":/program/ICON/MAINICON"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        // The expected icon is drawn here directly from the program's own SVG, on the same 32 x 32
        // fuchsia ground that the loader uses.
        QSvgRenderer renderer(own.readAll());
        QVERIFY(renderer.isValid());
        QImage expected(32, 32, QImage::Format_RGB32);
        expected.fill(kFuchsia);
        {
            QPainter painter(&expected);
            renderer.render(&painter, QRectF(0, 0, 32, 32));
        }
        QImage picture;
        // If the renderer had drawn nothing, plain fuchsia would be compared with plain fuchsia,
        // so the expected picture must hold a drawing.
        QVERIFY(!IsFlat(expected));
        LoadResourcePicture(picture, dadud_, QStringLiteral("MAINICON"), rkIcon);
        QVERIFY(MaxDifference(picture, expected) <= 2);
        // With no module given, the search still reaches the program's icon, here under a name in
        // mixed case.
        LoadResourcePicture(picture, kNoModule, QStringLiteral("MainIcon"), rkIcon);
        QVERIFY(MaxDifference(picture, expected) <= 2);
        LoadResourcePicture(picture, libA_, QStringLiteral("MAINICON"), rkIcon);
        QCOMPARE(picture.pixel(16, 16), qRgb(0, 255, 0));

        QVERIFY(
            !FindResourceData(dadud_, QStringLiteral("BITMAP"), QStringLiteral("NOSUCH"), &data));
        // Unlike FindResourceData, this does not go on to other modules: SHARED was found through
        // the same handle above, yet here the result is empty, without an exception.
        QCOMPARE(ModuleResourceData(dadud_, QStringLiteral("BITMAP"), QStringLiteral("SHARED")),
                 QByteArray());
    }

    // A library loaded after another module is listed after that module and the program's.
    void moduleListAfterOtherModule() {
        // Taking only the entries past the old size keeps the check independent of how many loads
        // ran before. There are eight new ones, not seven, because the given module and the
        // program are now two different entries.
        const qsizetype before = ResourceModules().size();
        const ModuleHandle again =
            LoadResourceLibrary(FixtureLibrary(QStringLiteral("lib_b.rcc")), dadud_);
        QCOMPARE(ResourceModules().mid(before),
                 (QList<ModuleHandle>{dadud_, MainInstance(), again, kNoModule, kNoModule,
                                      kNoModule, kNoModule, kNoModule}));
        FreeResourceLibrary(again);
    }

    // A freed library stays listed but finds nothing; the search goes on past it.
    void freeLibrary() {
        // The file is already loaded as libA_. This second load has a handle of its own, so it can
        // be freed while libA_ keeps its data.
        const ModuleHandle copy =
            LoadResourceLibrary(FixtureLibrary(QStringLiteral("lib_a.rcc")), libB_);
        // The data must be there before the library is freed, or the empty result afterwards would
        // prove nothing.
        QVERIFY(!ModuleResourceData(copy, QStringLiteral("BITMAP"), QStringLiteral("SHARED"))
                     .isEmpty());
        FreeResourceLibrary(copy);
        QVERIFY(ResourceModules().contains(copy));
        QVERIFY(ModuleFileName(copy).isEmpty());
        QCOMPARE(ModuleResourceData(copy, QStringLiteral("BITMAP"), QStringLiteral("SHARED")),
                 QByteArray());
        QByteArray data;
        QVERIFY(FindResourceData(copy, QStringLiteral("BITMAP"), QStringLiteral("SHARED"), &data));
        QCOMPARE(QImage::fromData(data).pixel(1, 0), qRgb(200, 0, 0));  // lib_a's own load
        // The other libraries are untouched.
        QVERIFY(
            !ModuleResourceData(libA_, QStringLiteral("ICON"), QStringLiteral("MULTI")).isEmpty());
    }

    void loadFailures() {
        const QList<ModuleHandle> modules = ResourceModules();
        // The message names the file in upper case, whatever case the caller used.
        QCOMPARE(LoadFailure(QStringLiteral("nofile.dll")),
                 QStringLiteral("Не могу загрузить NOFILE.DLL."));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString notLibrary = dir.filePath(QStringLiteral("notres.dll"));
        QFile file(notLibrary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a resource file, just text\n");
        // Closed before the load so that the text has reached the disk and the loader meets wrong
        // content, not an empty file.
        file.close();
        QCOMPARE(LoadFailure(notLibrary),
                 QStringLiteral("Не могу загрузить %1.").arg(notLibrary.toUpper()));
        // A directory exists under its name but is no library, and must fail with the same
        // message.
        QCOMPARE(LoadFailure(dir.path()),
                 QStringLiteral("Не могу загрузить %1.").arg(dir.path().toUpper()));
        // None of the three failed loads may leave an entry behind, as each would change the
        // search for later tests.
        QCOMPARE(ResourceModules(), modules);
    }

    void strings() {
        QCOMPARE(LoadStr(QStringLiteral("SResLibName")), QStringLiteral("DADUD.DLL"));
        try {
            LoadStr(QStringLiteral("SNoSuchText"));
            // QFAIL also returns from the test, so a text found for the unknown id cannot pass
            // unnoticed.
            QFAIL("no exception");
        } catch (const EResNotFound& e) {
            QCOMPARE(e.message(), QStringLiteral("Ресурс SNoSuchText не найден"));
        }
        // A comment line is not an entry.
        QVERIFY_THROWS_EXCEPTION(EResNotFound,
                                 LoadStr(QStringLiteral("# The program's string table: id")));
    }
};

// QPixmap needs a GUI application object, which the main function made by this macro creates
// before the tests run. The moc output is included below because the Q_OBJECT class is declared in
// a source file.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
