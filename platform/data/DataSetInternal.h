#pragma once

// What the files of TDataSet share: the page sizes of the keyset cursor, the texts of its
// refusals and small value helpers. Included by the data set's own files only.

#include <QString>
#include <QStringView>
#include <QVariant>

namespace datasetimpl {

// Records read by one keyset query, and the most kept around the current one.
inline constexpr int kPageSize = 100;
inline constexpr int kMaxWindow = 4 * kPageSize;

inline const QString kNotEditing =
    QStringLiteral("Набор данных не в режиме редактирования или вставки");
inline const QString kReadOnly = QStringLiteral("Набор данных открыт только для чтения");
inline const QString kEmpty =
    QStringLiteral("Невозможно выполнить операцию над пустым набором данных");
inline const QString kNotFound = QStringLiteral("Запись не найдена");
inline const QString kChangedByOther = QStringLiteral(
    "Запись изменена или удалена другим пользователем. Обновите данные и повторите.");
inline const QString kForwardOnly =
    QStringLiteral("Операция недоступна для однонаправленного набора данных");

inline QStringView WithoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    return QStringView(text).left(end);
}

inline bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    return a == b;
}

}  // namespace datasetimpl
