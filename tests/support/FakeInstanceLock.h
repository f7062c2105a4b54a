#pragma once

#include "platform/InstanceLock.h"

// Another copy runs as long as the test says so; counts the questions.
class FakeInstanceLock final : public InstanceLock {
public:
    bool otherRunning = false;
    bool unreadable = false; // another user's lock that nobody holds
    int asked = 0;

    bool unreadableAndFree() const override { return unreadable; }
    QString path() const override { return QStringLiteral("/var/lib/trelvo/c/KZ3_Trelvo.lock"); }

    bool otherCopyRunning() override {
        ++asked;
        return otherRunning;
    }
};
