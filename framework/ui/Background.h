#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>

class QEvent;
class QMdiArea;
class QPainter;
class QWidget;

// Sees a window's events, and those of an MDI frame's client area, before and after the window
// handles them. "After" handlers make the hook deliver the event itself, then report it.
class TrWindowHook : public QObject {
    Q_OBJECT
public:
    using THookMessageEvent = std::function<void(QObject* sender, QEvent* event, bool& handled)>;

    explicit TrWindowHook(QObject* owner = nullptr);
    ~TrWindowHook() override;

    bool Active = true;
    THookMessageEvent BeforeMessage;
    THookMessageEvent AfterMessage;
    THookMessageEvent ClientBeforeMessage;
    THookMessageEvent ClientAfterMessage;

    QWidget* WinControl() const { return window_; }
    // Observes the window, and for a main window with an MDI area that area's viewport too.
    void SetWinControl(QWidget* window);
    // The MDI area's viewport that is observed, null when there is none.
    QWidget* ClientWindow() const { return client_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detach();

    QPointer<QWidget> window_;
    QPointer<QWidget> client_;
    QObject* delivering_ = nullptr;
};

enum class TrViewMode { rvmNone = 0, rvmTile = 1, rvmCenter = 2, rvmStretch = 3 };

// One window's saved state. Placement: 0 as saved, 1 maximized, 2 centred.
struct TrBackgroundStruct {
    QString FileName;
    QColor Color;
    TrViewMode ViewMode = TrViewMode::rvmNone;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Placement = 0;
};

// A window's background (a colour, or a picture tiled, centred or stretched; for a main window
// with an MDI area it is painted on that area) and the user's layout of the window: its place
// and size, maximized or centred, the sizes of the controls beside its splitters and the
// positions of its tool bars. All of it is kept in the settings store under RegKey, one set of
// values per window name (the window's objectName).
//
// Splitters are QSplitters: each control of a splitter but the last is the one a handle resizes.
// The parent of a tool bar of a main window is its tool-bar area ("TopToolBarArea", ...).
class TrBackground : public QObject {
    Q_OBJECT
public:
    enum TrPosSizeEnabled { rpsPosEnabled = 1, rpsSizeEnabled = 2 };

    // The owner must be a window (a top-level widget or an MDI child), else the error
    // "Владельцем может быть только TForm или его потомок." is raised.
    explicit TrBackground(QWidget* owner, bool redrawBkg = true);
    ~TrBackground() override;

    QWidget* Window() const { return window_; }
    QString RegKey() const { return regKey_; }
    // Saves under the old key first when AutoSave, then reads and applies the new key's state.
    void SetRegKey(const QString& key);

    QColor Color() const { return state_.Color; }
    void SetColor(const QColor& color);
    QString FileName() const { return state_.FileName; }
    void SetFileName(const QString& fileName);
    TrViewMode ViewMode() const { return state_.ViewMode; }
    void SetViewMode(TrViewMode mode);
    int Placement() const { return state_.Placement; }
    void SetPlacement(int placement) { state_.Placement = placement; }
    QRect Bounds() const;
    void SetBounds(const QRect& bounds);

    int PosSizeEnabled = rpsPosEnabled | rpsSizeEnabled;
    bool AutoSave = false;
    bool SaveSplitterPos = true;
    bool SaveToolBar = true;
    bool RedrawBkg() const { return redrawBkg_; }

    // The size of the area the window lives in: the MDI area for a child, else the desktop.
    QSize WorkArea() const;
    void MeasureWorkArea();
    QStringList PictureHistory() const { return pictureHistory_; }

    // True when the key holds something for the window; the result then holds the state read.
    bool ReadState(TrBackgroundStruct* result = nullptr);
    void SaveState();
    void ApplyPlacement();
    void LoadPositions();

    // The properties dialog («Свойства»); true when the user confirmed it.
    bool ShowPropertiesDialog();

    // What painting fills the rectangle of the given size with.
    void PaintBackground(QPainter& painter, const QSize& size);

private:
    QString valueName(const QString& suffix = {}) const;
    QString formValue() const;
    void saveState(bool fromWindow);
    void takeBoundsFromWindow();
    bool exactlyCentred() const;
    void applyToWindow();
    void afterFirstShow();
    QWidget* paintTarget() const;
    void repaint();
    const QImage* picture();
    void hookBefore(QObject* sender, QEvent* event, bool& handled);
    void clientBefore(QObject* sender, QEvent* event, bool& handled);

    QPointer<QWidget> window_;
    QPointer<QMdiArea> mdiArea_;
    TrWindowHook* hook_ = nullptr;
    QString regKey_;
    TrBackgroundStruct state_;
    QSize workArea_;
    QStringList pictureHistory_;
    QString pictureName_;
    QImage picture_;
    QColor pictureColor_;
    bool redrawBkg_ = true;
    bool shown_ = false;
    bool saved_ = false;
};
