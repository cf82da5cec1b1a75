/*
 * Connects functions to signals given as text and checks argument passing, refusal of signatures
 * the sender lacks, and the connection's lifetime. Each test emits from a local Sender and reads
 * what the captured variables recorded. A successful connection shows up as a child of the context
 * object, which the tests count to see whether a relay was kept or removed.
 */
#include <gtest/gtest.h>

#include <QSslError>
#include <QThread>
#include <memory>

#include "core/helpers/signal_by_name.h"

using namespace mirrow;

namespace {

// Signals of the three shapes the app connects to by name.
class Sender : public QObject {
    Q_OBJECT
signals:
    void finished();
    void progress(qint64 received, qint64 total);
    void tlsErrors(const QList<QSslError> &errors);
};

TEST(ConnectByName, RunsTheFunctionWithTheSignalsValuesInTheContextsThread)
{
    Sender sender;
    QObject context;
    QStringList seen;
    QThread *ranIn = nullptr;
    ASSERT_TRUE(app::connectByName(&sender, "finished()", &context, [&] {
        seen.append("finished");
        ranIn = QThread::currentThread();
    }));
    ASSERT_TRUE(app::connectByName(&sender, "progress(qint64,qint64)", &context,
                                   [&](qint64 received, qint64 total) { seen.append(QString("%1/%2").arg(received).arg(total)); }));
    // The text is Qt's normalized form of the signature, in which const and the reference are
    // dropped from the parameter.
    ASSERT_TRUE(app::connectByName(&sender, "tlsErrors(QList<QSslError>)", &context, [&](const QList<QSslError> &errors) {
        seen.append(QString::number(errors.size()));
    }));
    // No event loop runs between these emits and the checks, so the functions must be called
    // directly, in emit order.
    emit sender.finished();
    emit sender.progress(5, 9);
    emit sender.tlsErrors({QSslError(QSslError::CertificateExpired), QSslError(QSslError::HostNameMismatch)});
    EXPECT_EQ(seen, (QStringList{"finished", "5/9", "2"}));
    EXPECT_EQ(ranIn, context.thread());
}

TEST(ConnectByName, RefusesASignalTheSenderDoesNotHave)
{
    struct Case {
        const char *name;
        const char *signal;
        bool connects;
    };
    const Case cases[] = {
        {"unknown", "noSuchSignal()", false},
        {"other arguments", "finished(int)", false},
        {"written loosely", "progress( qint64, qint64 )", true},
    };
    Sender sender;
    QObject context;
    for (const Case &c : cases) {
        EXPECT_EQ(app::connectByName(&sender, c.signal, &context, [](qint64, qint64) {}), c.connects) << c.name;
        // The context is shared by the cases and emptied after each, so the count covers this case
        // alone: 1 for the loosely spaced progress signature, 0 for the other two.
        EXPECT_EQ(context.children().size(), c.connects ? 1 : 0) << c.name << ": a refused relay is not kept";
        qDeleteAll(context.children());
    }
}

TEST(ConnectByName, EndsWithTheContextOrTheSender)
{
    auto sender = std::make_unique<Sender>();
    int calls = 0;
    {
        QObject context;
        ASSERT_TRUE(app::connectByName(sender.get(), "finished()", &context, [&] { ++calls; }));
    }
    emit sender->finished();
    EXPECT_EQ(calls, 0) << "the function ran after its context was gone";

    QObject keeper;
    ASSERT_TRUE(app::connectByName(sender.get(), "finished()", &keeper, [&] { ++calls; }));
    sender.reset();
    // No event loop runs here, so an object released with deleteLater() would remain a child of
    // keeper until its deferred delete is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(keeper.children().isEmpty()) << "what relayed the sender's signal outlived the sender";
}

}  // namespace

#include "signal_by_name_test.moc"
