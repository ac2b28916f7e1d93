#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward)
{
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    const QDeadlineTimer patience(10000);
    while (activations == 0 && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsTakenOver)
{
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QString path;
    {
        SingleInstance crashed(name);
        ASSERT_TRUE(crashed.claim());
        path = crashed.serverPath();
    }
    // A file left where the socket was, as after a crash.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(name);
    EXPECT_TRUE(next.claim());
}

} // namespace
