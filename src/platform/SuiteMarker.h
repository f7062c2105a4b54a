#pragma once

#include <QString>

// The sign, for the suite's other programs, that one of its programs runs on this
// root: a shared advisory lock (flock) on one file, "Ondelia 3.4", that every suite
// program holds for its whole run. Any number of programs hold it together; one that
// wants to know whether any runs asks for it alone (anyHolder), without waiting. The
// system releases it when the process ends, however it ends.
class SuiteMarker {
public:
    explicit SuiteMarker(QString nativePath) : m_path(std::move(nativePath)) {}
    ~SuiteMarker();
    SuiteMarker(const SuiteMarker&) = delete;
    SuiteMarker& operator=(const SuiteMarker&) = delete;

    // Takes the shared lock (the file and its folder made if need be); false when
    // the file cannot be opened. Holding it twice changes nothing.
    bool hold();
    bool held() const { return m_fd >= 0; }

    // Whether a program (another process) holds the marker at "nativePath".
    static bool anyHolder(const QString& nativePath);

private:
    QString m_path;
    int m_fd = -1;
};
