// Draws the pictures of the resource library DADUD.DLL and writes the resource collection
// file that rcc packs into it. Most pictures come from the public-domain Tango icon theme;
// signs, marks and the logos are drawn here. Any missing source or a picture that comes out
// as one flat colour stops the build: a blank button is worse than a failed build.
//
// Usage: mkpictures --out <folder> [--tango <Tango theme folder>]

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>

namespace {

// Must stay above gTangoDir, which copies it during static initialisation; within one source file
// such objects are initialised in the order they are declared. It is also the default of the
// --tango option.
const QString kDefaultTangoDir = QStringLiteral("/usr/share/icons/Tango");

// The colour strips are masked by on loading, and the button face the glyphs sit on.
const QRgb kFuchsia = qRgb(0xFF, 0x00, 0xFF);
// Strip blends half-transparent edge pixels against this grey, because a strip pixel is either a
// solid colour or the mask colour. On a background of another shade the smoothed edges would show
// as a thin grey fringe.
const QRgb kButtonFace = qRgb(0xD4, 0xD0, 0xC8);

// Set once in main from --tango, before any picture is rendered, and read by LoadTango. It is a
// global because the drawing functions have a fixed signature with no room for a folder.
QString gTangoDir = kDefaultTangoDir;

// Ends the process on the spot with exit code 1, so callers need no return after it. Pictures
// already written stay in the output folder, but DADUD.qrc is written last, so a failed run never
// gets as far as writing it.
[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "mkpictures: %s\n", qPrintable(message));
    std::exit(1);
}

// ---------------------------------------------------------------------------------------
// Sources of the images.

using DrawFn = std::function<void(QPainter&, const QRectF&)>;

// Either part may be empty. With both, Render loads the theme picture first and lets `draw` paint
// over it. For Section::Gif entries main calls `draw` directly, so there it must be set, and
// `tango` and `disabled` have no effect.
struct Source {
    QString tango;  // path inside the theme without the size folder, e.g. "actions/go-up.png"
    DrawFn draw;    // drawn picture, or an overlay on the Tango one
    bool disabled = false;  // the greyed variant of a button glyph
};

Source T(const QString& tango, DrawFn overlay = {}) {
    return Source{tango, std::move(overlay), false};
}
Source D(DrawFn draw) {
    return Source{{}, std::move(draw), false};
}
// Works on its own copy, so a source shared by several entries keeps its normal look. Pair relies
// on this to put the untouched source and its greyed copy side by side.
Source Off(Source source) {
    source.disabled = true;
    return source;
}
// A button glyph of two images: normal and disabled.
QList<Source> Pair(const Source& source) {
    return {source, Off(source)};
}

