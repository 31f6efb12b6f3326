// One running program per user: a later start hands its files to the running
// one over a local socket and ends.
#pragma once

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `socketPath` empty: $XDG_RUNTIME_DIR/cantolux.socket, else the socket
    // in the program's private temporary folder.
    explicit SingleInstance(QString socketPath = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when a running program took `files` (also none: it comes to the
    // front); this run should then end. A socket left by a run that crashed,
    // or one that is not ours, answers nothing and gives false.
    bool handOver(const QStringList& files, int timeoutMs = 3000);
    // Answers later starts from now on; a stale socket is replaced. False
    // when the socket cannot be made: later starts then open a player each.
    bool listen();
    QString socketPath() const { return m_path; }

  signals:
    void filesReceived(const QStringList& files);

  private:
    struct Client;
    void acceptLaterStarts();
    void readFrom(int fd);
    void dropClient(int fd);

    QString m_path;
    int m_listening = -1;
    std::map<int, std::unique_ptr<Client>> m_clients;
};
