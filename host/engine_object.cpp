/*
 * Translates between the page's JSON text and the engine service. A request is parsed here, passed
 * on with a reply callback, and its answer comes back as the answered signal with the same id;
 * batches of changes leave as the changed signal. Both signals are emitted through queued calls on
 * this object's thread.
 */
#include "host/engine_object.hpp"

#include <QMetaObject>
#include <QPointer>

namespace tamble::host {

EngineObject::EngineObject(EngineService& service, QObject* parent) : QObject(parent), service_(service) {}

void EngineObject::request(int id, const QString& method, const QString& argsJson) {
    // With exceptions turned off, bad text yields a discarded value, which is answered directly
    // without reaching the service.
    base::Json args = base::Json::parse(argsJson.toStdString(), nullptr, false);
    if (args.is_discarded()) {
        emit answered(id, QStringLiteral(R"({"error":"the arguments are not valid JSON"})"));
        return;
    }
    QPointer<EngineObject> self(this);
    service_.request(method.toStdString(), std::move(args), [self, id](base::Json answer) {
        const QString text =
            QString::fromStdString(answer.dump(-1, ' ', false, base::Json::error_handler_t::replace));
        // The answer is made on the engine thread and sent from the object's own.
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, text] {
                if (self) {
                    emit self->answered(id, text);
                }
            },
            Qt::QueuedConnection);
    });
}

void EngineObject::deliverChanges(const base::Json& batch) {
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    const QString text =
        QString::fromStdString(batch.dump(-1, ' ', false, base::Json::error_handler_t::replace));
    QPointer<EngineObject> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (self) {
                emit self->changed(text);
            }
        },
        Qt::QueuedConnection);
}

} // namespace tamble::host
