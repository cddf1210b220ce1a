#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a
// game stopped from outside closes its window the ordinary way and puts the
// user's desktop settings back. Only one instance may exist at a time.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TSignalCloser final : public QObject {
    Q_OBJECT
public:
    explicit TSignalCloser(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TSignalCloser() override;

private:
    void Dispatch();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier{nullptr};
};
