#include "platform/data/fb/FbEvents.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QMetaObject>
#include <QMutex>
#include <atomic>

#include "platform/data/fb/FbClient.h"

namespace fb {

// Called by the client library in its own thread: copies the answer and queues it to the
// listener, or drops it once the listener has gone. Reference counted, as the library expects.
class EventCallback
    : public Firebird::IEventCallbackImpl<EventCallback, Firebird::ThrowStatusWrapper> {
public:
    explicit EventCallback(EventListener* listener) : listener_(listener) {}

    void addRef() override { ++references_; }
    int release() override {
        if (--references_ == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    void eventCallbackFunction(unsigned length, const unsigned char* events) override {
        // A cancelled request may answer with nothing.
        if (length == 0 || events == nullptr) {
            return;
        }
        const QByteArray counts(reinterpret_cast<const char*>(events), int(length));
        QMutexLocker lock(&mutex_);
        if (EventListener* listener = listener_) {
            // Posted to the listener's thread; dropped by Qt when the listener is deleted first.
            QMetaObject::invokeMethod(
                listener, [listener, counts] { listener->delivered(counts); },
                Qt::QueuedConnection);
        }
    }

    void forget() {
        QMutexLocker lock(&mutex_);
        listener_ = nullptr;
    }

private:
    QMutex mutex_;
    EventListener* listener_;
    std::atomic<int> references_{1};
};

namespace {
// The request block of the client library's isc_event_block: a version byte, then per name its
// length, its bytes and a four-byte count (little-endian), all counts zero at the start.
QByteArray requestBlock(const QStringList& names) {
    QByteArray block;
    block.append(char(1));  // EPB_version1
    for (const QString& name : names) {
        const QByteArray bytes = name.toUtf8();
        block.append(char(bytes.size()));
        block.append(bytes);
        block.append(4, '\0');
    }
    return block;
}
}  // namespace

EventListener::EventListener(Connection& connection, const QStringList& names, QObject* parent)
    : QObject(parent), connection_(connection), names_(names) {
    if (names.isEmpty() || names.size() > 15) {
        throw EDatabaseError(
            QStringLiteral("Ожидать можно от 1 до 15 событий базы данных сразу, задано %1")
                .arg(names.size()));
    }
    for (const QString& name : names) {
        const qsizetype bytes = name.toUtf8().size();
        if (bytes == 0 || bytes > 255) {
            throw EDatabaseError(QStringLiteral("Неверное имя события базы данных «%1»").arg(name));
        }
    }
    if (!connection.Attached()) {
        throw EDatabaseError(QStringLiteral("База данных не подключена"));
    }
    buffer_ = requestBlock(names);
    callback_ = new EventCallback(this);
    try {
        queue();
    } catch (...) {
        callback_->forget();
        callback_->release();
        callback_ = nullptr;
        throw;
    }
}

EventListener::~EventListener() {
    callback_->forget();
    if (events_) {
        Firebird::IStatus* status = Firebird::fb_get_master_interface()->getStatus();
        Firebird::ThrowStatusWrapper wrapper(status);
        try {
            events_->cancel(&wrapper);  // releases the request on success
        } catch (const Firebird::FbException&) {
            // The connection is gone, and its requests with it.
            events_->release();
        }
        status->dispose();
        events_ = nullptr;
    }
    callback_->release();
}

void EventListener::queue() {
    Firebird::IStatus* status = Firebird::fb_get_master_interface()->getStatus();
    Firebird::ThrowStatusWrapper wrapper(status);
    try {
        events_ = connection_.handle()->queEvents(
            &wrapper, callback_, unsigned(buffer_.size()),
            reinterpret_cast<const unsigned char*>(buffer_.constData()));
    } catch (const Firebird::FbException& failure) {
        status->dispose();
        throw ToEngineError(failure);
    }
    status->dispose();
}

void EventListener::delivered(const QByteArray& answer) {
    if (events_) {
        // A request answers once: it is spent.
        events_->release();
        events_ = nullptr;
    }
    if (answer.size() != buffer_.size() || !connection_.Attached()) {
        return;
    }
    ISC_ULONG changes[15] = {};
    // Takes the new counts into buffer_ and gives the differences.
    isc_event_counts(changes, short(buffer_.size()), reinterpret_cast<ISC_UCHAR*>(buffer_.data()),
                     reinterpret_cast<const ISC_UCHAR*>(answer.constData()));
    const bool report = !first_;
    first_ = false;
    try {
        queue();
    } catch (const std::exception& e) {
        qWarning("database events are no longer delivered: %s", e.what());
    }
    if (report) {
        for (int i = 0; i < names_.size(); ++i) {
            if (changes[i] > 0) {
                emit Posted(names_[i], int(changes[i]));
            }
        }
    }
}

}  // namespace fb
