#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// Keeps the program to one instance per user: the first start listens on a local socket named
// "Aurevant" in the user's runtime folder; a later start connects to it, asks the first to come to
// the front and ends. Owns the server; user-interface thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = QStringLiteral("Aurevant"), QObject* parent = nullptr);

    // True when this is the only instance (it now listens); false when another one runs and was
    // asked to come to the front.
    bool claim();
    QString serverPath() const { return m_path; }

signals:
    void activationRequested();

private:
    QString m_path;
    QLocalServer m_server;
};