// Gives a picture ready to be painted on, or stops the program; it never returns a null image. An
// .svg path is drawn from the "scalable" folder at exactly the size asked for. Other paths come
// from the folder chosen by the width alone, so cells and pictures are taken to be square.
QImage LoadTango(const QString& relative, QSize size) {
    QString path;
    QImage image;
    if (relative.endsWith(QLatin1String(".svg"))) {
        path = gTangoDir + QStringLiteral("/scalable/") + relative;
        QSvgRenderer renderer(path);
        if (!QFileInfo(path).isFile() || !renderer.isValid()) {
            Fail(QStringLiteral("Tango picture missing or unreadable: %1").arg(path));
        }
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined memory, and the renderer paints only the shapes of the
        // drawing, so the ground has to be cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        return image;
    }
    // Tango has 16, 22, 24 and 32 pixel folders; smaller cells scale the 16 pixel picture.
    const int side = size.width() < 16 ? 16 : size.width();
    // Both %2 marks take the same number: a 32 pixel cell asking for "places/network-server.png"
    // reads <theme>/32x32/places/network-server.png. A 12 pixel cell reads from 16x16. A new cell
    // size of 16 or more needs a theme folder of that very size, or the run stops here.
    path = QStringLiteral("%1/%2x%2/%3").arg(gTangoDir).arg(side).arg(relative);
    if (!QFileInfo(path).isFile() || !image.load(path)) {
        Fail(QStringLiteral("Tango picture missing or unreadable: %1").arg(path));
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Reached by cells below 16 pixels, and by a theme file whose real size differs from that of
    // its folder.
    if (image.size() != size) {
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Turns each pixel into a light grey and leaves its opacity alone, so the glyph keeps its outline.
// The result runs from 100 for black to 100 + 255 / 2 = 227 for white, which lowers the contrast
// without reaching pure black or white. The format has to be plain ARGB32: with premultiplied
// colours a channel may not exceed its alpha, and adding 100 would break that on faint pixels.
QImage Grey(const QImage& image) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int g = 100 + qGray(line[x]) / 2;
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return result;
}

// Builds one cell in a fixed order: clear ground, theme picture, drawing on top, greying last so
// that it covers both layers. Painting is done in the premultiplied format, but the result is
// plain ARGB32, because Strip does its own mixing from the separate colour and alpha values.
QImage Render(const Source& source, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!source.tango.isEmpty()) {
        image = LoadTango(source.tango, size);
    }
    if (source.draw) {
        // The painter lives only inside this block. It has to be finished before the image is
        // converted and replaced below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        source.draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    return source.disabled ? Grey(image) : image;
}

// ---------------------------------------------------------------------------------------
// Drawn pictures. Each draws into the rectangle of one cell.

QPen Pen(const QColor& color, qreal width) {
    // Round caps reach half the pen width beyond the end points of a line. Shapes that must end at
    // an exact place, such as Minus, build their own pen with flat caps.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Strokes one path twice: a broad dark line, then a narrower bright one that leaves the dark as an
// outline. In a 16 pixel cell the widths are 3.52 and 2.08, so the outline shows about 0.7 pixel
// on each side. drawPath also fills with the current brush, and none is set here, so call it while
// the painter still has its default empty brush.
void CheckMark(QPainter& p, const QRectF& r, const QColor& color) {
    const qreal w = r.width();
    QPainterPath path;
    path.moveTo(r.left() + w * 0.18, r.top() + w * 0.55);
    path.lineTo(r.left() + w * 0.42, r.top() + w * 0.78);
    path.lineTo(r.left() + w * 0.84, r.top() + w * 0.22);
    p.setPen(Pen(color.darker(150), w * 0.22));
    p.drawPath(path);
    p.setPen(Pen(color, w * 0.13));
    p.drawPath(path);
}

// Both dark strokes come before both bright ones; otherwise the outline of the second diagonal
// would cut across the first. `margin` is the part of the cell left free on each side: 0.22 of 16
// pixels is 3.52. Only lines are drawn, so a brush left by an earlier shape does no harm, and
// FunnelClear can call this straight after Funnel.
void Cross(QPainter& p, const QRectF& r, const QColor& color, qreal margin = 0.22) {
    const QRectF c = r.adjusted(r.width() * margin, r.height() * margin, -r.width() * margin,
                                -r.height() * margin);
    p.setPen(Pen(color.darker(150), r.width() * 0.22));
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
    p.setPen(Pen(color, r.width() * 0.13));
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
}

// Vertical positions are also scaled by the width, as in most of the shapes below, so the cell is
// expected to be square. The spout ends at 0.9 on the right and 0.78 on the left, which gives it a
// slanted cut.
void Funnel(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    QPainterPath path;
    path.moveTo(r.left() + w * 0.08, r.top() + w * 0.12);
    path.lineTo(r.left() + w * 0.92, r.top() + w * 0.12);
    path.lineTo(r.left() + w * 0.58, r.top() + w * 0.52);
    path.lineTo(r.left() + w * 0.58, r.top() + w * 0.9);
    path.lineTo(r.left() + w * 0.42, r.top() + w * 0.78);
    path.lineTo(r.left() + w * 0.42, r.top() + w * 0.52);
    path.closeSubpath();
    QLinearGradient fill(r.topLeft(), r.topRight());
    fill.setColorAt(0, QColor(0x72, 0x9F, 0xCF));
    fill.setColorAt(1, QColor(0x20, 0x4A, 0x87));
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void FunnelClear(QPainter& p, const QRectF& r) {
    Funnel(p, r);
    Cross(p,
          QRectF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.45, r.width() * 0.55,
                 r.height() * 0.55),
          QColor(0xCC, 0x00, 0x00), 0.15);
}

// The lit and unlit bulbs share one geometry and differ in the rays and the colours, so the glass
// does not move when one image replaces the other.
void Bulb(QPainter& p, const QRectF& r, bool on) {
    const qreal w = r.width();
    if (on) {
        p.setPen(Pen(QColor(0xFC, 0xAF, 0x3E), 1));
        for (int i = 0; i < 5; ++i) {
            // The angles are 200, 235, 270, 305 and 340 degrees. As y grows downwards, 270 points
            // straight up and the five rays fan out over the top of the bulb. They start at 0.38
            // of the width, clear of the glass, whose radius is 0.28.
            const qreal a = (200 + i * 35) * M_PI / 180;
            const QPointF c(r.left() + w * 0.5, r.top() + w * 0.4);
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * w * 0.38,
                       c + QPointF(std::cos(a), std::sin(a)) * w * 0.5);
        }
    }
    QRadialGradient glass(QPointF(r.left() + w * 0.42, r.top() + w * 0.3), w * 0.4);
    glass.setColorAt(0, on ? QColor(0xFF, 0xFF, 0xC0) : QColor(0xF4, 0xF4, 0xF4));
    glass.setColorAt(1, on ? QColor(0xED, 0xD4, 0x00) : QColor(0x9A, 0x9C, 0x98));
    p.setBrush(glass);
    p.setPen(Pen(on ? QColor(0xC4, 0xA0, 0x00) : QColor(0x55, 0x57, 0x53), 1));
    p.drawEllipse(QRectF(r.left() + w * 0.22, r.top() + w * 0.1, w * 0.56, w * 0.56));
    p.setBrush(QColor(0x88, 0x8A, 0x85));
    p.setPen(Pen(QColor(0x2E, 0x34, 0x36), 1));
    p.drawRect(QRectF(r.left() + w * 0.36, r.top() + w * 0.66, w * 0.28, w * 0.24));
}

void Backspace(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    QPainterPath path;
    path.moveTo(r.left() + w * 0.04, r.top() + w * 0.5);
    path.lineTo(r.left() + w * 0.34, r.top() + w * 0.18);
    path.lineTo(r.left() + w * 0.94, r.top() + w * 0.18);
    path.lineTo(r.left() + w * 0.94, r.top() + w * 0.82);
    path.lineTo(r.left() + w * 0.34, r.top() + w * 0.82);
    path.closeSubpath();
    p.setBrush(QColor(0xEE, 0xEE, 0xEC));
    p.setPen(Pen(QColor(0x2E, 0x34, 0x36), 1.2));
    p.drawPath(path);
    p.setPen(Pen(QColor(0xCC, 0x00, 0x00), 1.8));
    p.drawLine(QPointF(r.left() + w * 0.46, r.top() + w * 0.34),
               QPointF(r.left() + w * 0.76, r.top() + w * 0.66));
    p.drawLine(QPointF(r.left() + w * 0.76, r.top() + w * 0.34),
               QPointF(r.left() + w * 0.46, r.top() + w * 0.66));
}

// The handle goes first so that the lens covers its inner end. In a 16 pixel cell the lens spans
// about 1 to 10.9 both ways, with its centre near 6; ZoomIn and Zoom100 place their signs around
// that point in whole pixels, so they fit only this cell size.
void Magnifier(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    p.setPen(Pen(QColor(0x2E, 0x34, 0x36), w * 0.2));
    p.drawLine(QPointF(r.left() + w * 0.62, r.top() + w * 0.62),
               QPointF(r.left() + w * 0.9, r.top() + w * 0.9));
    p.setBrush(QColor(0xDD, 0xEE, 0xFF, 230));
    p.setPen(Pen(QColor(0x55, 0x57, 0x53), w * 0.1));
    p.drawEllipse(QRectF(r.left() + w * 0.06, r.top() + w * 0.06, w * 0.62, w * 0.62));
}

// A page outline, the thing the zoom pictures measure.
void Page(QPainter& p, const QRectF& page) {
    p.setBrush(Qt::white);
    p.setPen(Pen(QColor(0x55, 0x57, 0x53), 1));
    p.drawRect(page);
    p.setPen(Pen(QColor(0x88, 0x8A, 0x85), 1));
    for (qreal y = page.top() + 3; y < page.bottom() - 1; y += 2.5) {
        p.drawLine(QPointF(page.left() + 2, y), QPointF(page.right() - 2, y));
    }
}

// Placed in pixels for a 16 pixel cell: the page takes 3.5 to 12.5 across, with a bar at 1 and at
// 15. At another cell size the page would keep its size while the right bar moved. FitWidth is
// tied to the same cell in the same way.
void FitPage(QPainter& p, const QRectF& r) {
    Page(p, QRectF(r.left() + 3.5, r.top() + 1.5, 9, 13));
    p.setPen(Pen(QColor(0x34, 0x65, 0xA4), 1.2));
    p.drawLine(QPointF(r.left() + 1, r.top() + 1), QPointF(r.left() + 1, r.bottom() - 1));
    p.drawLine(QPointF(r.right() - 1, r.top() + 1), QPointF(r.right() - 1, r.bottom() - 1));
}

void FitWidth(QPainter& p, const QRectF& r) {
    Page(p, QRectF(r.left() + 1.5, r.top() + 3.5, 13, 11));
    p.setPen(Pen(QColor(0x34, 0x65, 0xA4), 1.2));
    p.drawLine(QPointF(r.left() + 2, r.top() + 1.5), QPointF(r.right() - 2, r.top() + 1.5));
    p.drawLine(QPointF(r.left() + 2, r.top() + 1.5), QPointF(r.left() + 4, r.top() + 0.2));
    p.drawLine(QPointF(r.right() - 2, r.top() + 1.5), QPointF(r.right() - 4, r.top() + 0.2));
}

// "1:1" drawn with strokes, so that no font is needed.
void Zoom100(QPainter& p, const QRectF& r) {
    Magnifier(p, r);
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 1.2));
    const qreal x = r.left(), y = r.top();
    p.drawLine(QPointF(x + 3.5, y + 4), QPointF(x + 3.5, y + 8.5));
    p.drawLine(QPointF(x + 8, y + 4), QPointF(x + 8, y + 8.5));
    // The round cap of the pen turns each point into a dot as wide as the pen, 1.2 pixels; the two
    // make the colon.
    p.drawPoint(QPointF(x + 5.8, y + 5));
    p.drawPoint(QPointF(x + 5.8, y + 7.5));
}

