#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

namespace Firebird {
class IEvents;
}

namespace fb {

class Connection;
class EventCallback;

// Firebird events (POST_EVENT in triggers and procedures) of one connection, delivered as the
// signal Posted in the thread that made the listener (the user-interface thread): the client
// library calls back in a thread of its own, and the callback only queues the news to this
// object. An event is reported once per commit that posted it, by every workstation, however
// many times a transaction posted it.
class EventListener : public QObject {
    Q_OBJECT
public:
    // Starts listening at once; raises EDBEngineError when the server refuses. At most 15
    // names (the client library's limit for one request).
    EventListener(Connection& connection, const QStringList& names, QObject* parent = nullptr);
    // Cancels the request; no signal comes after this.
    ~EventListener() override;

    QStringList Names() const { return names_; }

signals:
    // `count`: how many commits posted it since the last signal.
    void Posted(const QString& name, int count);

private:
    friend class EventCallback;
    void delivered(const QByteArray& counts);
    void queue();

    Connection& connection_;
    QStringList names_;
    QByteArray buffer_;  // the request with the counts last seen
    EventCallback* callback_ = nullptr;
    Firebird::IEvents* events_ = nullptr;
    bool first_ = true;  // the first answer only reports the counts at the start
};

}  // namespace fb
