#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLockFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward)
{
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    SingleInstance first(name);
    ASSERT_EQ(first.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance second(name);
    EXPECT_EQ(second.claim(&error), SingleInstance::Claim::AlreadyRunning);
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
        QString error;
        ASSERT_EQ(crashed.claim(&error), SingleInstance::Claim::Claimed);
        path = crashed.serverPath();
    }
    // A file left where the socket was, as after a crash.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(name);
    QString error;
    EXPECT_EQ(next.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
}

// Two starts at the same moment: the one that took the lock is the instance even before it
// listens, so the other never becomes a second one; it says why when the first never answers.
TEST(SingleInstance, ALockHeldByAStartingInstanceKeepsASecondOneOut)
{
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance probe(name);
    QLockFile starting(probe.serverPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(starting.tryLock(0));

    SingleInstance second(name);
    QString error;
    EXPECT_EQ(second.claim(&error), SingleInstance::Claim::Failed);
    EXPECT_EQ(error, QStringLiteral("another instance is running but does not answer"));
}

} // namespace