void ZoomIn(QPainter& p, const QRectF& r) {
    Magnifier(p, r);
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 1.5));
    p.drawLine(QPointF(r.left() + 3.5, r.top() + 6), QPointF(r.left() + 8.5, r.top() + 6));
    p.drawLine(QPointF(r.left() + 6, r.top() + 3.5), QPointF(r.left() + 6, r.top() + 8.5));
}

// A small green arrow in the lower right corner: "again", "next".
void NextArrow(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    QPainterPath path;
    path.moveTo(r.left() + w * 0.5, r.top() + w * 0.62);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 0.62);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 0.45);
    path.lineTo(r.left() + w * 1.0, r.top() + w * 0.74);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 1.0);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 0.86);
    path.lineTo(r.left() + w * 0.5, r.top() + w * 0.86);
    path.closeSubpath();
    p.setBrush(QColor(0x73, 0xD2, 0x16));
    p.setPen(Pen(QColor(0x4E, 0x9A, 0x06), 1));
    p.drawPath(path);
}

// Puts the tick in the lower right 60 percent of the cell, so the page underneath stays
// recognisable. It is meant as an overlay and depends on the painter having no brush yet, as
// CheckMark explains.
void RecordCheck(QPainter& p, const QRectF& r) {
    CheckMark(p,
              QRectF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.4, r.width() * 0.6,
                     r.height() * 0.6),
              QColor(0x4E, 0x9A, 0x06));
}

// A division of the chart: a closed ledger book, its spine and its label.
void LedgerBook(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    const QRectF cover(r.left() + w * 0.16, r.top() + w * 0.06, w * 0.7, w * 0.88);
    QLinearGradient fill(cover.topLeft(), cover.topRight());
    fill.setColorAt(0, QColor(0x72, 0x9F, 0xCF));
    fill.setColorAt(1, QColor(0x34, 0x65, 0xA4));
    p.setBrush(fill);
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 1));
    p.drawRoundedRect(cover, w * 0.06, w * 0.06);
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), w * 0.1));
    p.drawLine(QPointF(cover.left() + w * 0.12, cover.top() + 1),
               QPointF(cover.left() + w * 0.12, cover.bottom() - 1));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.setPen(Pen(QColor(0xBA, 0xBD, 0xB6), 1));
    p.drawRect(QRectF(cover.left() + w * 0.26, cover.top() + w * 0.18, w * 0.36, w * 0.2));
}

// An off-balance account: the sheet with an arrow leaving it.
void OutwardArrow(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    QPainterPath path;
    path.moveTo(r.left() + w * 0.45, r.top() + w * 0.68);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 0.68);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 0.52);
    path.lineTo(r.left() + w * 0.98, r.top() + w * 0.78);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 1.0);
    path.lineTo(r.left() + w * 0.72, r.top() + w * 0.86);
    path.lineTo(r.left() + w * 0.45, r.top() + w * 0.86);
    path.closeSubpath();
    p.setBrush(QColor(0x34, 0x65, 0xA4));
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 1));
    p.drawPath(path);
}

// The centre of the gradient is moved up and left by 15 percent of the cell, which puts the
// highlight there and makes the disc look round. The inset of 1.5 keeps the outline inside the
// cell: a 12 pixel cell gets a disc of 9.
void Dot(QPainter& p, const QRectF& r, const QColor& color) {
    QRadialGradient fill(r.center() - QPointF(r.width() * 0.15, r.height() * 0.15),
                         r.width() * 0.5);
    fill.setColorAt(0, color.lighter(160));
    fill.setColorAt(1, color);
    p.setBrush(fill);
    p.setPen(Pen(color.darker(160), 1));
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
}

void HollowCircle(QPainter& p, const QRectF& r) {
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(QColor(0x55, 0x57, 0x53), 1.8));
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
}

