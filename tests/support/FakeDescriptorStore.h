#pragma once

#include "platform/DescriptorStore.h"

#include <QByteArray>

#include <utility>
#include <vector>

#include <unistd.h>

// A service manager's descriptor store in memory: what is kept is a copy (dup) held
// under its name until forgotten; handOn() gives it to the "next process" as
// inherited descriptors.
class FakeDescriptorStore final : public DescriptorStore {
public:
    ~FakeDescriptorStore() override {
        for (const Inherited& kept : m_kept) {
            ::close(kept.fd);
        }
        for (const Inherited& given : m_given) {
            ::close(given.fd);
        }
    }
    bool available() const override { return true; }
    std::vector<Inherited> takeInherited() override { return std::exchange(m_given, {}); }
    bool keep(int fd, const QByteArray& name) override {
        m_kept.push_back(Inherited{name, ::dup(fd)});
        return true;
    }
    void forget(const QByteArray& name) override {
        std::erase_if(m_kept, [&name](const Inherited& kept) {
            if (kept.name == name) {
                ::close(kept.fd);
                return true;
            }
            return false;
        });
    }
    bool settle() override { return true; }
    bool stopIsRestart() override { return restart; }

    // The process ends: its next one inherits a copy of what is kept.
    void handOn() {
        for (const Inherited& kept : m_kept) {
            m_given.push_back(Inherited{kept.name, ::dup(kept.fd)});
        }
    }
    const std::vector<Inherited>& kept() const { return m_kept; }
    std::vector<int> keptUnder(const QByteArray& prefix) const {
        std::vector<int> fds;
        for (const Inherited& kept : m_kept) {
            if (kept.name.startsWith(prefix)) {
                fds.push_back(kept.fd);
            }
        }
        return fds;
    }

    bool restart = true;

private:
    std::vector<Inherited> m_kept;
    std::vector<Inherited> m_given;
};
