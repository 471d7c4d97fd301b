#pragma once

#include "platform/data/DataSet.h"

// A query: SQL text with named parameters (":Name") and text macros ("%name", replaced by the
// macro's text before the statement is prepared). A result is read whole when it opens, or one
// record at a time when UniDirectional. RequestLive makes a "SELECT ... FROM <table> ..." editable:
// posts go to that table by its primary key. Parameters without a value of their own take the
// value of the same-named field of the master DataSource, and the query re-reads when the
// master moves.
class TQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TQuery(QObject* parent = nullptr);

    QString SQL() const { return sql_; }
    // Lines are joined with line breaks. Parameters keep the values of those of the same name.
    // Raises when the query is open.
    void SetSQL(const QString& text);
    void SetSQL(const QStringList& lines) { SetSQL(lines.join('\n')); }

    TParams& Params() { return params_; }
    const TParams& Params() const { return params_; }
    TParam& ParamByName(const QString& name) const { return params_.ParamByName(name); }

    // Text macros found in the SQL; a macro's value is SQL text the program composes.
    TParams& Macros() { return macros_; }
    TParam& MacroByName(const QString& name) const { return macros_.ParamByName(name); }

    bool RequestLive() const { return requestLive_; }
    void SetRequestLive(bool value);
    bool UniDirectional() const { return uniDirectional_; }
    void SetUniDirectional(bool value);

    TDataSource* DataSource() const { return MasterSourceLink(); }
    void SetDataSource(TDataSource* source);

    // The statement as it is sent: macros replaced, parameters as '?', with their values.
    QString PreparedSQL(QVariantList* values) const;
    // Runs a statement that returns no records (in a transaction of its own unless the database
    // is in one); returns the number of rows it affected.
    int ExecSQL();

protected:
    void OpenCursor(Source& source) override;
    void MasterChanged() override;

private:
    void ParseSQL();

    QString sql_;
    TParams params_;
    TParams macros_;
    bool requestLive_ = false;
    bool uniDirectional_ = false;
};
