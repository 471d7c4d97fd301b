#pragma once

#include "platform/data/DataSet.h"

// A server procedure with input and output parameters, described by the server's catalogue.
// ExecProc runs it (in a transaction of its own unless the database is in one) and stores its
// outputs in the output parameters; Open reads a selectable procedure's rows.
class TStoredProc : public TDataSet {
    Q_OBJECT
public:
    explicit TStoredProc(QObject* parent = nullptr);

    QString StoredProcName() const { return procName_; }
    void SetStoredProcName(const QString& name);

    // Reads the parameters from the catalogue (done by ExecProc and Open when needed); the
    // values of parameters of the same names are kept.
    void Prepare();
    bool Prepared() const { return prepared_; }
    TParams& Params() { return params_; }
    TParam& ParamByName(const QString& name);

    void ExecProc();

protected:
    void OpenCursor(Source& source) override;

private:
    QString Arguments(QVariantList* values) const;

    QString procName_;
    TParams params_;
    bool prepared_ = false;
};
