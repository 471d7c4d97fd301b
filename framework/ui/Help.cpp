/*
 * Turns a help request into a manual page and shows it in one reusable window. A request starts
 * from a given control or, failing that, from the focused one, and its page is looked up by widget
 * class first, then by help context number, with the contents page as the last resort. The lookup
 * table is read once, on first need, and also decides whether help can be shown. Viewer and table
 * are function-local statics, so all entry points share them. F1 takes the same path after normal
 * event delivery has left the key unaccepted.
 */
#include "framework/ui/Help.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"

namespace {

const QString kContentsPage = QStringLiteral("index.html");

// The table of the manual: which page a window class or a help context opens. Lines of
// "name page", "context page" or "first-last page"; a line that starts with "#" is a note.
struct ManualTable {
    // Set before the file is opened, so a failed attempt is not repeated on later requests.
    bool read = false;
    // Separates a table that could not be opened, which stops help with a message, from one that
    // merely has no matching entry, which leads to the contents page.
    bool found = false;
    QHash<QString, QString> classes;
    struct Range {
        int first;
        int last;
        QString page;
    };
    // Kept in file order and searched from the front, so where ranges overlap the earlier line
    // wins. For class names it is the reverse: a later duplicate replaces the earlier one.
    QList<Range> contexts;
};

ManualTable& manualTable() {
    static ManualTable table;
    if (table.read) {
        return table;
    }
    table.read = true;
    QFile file(HelpSystem::ManualFolder() + QStringLiteral("/contexts.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return table;
    }
    table.found = true;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // Exactly two words make an entry; blank lines and lines with extra words are skipped
        // silently.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            continue;
        }
        const QString& key = parts[0];
        const QString& page = parts[1];
        bool firstOk = false;
        bool lastOk = false;
        // Taking the first and last "-" section handles both forms: "100-199" gives 100 and 199,
        // while "100" has a single section and gives 100 twice, a range of one. A key whose ends
        // are not both integers is taken as a class name.
        const int first = key.section(QLatin1Char('-'), 0, 0).toInt(&firstOk);
        const int last = key.section(QLatin1Char('-'), -1).toInt(&lastOk);
        if (firstOk && lastOk) {
            table.contexts.append({first, last, page});
        } else {
            table.classes.insert(key, page);
        }
    }
    return table;
}

// The pointer clears itself when the viewer is destroyed, whether by its own closing or along with
// its parent, so callers test it for null before use.
QPointer<THelpViewer>& viewer() {
    static QPointer<THelpViewer> v;
    return v;
}

// The page of the window class of the control or of one of its parents within the window
// (the most derived class that the table names), empty when none.
QString pageOfClass(const QWidget* where) {
    const ManualTable& table = manualTable();
    // The nearest control is tried through all its base classes before its parent is looked at. A
    // table entry for a broad base such as QWidget would therefore match at the very first control
    // and hide the entries of the windows around it.
    for (const QWidget* w = where; w; w = w->parentWidget()) {
        for (const QMetaObject* meta = w->metaObject(); meta; meta = meta->superClass()) {
            const auto found = table.classes.constFind(QString::fromLatin1(meta->className()));
            if (found != table.classes.constEnd()) {
                return found.value();
            }
        }
        // A dialog's parent is often another window; stopping here keeps that window's page from
        // answering for the dialog.
        if (w->isWindow()) {
            break;
        }
    }
    return {};
}

// Where a request without a control comes from: the focus, in the window on top.
const QWidget* requestOrigin() {
    // While a modal window is up, focus counts only if it lies in that window; otherwise the modal
    // window itself is the origin.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* focus = QApplication::focusWidget();
    if (focus && (!modal || modal == focus->window() || modal->isAncestorOf(focus))) {
        return focus;
    }
    if (modal) {
        return modal;
    }
    return QApplication::activeWindow();
}