// Flat caps make the bar end exactly 1.5 pixels from the cell edges. In a 12 pixel cell it is 9
// long and 3 thick; round caps would add 1.5 at each end and touch the border. Plus adds an
// upright bar by the same rule, so its arms match.
void Minus(QPainter& p, const QRectF& r, const QColor& color) {
    p.setPen(QPen(color, r.height() * 0.25, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(r.left() + 1.5, r.center().y()), QPointF(r.right() - 1.5, r.center().y()));
}

void Plus(QPainter& p, const QRectF& r, const QColor& color) {
    Minus(p, r, color);
    p.setPen(QPen(color, r.width() * 0.25, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(r.center().x(), r.top() + 1.5), QPointF(r.center().x(), r.bottom() - 1.5));
}

// The letters "ВЕСК" as strokes inside `box`.
void VeskLetters(QPainter& p, const QRectF& box, const QPen& pen) {
    // All sizes follow from the height; the width of `box` is not looked at. With a height of 47 a
    // letter is about 29 wide and a gap about 13, so the word takes roughly 157 pixels, which just
    // fits the 160 that VeskLogo allows. A taller box needs a wider place.
    const qreal h = box.height();
    const qreal w = h * 0.62;
    const qreal gap = h * 0.28;
    const qreal t = box.top(), b = box.bottom(), m = t + h * 0.47;
    qreal x = box.left();
    QPainterPath path;
    // В
    path.moveTo(x, t);
    path.lineTo(x, b);
    path.moveTo(x, t);
    path.lineTo(x + w * 0.5, t);
    // A curve of this kind reaches only three quarters of the way to its control points, so the
    // upper bowl ends at about 0.84 of the letter width and the lower one at about 0.91, a little
    // wider.
    path.cubicTo(x + w * 0.95, t, x + w * 0.95, m, x + w * 0.5, m);
    path.lineTo(x, m);
    path.moveTo(x + w * 0.5, m);
    path.cubicTo(x + w * 1.05, m, x + w * 1.05, b, x + w * 0.5, b);
    path.lineTo(x, b);
    x += w + gap;
    // Е
    path.moveTo(x + w * 0.9, t);
    path.lineTo(x, t);
    path.lineTo(x, b);
    path.lineTo(x + w * 0.9, b);
    path.moveTo(x, m);
    path.lineTo(x + w * 0.7, m);
    x += w + gap;
    // С
    const QRectF c(x, t, w * 1.1, h);
    // Qt counts arc angles in degrees anticlockwise from three o'clock. Going 260 degrees from 50
    // ends at 310, which leaves an opening of 100 degrees centred on the right side.
    path.arcMoveTo(c, 50);
    path.arcTo(c, 50, 260);
    x += w * 1.1 + gap;
    // К
    path.moveTo(x, t);
    path.lineTo(x, b);
    path.moveTo(x + w * 0.9, t);
    path.lineTo(x + w * 0.08, m);
    path.moveTo(x + w * 0.3, m - h * 0.1);
    path.lineTo(x + w * 0.95, b);
    // The letters are open strokes. drawPath would close and fill them with whatever brush was
    // left by the shape drawn before.
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    p.drawPath(path);
}

// A ledger emblem: a bound book with ruled columns.
void Ledger(QPainter& p, const QRectF& r) {
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 2));
    p.setBrush(QColor(0x34, 0x65, 0xA4));
    p.drawRoundedRect(r, 3, 3);
    const QRectF sheet =
        r.adjusted(r.width() * 0.16, r.height() * 0.1, -r.width() * 0.08, -r.height() * 0.1);
    p.setBrush(QColor(0xFF, 0xFF, 0xF4));
    p.setPen(Pen(QColor(0x88, 0x8A, 0x85), 1));
    p.drawRect(sheet);
    p.setPen(Pen(QColor(0xBA, 0xBD, 0xB6), 1));
    // Steps of one seventh of the sheet give six inner lines. The limit of one pixel above the
    // bottom keeps a seventh from landing on the border, whatever the rounding of the repeated
    // addition.
    for (qreal y = sheet.top() + sheet.height() / 7; y < sheet.bottom() - 1;
         y += sheet.height() / 7) {
        p.drawLine(QPointF(sheet.left() + 2, y), QPointF(sheet.right() - 2, y));
    }
    p.setPen(Pen(QColor(0xCC, 0x00, 0x00), 1));
    for (qreal f : {0.45, 0.72}) {
        const qreal x = sheet.left() + sheet.width() * f;
        p.drawLine(QPointF(x, sheet.top() + 2), QPointF(x, sheet.bottom() - 2));
    }
    p.setPen(Pen(QColor(0xED, 0xD4, 0x00), 3));
    for (qreal f : {0.25, 0.5, 0.75}) {
        const qreal y = r.top() + r.height() * f;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.left() + r.width() * 0.12, y));
    }
}

// The logo window background: 400 x 255, the title label sits at 136,88 (253 x 137) and the
// product picture at 137,9, so only the left column carries a picture.
void MainLogo(QPainter& p, const QRectF& r, bool flat) {
    // The flat version is meant for the sixteen-colour palette. Both fills are exact entries of
    // SixteenColours, so the large areas survive the conversion unchanged, where a gradient would
    // break into bands.
    if (flat) {
        p.fillRect(r, QColor(0x00, 0x80, 0x80));
        p.fillRect(QRectF(r.left(), r.top(), 130, r.height()), QColor(0x00, 0x00, 0x80));
    } else {
        QLinearGradient back(r.topLeft(), r.bottomRight());
        back.setColorAt(0, QColor(0x20, 0x4A, 0x87));
        back.setColorAt(0.55, QColor(0x72, 0x9F, 0xCF));
        back.setColorAt(1, QColor(0xEE, 0xEE, 0xEC));
        p.fillRect(r, back);
    }
    // A large spreadsheet, the ledger page, with an emblem on top.
    p.drawImage(QPointF(2, 60),
                LoadTango(QStringLiteral("mimetypes/x-office-spreadsheet.svg"), QSize(128, 128)));
    // Positions from here are absolute, so `r` must start at 0,0. The spreadsheet covers 2 to 130
    // across and 60 to 188 down, inside the 130 pixel left column. The emblem starts at 170 and
    // overlaps its foot, so it has to be drawn after it.
    Ledger(p, QRectF(14, 170, 70, 56));
    // In the flat version the frame is solid white, a palette colour; the translucent white would
    // blend with the ground into shades the palette does not have.
    p.setPen(QPen(flat ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xFF, 0xFF, 0xFF, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -2, -2));
}

