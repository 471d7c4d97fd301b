/*
 * Shows a text file in a read-only window with a single close button. The constructor does all the
 * work: it reads the whole file into memory first and creates the widgets only afterwards, so a
 * failure leaves by exception before anything is set up. The file is not kept open or watched, so
 * the window shows the content as it was at construction.
 */
#include "framework/mdi/News.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "platform/core/Exceptions.h"

TNewsWindow::TNewsWindow(const QString& fileName, QWidget* parent)
    : QDialog(parent), fileName_(fileName) {
    QFile file(fileName);
    if (!file.exists()) {
        throw EWin32Error(
            QStringLiteral("Список изменений не показан: файл «%1» не найден.").arg(fileName),
            ENOENT, QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw EWin32Error(QStringLiteral("Список изменений не показан: файл «%1» не читается "
                                         "(%2).")
                              .arg(fileName, file.errorString()),
                          EACCES, QString::fromLocal8Bit(std::strerror(EACCES)));
    }
    // readAll() returns whatever it got even when reading fails, so the error state is what tells
    // a failed read from an empty file. An empty file is accepted and gives an empty window.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw EWin32Error(QStringLiteral("Список изменений не показан: ошибка чтения файла "
                                         "«%1» (%2).")
                              .arg(fileName, file.errorString()),
                          EIO, QString::fromLocal8Bit(std::strerror(EIO)));
    }

    setObjectName("NewsWindow");
    setWindowTitle(QStringLiteral("Что нового?"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    Text = new QPlainTextEdit(this);
    Text->setObjectName("Text");
    Text->setReadOnly(true);
    // The file's own lines, as it was written.
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The bytes are taken as UTF-8; invalid sequences become replacement characters and raise no
    // error.
    Text->setPlainText(QString::fromUtf8(bytes));
    layout->addWidget(Text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CloseBtn = new QPushButton(QStringLiteral("&Закрыть"), this);
    CloseBtn->setObjectName("CloseBtn");
    // As the default button it also answers the Enter key.
    CloseBtn->setDefault(true);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}
