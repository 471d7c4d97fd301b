#pragma once

#include <QObject>
#include <QString>

// A connection to a ledger database. Connecting by profile, transactions and the data sets
// built on it grow here; a database object that never logged in is simply not connected.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // The profile ("alias") the connection was made with.
    QString AliasName() const { return aliasName_; }
    void SetAliasName(const QString& name) { aliasName_ = name; }
    // The Qt connection name behind this database, unique per object.
    QString ConnectionName() const { return connectionName_; }

    bool Connected() const;
    void Close();

private:
    QString aliasName_;
    QString connectionName_;
};
