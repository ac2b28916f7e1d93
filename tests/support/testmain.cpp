/*
 * Runs the tests under a QCoreApplication, with US English as the default locale.
 */
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