bool showPage(const QString& page) {
    if (!manualTable().found) {
        AppMessageBox(QStringLiteral("Справка не открыта: в программе нет страниц руководства "
                                     "(папка «%1»).")
                          .arg(HelpSystem::ManualFolder()),
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    // The viewer belongs to the window on top, so that a modal card or dialog leaves it
    // usable; a viewer of a window that has gone went with it.
    QWidget* owner = QApplication::activeModalWidget();
    // A widget cannot be its own parent.
    if (owner && owner == viewer().data()) {
        owner = nullptr;
    }
    QPointer<THelpViewer>& shown = viewer();
    if (shown && owner && shown->parentWidget() != owner) {
        // Changing the parent hides the window and can move it, so its place is saved and restored
        // here, and the show() below makes it visible again. With no modal window the viewer keeps
        // the parent it has.
        const QRect place = shown->geometry();
        shown->setParent(owner, shown->windowFlags());
        shown->setGeometry(place);
    }
    if (!shown) {
        shown = new THelpViewer(owner);
        shown->setAttribute(Qt::WA_DeleteOnClose);
    }
    shown->ShowPage(page);
    shown->show();
    shown->raise();
    shown->activateWindow();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the viewer

THelpViewer::THelpViewer(QWidget* parent) : QDialog(parent) {
    setObjectName("HelpViewer");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Справка"));
    setModal(false);
    resize(640, 520);

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BackBtn = button("BackBtn", QStringLiteral("&Назад"));
    ForwardBtn = button("ForwardBtn", QStringLiteral("&Вперед"));
    ContentsBtn = button("ContentsBtn", QStringLiteral("&Содержание"));
    buttons->addStretch(1);
    CloseBtn = button("CloseBtn", QStringLiteral("&Закрыть"));
    BackBtn->setToolTip(QStringLiteral("Предыдущая страница"));
    ForwardBtn->setToolTip(QStringLiteral("Следующая страница"));
    ContentsBtn->setToolTip(QStringLiteral("Содержание руководства"));
    layout->addLayout(buttons);

    Browser = new QTextBrowser(this);
    Browser->setObjectName("Browser");
    Browser->setOpenExternalLinks(false);
    // Pages are asked for by bare file name, and this folder is where the browser finds them.
    Browser->setSearchPaths({HelpSystem::ManualFolder()});
    layout->addWidget(Browser, 1);

    // The browser's signals report later changes only, so the starting state is set by hand.
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    connect(Browser, &QTextBrowser::backwardAvailable, BackBtn, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardBtn, &QWidget::setEnabled);
    connect(BackBtn, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardBtn, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(ContentsBtn, &QPushButton::clicked, this,
            [this] { ShowPage(HelpSystem::ContentsPage()); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    // A link followed, back or forward: the page is the browser's (a place on the same page
    // leaves the page as it was asked for).
    connect(Browser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { page_ = url.toString(); });
    connect(Browser, &QTextBrowser::historyChanged, this, [this] {
        // With page_ "a.html#b" and source "a.html" the names agree and the anchor is kept; moving
        // to "c.html" replaces the whole value.
        const QString name = Browser->source().path().section(QLatin1Char('/'), -1);
        if (name != page_.section(QLatin1Char('#'), 0, 0)) {
            page_ = name;
        }
    });
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = Browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Справка")
                                       : QStringLiteral("Справка — ") + title);
    });
}

QString THelpViewer::Page() const {
    return page_;
}

void THelpViewer::ShowPage(const QString& page) {
    const QUrl url(page);
    Browser->setSource(url);
    if (url.hasFragment()) {
        Browser->scrollToAnchor(url.fragment());
    }
    // Assigned last, because setSource can trigger the historyChanged handler above, which stores
    // the name without its anchor.
    page_ = page;
}

// ---------------------------------------------------------------- requests

namespace HelpSystem {

QString ManualFolder() {
    return QStringLiteral(":/program/HELP");
}

QString ContentsPage() {
    return kContentsPage;
}

QString PageForContext(int context) {
    // Both ends are inclusive: "100-199" answers 199 but not 200.
    for (const auto& range : manualTable().contexts) {
        if (context >= range.first && context <= range.last) {
            return range.page;
        }
    }
    return kContentsPage;
}

QString PageFor(const QWidget* where, int context) {
    const QString ofClass = pageOfClass(where);
    if (!ofClass.isEmpty()) {
        return ofClass;
    }
    // The context passed in is only a fallback: a nonzero helpContext on the control or a parent
    // within its window takes precedence.
    return PageForContext(ContextOf(where, context));
}

bool Show(int command, int data, const QString& helpFile) {
    Q_UNUSED(helpFile);
    switch (command) {
        // Reports success even when no viewer was open.
        case HELP_QUIT:
            if (viewer()) {
                viewer()->close();
            }
            return true;
        // Keywords are not looked up, so a keyword request opens the contents too.
        case HELP_CONTENTS:
        case HELP_FINDER:
        case HELP_KEY:
            return showPage(kContentsPage);
        // Every other command, known or not, treats data as a context number, and a page found by
        // the origin's class still goes before it.
        default:
            return showPage(PageFor(requestOrigin(), data));
    }
}

bool ShowContext(int context, const QString& helpFile) {
    return Show(HELP_CONTEXT, context, helpFile);
}
bool ShowContents(const QString& helpFile) {
    return Show(HELP_CONTENTS, 0, helpFile);
}
bool ShowKeyword(const QString& keyword, const QString& helpFile) {
    Q_UNUSED(keyword);
    return Show(HELP_KEY, 0, helpFile);
}

bool ShowFor(const QWidget* where, int context) {
    return showPage(PageFor(where, context));
}

THelpViewer* Viewer() {
    return viewer();
}

void AnswerUnhandledKey(QObject* receiver, QEvent* event) {
    // A key a widget passes on to its inner one comes here twice: the page is the same.
    if (event->type() != QEvent::KeyPress || event->isAccepted()) {
        return;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // F1 with Shift, Ctrl or another modifier is left alone.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) {
        return;
    }
    auto* widget = qobject_cast<QWidget*>(receiver);
    // F1 inside the viewer is ignored, so the page being read is not replaced.
    if (!widget || widget->window() == viewer().data()) {
        return;
    }
    // Guarded here so that a failure to show help does not change the result that notify() returns
    // for the key.
    Guarded([widget] { ShowFor(widget); });
}

int ContextOf(const QWidget* widget, int fallback) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant context = w->property("helpContext");
        // Zero counts as not set, and so does a value that does not convert to a number; the
        // search then goes on to the parent.
        if (context.isValid() && context.toInt() != 0) {
            return context.toInt();
        }
        if (w->isWindow()) {
            break;
        }
    }
    return fallback;
}

}  // namespace HelpSystem