void VeskLogo(QPainter& p, const QRectF& r) {
    QLinearGradient back(r.topLeft(), r.bottomLeft());
    back.setColorAt(0, QColor(0xEE, 0xEE, 0xEC));
    back.setColorAt(1, QColor(0xBA, 0xBD, 0xB6));
    p.setPen(Pen(QColor(0x20, 0x4A, 0x87), 2));
    p.setBrush(back);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
    Ledger(p, QRectF(10, 12, 48, 51));
    const QRectF letters(78, 14, 160, 47);
    // The grey copy, moved by 2 pixels, is the shadow and has to be drawn before the blue letters
    // that partly cover it.
    VeskLetters(p, letters.translated(2, 2),
                QPen(QColor(0x55, 0x57, 0x53), 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    VeskLetters(p, letters,
                QPen(QColor(0x20, 0x4A, 0x87), 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

// ---------------------------------------------------------------------------------------
// The table of pictures.

enum class Section { Bitmap, Icon, Gif };

// The name does more than label the picture: it becomes the file name, the last part of the
// resource alias, and for one logo the sign by which GifOf picks the palette. Icons and GIFs use
// only the first image; for a GIF `cell` is the size of the whole picture.
struct Entry {
    QString name;
    Section section;
    QSize cell;  // size of one image; a bitmap strip puts them side by side
    QList<Source> images;
};

// Only describes the pictures; no theme file is read until main renders an entry. The order inside
// `images` is the order in the strip: image i starts at i times the cell width. Inserting one in
// the middle therefore shifts the index of those after it, so new images belong at the end.
QList<Entry> Pictures() {
    const QSize s16(16, 16), s12(12, 12), s32(32, 32);
    const QColor red(0xCC, 0x00, 0x00), green(0x4E, 0x9A, 0x06), grey(0x88, 0x8A, 0x85);
    // The colour is captured by value here and in the other helpers. The returned functions live
    // on in the table after this function has ended, and a captured reference would then point to
    // a dead local.
    const auto check = [](QColor c) {
        return [c](QPainter& p, const QRectF& r) { CheckMark(p, r, c); };
    };
    const auto cross = [](QColor c) {
        return [c](QPainter& p, const QRectF& r) { Cross(p, r, c); };
    };
    const auto dot = [](QColor c) { return [c](QPainter& p, const QRectF& r) { Dot(p, r, c); }; };

    const Source first = T("actions/go-first.png"), prior = T("actions/go-previous.png"),
                 next = T("actions/go-next.png"), last = T("actions/go-last.png"),
                 refresh = T("actions/view-refresh.png"), insert = T("actions/list-add.png"),
                 remove = T("actions/list-remove.png"), edit = T("actions/document-properties.png"),
                 view = T("actions/edit-find.png"), post = T("actions/document-save.png"),
                 cancel = T("actions/process-stop.png"), clear = T("actions/edit-clear.png");
    const Source print = T("actions/document-print.png"), printer = T("devices/printer.png");
    const Source funnel = D(Funnel);

    return {
        // Tool bars.
        {"RTB_DB",
         Section::Bitmap,
         s16,
         {first, prior, next, last, refresh, insert, remove, edit, view, post, cancel, clear}},
        {"RTB_FIND",
         Section::Bitmap,
         s16,
         {funnel, T("actions/edit-find.png"), T("actions/edit-find.png", NextArrow)}},
        {"RTB_EDIT",
         Section::Bitmap,
         s16,
         {T("actions/edit-cut.png"), T("actions/edit-copy.png"), T("actions/edit-paste.png")}},
        {"RTB_PRINT",
         Section::Bitmap,
         s16,
         {printer, T("actions/document-print-preview.png"), print,
          T("actions/document-save-as.png"), T("mimetypes/x-office-document.png"),
          T("mimetypes/x-office-spreadsheet.png")}},
        {"RTB_SETUP",
         Section::Bitmap,
         s16,
         {T("apps/preferences-system-windows.png"),
          T("mimetypes/x-office-spreadsheet-template.png"), T("actions/document-save.png"),
          T("actions/document-open.png")}},
        {"RTB_DICT",
         Section::Bitmap,
         s16,
         {T("mimetypes/x-office-address-book.png"), T("actions/address-book-new.png")}},
        {"RTB_EXIT", Section::Bitmap, s16, {T("actions/system-log-out.png")}},
        {"RTB_ACC",
         Section::Bitmap,
         s16,
         {T("mimetypes/x-office-spreadsheet.png"), T("actions/mail-send-receive.png")}},
        {"RTB_DOC", Section::Bitmap, s16, {T("mimetypes/x-office-document.png")}},
        {"TB_RQRPREVIEW",
         Section::Bitmap,
         s16,
         {D(FitPage), D(Zoom100), D(FitWidth), first, prior, next, last, printer, print,
          T("actions/document-save.png"), T("actions/document-open.png"),
          T("actions/mail-forward.png"), T("actions/system-log-out.png"), D(ZoomIn)}},

        // State images of the grids.
        {"GRID_SIGNAL",
         Section::Bitmap,
         s12,
         {D(dot(grey)), D(dot(QColor(0xED, 0xD4, 0x00))), D(dot(QColor(0x34, 0x65, 0xA4))),
          D(cross(red)), D(HollowCircle), D(check(green))}},
        {"SIGN_SIGNAL",
         Section::Bitmap,
         s12,
         {D([red](QPainter& p, const QRectF& r) { Minus(p, r, red); }), D(HollowCircle),
          D([green](QPainter& p, const QRectF& r) { Plus(p, r, green); })}},

        // Trees: folders, a division, the chosen record; then the account types.
        {"TREE_DEFAULT",
         Section::Bitmap,
         s16,
         {T("places/folder.png"), T("status/folder-open.png"), D(LedgerBook),
          T("mimetypes/text-x-generic.png", RecordCheck)}},
        // Tango's sheet template has a ruler cut at the cell's edge: the off-balance account
        // is the whole sheet with an arrow leaving it.
        {"ACC_TYPE",
         Section::Bitmap,
         s16,
         {T("mimetypes/x-office-spreadsheet.png"),
          T("mimetypes/x-office-spreadsheet.png", OutwardArrow)}},

        {"CONNECT", Section::Bitmap, s32, {T("places/network-server.png")}},

        // Button glyphs.
        {"BBOK", Section::Bitmap, s16, Pair(D(check(green)))},
        {"BBCANCEL", Section::Bitmap, s16, Pair(D(cross(red)))},
        {"BBRETRY", Section::Bitmap, s16, Pair(refresh)},
        {"BBIGNORE", Section::Bitmap, s16, Pair(T("actions/media-playback-start.png"))},
        {"EXIT_BTN", Section::Bitmap, s16, {T("actions/system-log-out.png")}},
        {"PRINT_BTN", Section::Bitmap, s16, Pair(print)},
        {"FILTERSET_BTN", Section::Bitmap, s16, Pair(funnel)},
        {"FILTERCLEAR_BTN", Section::Bitmap, s16, Pair(D(FunnelClear))},
        {"NULL_BTN", Section::Bitmap, s16, {D([red](QPainter& p, const QRectF& r) {
             // The wider margin makes this cross smaller than the one of BBCANCEL: the diagonals
             // span 6.4 of 16 pixels instead of about 9.
             Cross(p, r, red, 0.3);
         })}},
        {"PERIOD_BTN", Section::Bitmap, s16, Pair(T("apps/office-calendar.png"))},
        {"BULB",
         Section::Bitmap,
         s16,
         {D([](QPainter& p, const QRectF& r) { Bulb(p, r, false); }),
          D([](QPainter& p, const QRectF& r) { Bulb(p, r, true); }),
          Off(D([](QPainter& p, const QRectF& r) { Bulb(p, r, false); })),
          Off(D([](QPainter& p, const QRectF& r) { Bulb(p, r, true); }))}},
        {"CEDITBMP", Section::Bitmap, s16, Pair(T("apps/accessories-calculator.png"))},
        {"DEDITBMP", Section::Bitmap, s16, Pair(T("apps/office-calendar.png"))},
        {"BACKSPACE_BTN", Section::Bitmap, s16, {D(Backspace)}},
        {"HELP_BTN", Section::Bitmap, s16, Pair(T("apps/help-browser.png"))},
        {"UP_BTN", Section::Bitmap, s16, Pair(T("actions/go-up.png"))},
        {"DOWN_BTN", Section::Bitmap, s16, Pair(T("actions/go-down.png"))},
        {"RIGHTDBL_BTN", Section::Bitmap, s16, Pair(T("actions/media-seek-forward.png"))},
        {"LEFTDBL_BTN", Section::Bitmap, s16, Pair(T("actions/media-seek-backward.png"))},
        {"FONTS", Section::Bitmap, s16, Pair(T("apps/preferences-desktop-font.png"))},

        // Data-set navigator buttons.
        {"RDBN_FIRST", Section::Bitmap, s16, Pair(first)},
        {"RDBN_PRIOR", Section::Bitmap, s16, Pair(prior)},
        {"RDBN_NEXT", Section::Bitmap, s16, Pair(next)},
        {"RDBN_LAST", Section::Bitmap, s16, Pair(last)},
        {"RDBN_REFRESH", Section::Bitmap, s16, Pair(refresh)},
        {"RDBN_INSERT", Section::Bitmap, s16, Pair(insert)},
        {"RDBN_DELETE", Section::Bitmap, s16, Pair(remove)},
        {"RDBN_EDIT", Section::Bitmap, s16, Pair(edit)},
        {"RDBN_VIEW", Section::Bitmap, s16, Pair(view)},
        {"RDBN_POST", Section::Bitmap, s16, Pair(post)},
        {"RDBN_CANCEL", Section::Bitmap, s16, Pair(cancel)},

        // Window icons.
        {"RQRPREVIEW", Section::Icon, s32, {T("actions/document-print-preview.png")}},
        {"R_ACCOUNT", Section::Icon, s32, {T("mimetypes/x-office-spreadsheet.png")}},
        {"R_DOCUMENT", Section::Icon, s32, {T("mimetypes/x-office-document.png")}},
        {"TRANSACT", Section::Icon, s32, {T("actions/mail-send-receive.png")}},

        // Logos.
        {"MAINLOGO", Section::Gif, QSize(400, 255), {D([](QPainter& p, const QRectF& r) {
             MainLogo(p, r, false);
         })}},
        {"MAINLOGO256", Section::Gif, QSize(400, 255), {D([](QPainter& p, const QRectF& r) {
             // `true` asks for the flat drawing and goes together with the check for the name
             // MAINLOGO256 in GifOf. Renaming the entry would send the flat drawing through the
             // dithered conversion instead.
             MainLogo(p, r, true);
         })}},
        {"VESKLOGO", Section::Gif, QSize(250, 75), {D(VeskLogo)}},
    };
}

// ---------------------------------------------------------------------------------------
// Writers.

bool IsFlat(const QImage& image) {
    // Alpha is compared along with the colour, so a fully transparent image counts as flat, while
    // one solid shape on a clear ground does not. The image must have at least one pixel, as the
    // first is taken as the reference.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// Images side by side on fuchsia; what is mostly opaque is laid on the button face, the rest
// becomes the transparent colour. The bottom-left pixel names that colour to the loader.
QImage Strip(const Entry& entry) {
    const QSize cell = entry.cell;
    QImage strip(cell.width() * entry.images.size(), cell.height(), QImage::Format_RGB32);
    strip.fill(kFuchsia);
    for (int i = 0; i < entry.images.size(); ++i) {
        const QImage image = Render(entry.images.at(i), cell);
        // Checked on the rendered cell, before it is laid on fuchsia, so the message can name the
        // very image. The index in it counts from 0.
        if (IsFlat(image)) {
            Fail(QStringLiteral("%1: image %2 came out blank").arg(entry.name).arg(i));
        }
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                const int a = qAlpha(c);
                // A strip has no partial transparency, so each pixel goes one way or the other:
                // below half opacity it stays fuchsia, from 128 up it is blended and becomes
                // solid.
                if (a < 128) {
                    continue;
                }
                // Weighted mean of glyph and button face, both with straight alpha. Black at alpha
                // 128 over a face channel of 212 gives (0 * 128 + 212 * 127) / 255 = 105; at alpha
                // 255 the glyph colour comes through exactly.
                const auto mix = [a](int fore, int back) {
                    return (fore * a + back * (255 - a)) / 255;
                };
                strip.setPixel(
                    i * cell.width() + x, y,
                    qRgb(mix(qRed(c), qRed(kButtonFace)), mix(qGreen(c), qGreen(kButtonFace)),
                         mix(qBlue(c), qBlue(kButtonFace))));
            }
        }
    }
    // Has to come after the loop: if the first image covers this corner, its pixel is given up so
    // that the mask colour can still be read there.
    strip.setPixel(0, strip.height() - 1, kFuchsia);
    return strip;
}

// Replaces an existing file. A write that stores fewer bytes than given counts as a failure, just
// like a file that cannot be opened.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        Fail(QStringLiteral("cannot write %1").arg(path));
    }
}

// Bytes are taken out by shifting, so the output is the same on a machine of either byte order.
// PutLE32 sends the low half first: 0x00012345 becomes 45 23 01 00.
void PutLE16(QByteArray& out, int value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}
void PutLE32(QByteArray& out, quint32 value) {
    PutLE16(out, int(value & 0xFFFF));
    PutLE16(out, int(value >> 16));
}

// An icon file holding one 32 x 32 picture; the ico plugin writes it when present, otherwise
// a container around a PNG (which every reader of Vista-style icons accepts).
QByteArray IconFile(const QImage& image) {
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        if (writer.write(image)) {
            return data;
        }
    }
    // The fallback starts with fresh arrays, so whatever a failed icon writer may have left in
    // `data` is not used.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QByteArray ico;
    PutLE16(ico, 0);
    PutLE16(ico, 1);  // icon
    PutLE16(ico, 1);  // one image
    // The size fields are one byte each. A side of 32 is stored as it is; 256 would become 0,
    // which is how the icon format writes 256.
    ico.append(char(image.width() & 0xFF));
    ico.append(char(image.height() & 0xFF));
    ico.append(char(0));  // no palette
    ico.append(char(0));
    PutLE16(ico, 1);   // planes
    PutLE16(ico, 32);  // bits per pixel
    PutLE32(ico, quint32(png.size()));
    // Offset of the PNG from the start of the file: 6 bytes of header and 16 of the single
    // directory entry, 22 in all. It has to change if a second entry is ever added.
    PutLE32(ico, 6 + 16);
    ico.append(png);
    return ico;
}

// GIF89a with one image, a 256-entry global palette and LZW codes of 9 to 12 bits; the table
// is cleared when it is full.
QByteArray GifFile(const QImage& indexed) {
    QByteArray out("GIF89a");
    PutLE16(out, indexed.width());
    PutLE16(out, indexed.height());
    out.append(char(0xF7));  // global palette of 2^(7+1) entries, 8 bit colour resolution
    out.append(char(0));     // background colour index
    out.append(char(0));     // square pixels
    const QList<QRgb> palette = indexed.colorTable();
    // The header byte above promises 256 colours, so 768 bytes must follow even when the picture
    // uses fewer. The sixteen-colour logo is filled up with 240 black entries; without them the
    // reader would take picture data for colours.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette.at(i) : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(',');
    PutLE16(out, 0);
    PutLE16(out, 0);
    PutLE16(out, indexed.width());
    PutLE16(out, indexed.height());
    out.append(char(0));  // no local palette, not interlaced

    constexpr int kMinCodeSize = 8;
    // Codes 0 to 255 stand for single pixels, 256 clears the table and 257 ends the data, so the
    // first code free for a pixel sequence is 258.
    constexpr int kClear = 1 << kMinCodeSize, kEnd = kClear + 1, kMaxCode = 4095;
    out.append(char(kMinCodeSize));

    QByteArray packed;
    quint32 bits = 0;
    int bitCount = 0;
    int codeSize = kMinCodeSize + 1;
    // Packs codes of varying length into bytes, lowest bits first. At most 7 bits wait from the
    // previous call and a code adds at most 12, so 32 bits are ample. The first clear code, 256 in
    // 9 bits, gives one zero byte and leaves a single 1 bit waiting. The length is read at the
    // moment of the call, so `codeSize` may change only after the code has been put.
    const auto put = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            packed.append(char(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    std::unordered_map<quint32, int> table;  // (prefix code << 8 | byte) -> code
    int nextCode = kEnd + 1;
    put(kClear);
    // The code of the pixel sequence matched so far; -1 means that no pixel has been read. It
    // carries over from row to row, since the format treats the picture as one long run.
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        // Goes by the width and not by the length of the scan line, as QImage pads its lines to
        // multiples of four bytes. One byte per pixel holds only for Indexed8, the format this
        // function must be given.
        for (int x = 0; x < indexed.width(); ++x) {
            const int pixel = line[x];
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            // A sequence is known by the code of its beginning plus one more pixel. Codes stay
            // below 4096, so the key takes at most 20 bits and different pairs cannot collide.
            const quint32 key = (quint32(prefix) << 8) | quint32(pixel);
            const auto found = table.find(key);
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            // The longer sequence is unknown, so the known part is sent and the longer one gets
            // the next code. The pixel that broke the match is not lost: it starts the next
            // sequence at the end of the loop body.
            put(prefix);
            // The last code handed out is 4094. The clear code still goes out at the old length,
            // because the reader changes back to 9 bits only after seeing it; that is why
            // `codeSize` is reset after the put.
            if (nextCode >= kMaxCode) {
                put(kClear);
                table.clear();
                nextCode = kEnd + 1;
                codeSize = kMinCodeSize + 1;
            } else {
                table.emplace(key, nextCode++);
                // The decoder learns each code one step later, hence "greater than".
                if (nextCode > (1 << codeSize) && codeSize < 12) {
                    // Code 512 is the first that does not fit in 9 bits. Once it is entered,
                    // `nextCode` is 513, above 1 << 9, and the next code goes out in 10 bits.
                    // Growing one code earlier would put the reader out of step and garble the
                    // rest. At 12 bits the length stays until the table is cleared.
                    ++codeSize;
                }
            }
            prefix = pixel;
        }
    }
    // Sends the sequence still open when the pixels run out; only an image without pixels has
    // none.
    if (prefix >= 0) {
        put(prefix);
    }
    put(kEnd);
    // The last bits rarely fill a byte; the unused high bits go out as zeros.
    if (bitCount > 0) {
        packed.append(char(bits & 0xFF));
    }
    // GIF stores the data in blocks of at most 255 bytes, each led by its length: 600 bytes become
    // blocks of 255, 255 and 90. An empty block marks the end, which is the zero written after the
    // loop.
    for (int pos = 0; pos < packed.size(); pos += 255) {
        const QByteArray block = packed.mid(pos, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));  // end of the image data
    out.append(';');
    return out;
}

// The sixteen colours of an 8-bit screen's fixed palette.
QList<QRgb> SixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Ordinary logos get a palette made from their own colours, with dithering to hide steps in the
// gradients. MAINLOGO256 is mapped to the fixed sixteen colours with dithering avoided, so its
// plain areas stay plain instead of turning speckled.
QByteArray GifOf(const Entry& entry, const QImage& picture) {
    QImage indexed;
    if (entry.name == QLatin1String("MAINLOGO256")) {
        indexed = picture.convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                                          Qt::ThresholdDither | Qt::AvoidDither);
    } else {
        indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    }
    // The encoder writes one byte per pixel and a table of 256 colours, so it can take no more
    // than that; a count of 0 means the conversion gave no usable palette.
    if (indexed.colorCount() > 256 || indexed.colorCount() == 0) {
        Fail(QStringLiteral("%1: cannot reduce to a palette").arg(entry.name));
    }
    const QByteArray gif = GifFile(indexed);
    // The encoder is ours, so check it against Qt's reader pixel by pixel.
    const QImage decoded = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
    // Both sides are brought to the same opaque format first, so only visible colours count. Qt's
    // GIF reader is needed for the comparison: without it the decoded image is null, its size
    // differs and the run stops.
    const QImage expected = indexed.convertToFormat(QImage::Format_RGB32);
    if (decoded.size() != expected.size() || decoded != expected) {
        Fail(QStringLiteral("%1: the GIF written does not decode to the picture").arg(entry.name));
    }
    return gif;
}

// The result is the first part of the alias in the collection file, so the bitmap BBOK is found as
// BITMAP/BBOK. A new Section value needs a case here and one in the switch of main.
QString SectionFolder(Section section) {
    switch (section) {
        case Section::Bitmap:
            return QStringLiteral("BITMAP");
        case Section::Icon:
            return QStringLiteral("ICON");
        case Section::Gif:
            return QStringLiteral("GIF");
    }
    return {};
}

}  // namespace

