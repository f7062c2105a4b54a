#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the main thread (self-pipe), so the
// program stops through its ordinary unload instead of dying in a signal handler;
// SIGHUP, the service manager's reload, likewise into a request to read the
// settings again.
// The application's quit request is one too: the desktop's session manager sends it
// when the session really ends (its save request, sent also before a log-out that
// the person may still cancel, is not one). It is taken here, before the toolkit
// closes the windows one by one, which would ask the quit question.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    static constexpr int SessionEnd = 0; // the signal number of the session's end

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);
    void reloadRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};
