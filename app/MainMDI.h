#pragma once

#include <QList>
#include <QMainWindow>

#include "platform/resources/ImageList.h"

class QLabel;
class QMdiArea;
class TErrorHandler;

// The status bar of the frame: panels of fixed width, like the original's status panels.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    // Appends a panel; returns its index.
    int AddPanel(int width, const QString& text = {}, Qt::Alignment alignment = Qt::AlignLeft);
    int PanelCount() const { return panels_.size(); }
    QLabel* Panel(int index) const { return panels_.value(index); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    QList<QLabel*> panels_;
};

// The generic MDI main window of the framework: tool bars, menus and the status bar shared by
// the child windows. Programs derive their own main window from it.
class TMainFormMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFormMDI(QWidget* parent = nullptr);
    ~TMainFormMDI() override;

    QMdiArea* MDIArea;
    TStatusBar* StatusBar1;
    // Reports every exception that reaches the message loop; installed by the creation.
    TErrorHandler* ErrorHandler1;
    ImageList MainImages{16, 16};

    // The application title gets " - " + text after its name; the window shows that title.
    void SetDatabaseCaption(const QString& text);

    // Image indexes for the derived window, valid after creation.
    int ExtraPrintImage() const { return extraPrintImage_; }
    int FirstFreeImage() const { return firstFreeImage_; }

    // Whether the window was closed (the program then ends).
    bool IsClosed() const { return closed_; }

protected:
    // Creation; a derived window runs it first from its own creation.
    virtual void FormCreate();
    void AppEvents1Hint();
    void closeEvent(QCloseEvent* event) override;

private:
    int extraPrintImage_ = -1;
    int firstFreeImage_ = 0;
    bool closed_ = false;
};
