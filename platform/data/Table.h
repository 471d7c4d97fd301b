#pragma once

#include "platform/data/Catalog.h"
#include "platform/data/DataSet.h"

// A table opened by name. Records come in the key order (IndexFieldNames, the primary key
// completing it), read page by page on demand; posts go to the table itself unless it is
// read-only. A master link restricts it to the records whose first key fields equal the
// master's MasterFields.
class TTable : public TDataSet {
    Q_OBJECT
public:
    explicit TTable(QObject* parent = nullptr);

    QString TableName() const { return tableName_; }
    // Raises when the table is open.
    void SetTableName(const QString& name);
    // ';'-separated fields of the order; empty: the primary key.
    QString IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString& names);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

    TDataSource* MasterSource() const { return MasterSourceLink(); }
    void SetMasterSource(TDataSource* source);
    QString MasterFields() const { return masterFields_; }
    void SetMasterFields(const QString& names);

    // Exact-key search on the fields of the order (as many values as given, from the first).
    bool FindKey(const QVariantList& values);

    bool CanModify() const override;

protected:
    void OpenCursor(Source& source) override;
    void MasterChanged() override;
    void InitNewRecord() override;

private:
    QString tableName_;
    QString indexFieldNames_;
    bool readOnly_ = false;
    QString masterFields_;
    QStringList orderFields_;  // of the open table
};