// Checks the options and folders, then draws and writes the pictures one by one, noting each in
// the collection text, and writes that text last. Every failure leaves through Fail, so reaching
// the final return means that all files were written.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the pictures of DADUD.DLL."));
    parser.addHelpOption();
    const QCommandLineOption tangoOption(QStringLiteral("tango"),
                                         QStringLiteral("Folder of the Tango icon theme."),
                                         QStringLiteral("folder"), kDefaultTangoDir);
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Folder for the pictures and DADUD.qrc."),
                                       QStringLiteral("folder"));
    parser.addOption(tangoOption);
    parser.addOption(outOption);
    // Handles --help and unknown options itself by printing a message and ending the program, so
    // the code below sees only a valid command line.
    parser.process(app);
    gTangoDir = parser.value(tangoOption);
    const QString outDir = parser.value(outOption);
    if (outDir.isEmpty()) {
        Fail(QStringLiteral("--out is required"));
    }
    // Checked before any drawing, so a wrong folder is reported as such and not as the first
    // picture that happens to be missing.
    if (!QFileInfo(gTangoDir).isDir()) {
        Fail(QStringLiteral("Tango icon theme not found at %1").arg(gTangoDir));
    }
    if (!QDir().mkpath(outDir)) {
        Fail(QStringLiteral("cannot create %1").arg(outDir));
    }

    QString qrc;
    QTextStream xml(&qrc);
    xml << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const Entry& entry : Pictures()) {
        QString file;
        QByteArray data;
        switch (entry.section) {
            case Section::Bitmap: {
                file = entry.name + QStringLiteral(".bmp");
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                // RGB888 makes the writer emit a 24-bit bitmap.
                if (!Strip(entry).convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) {
                    Fail(QStringLiteral("%1: cannot write the bitmap").arg(entry.name));
                }
                break;
            }
            case Section::Icon: {
                file = entry.name + QStringLiteral(".ico");
                // An icon keeps its real transparency: it does not pass through Strip, and so gets
                // neither the fuchsia ground nor the hard edge at half opacity.
                const QImage icon = Render(entry.images.first(), entry.cell);
                if (IsFlat(icon)) {
                    Fail(QStringLiteral("%1: icon came out blank").arg(entry.name));
                }
                data = IconFile(icon);
                break;
            }
            case Section::Gif: {
                file = entry.name + QStringLiteral(".gif");
                // A logo is painted straight onto an opaque white ground instead of going through
                // Render, since the GIF written here has no transparent colour. Corners the
                // drawing leaves free, as around the rounded frame of VeskLogo, come out white.
                QImage picture(entry.cell, QImage::Format_RGB32);
                picture.fill(Qt::white);
                {
                    // The inner block ends the painter before the picture is examined and
                    // converted.
                    QPainter painter(&picture);
                    painter.setRenderHint(QPainter::Antialiasing);
                    entry.images.first().draw(painter, QRectF(picture.rect()));
                }
                if (IsFlat(picture)) {
                    Fail(QStringLiteral("%1: picture came out blank").arg(entry.name));
                }
                data = GifOf(entry, picture);
                break;
            }
        }
        WriteFile(QDir(outDir).filePath(file), data);
        // The alias drops the extension and adds the section folder, while the file is named
        // without a path because it lies next to DADUD.qrc. RTB_DB is thus listed as BITMAP/RTB_DB
        // with the file RTB_DB.bmp.
        xml << "  <file alias=\"" << SectionFolder(entry.section) << '/' << entry.name << "\">"
            << file << "</file>\n";
    }
    xml << "</qresource>\n</RCC>\n";
    // The stream writes into `qrc` and is still alive here, so its text is pushed out before the
    // string is read on the next line.
    xml.flush();
    WriteFile(QDir(outDir).filePath(QStringLiteral("DADUD.qrc")), qrc.toUtf8());
    return 0;
}
