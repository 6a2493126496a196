// Ports for tests: every opening is recorded with its target, rate and the
// bytes written; chosen port names fail to open, to write or to close.
#pragma once

#include "Ports.h"

#include <QSet>
#include <vector>

namespace devices {

class RecordingPorts : public Ports {
public:
    struct Opening {
        Target target;
        int baud = 0;
        QByteArray bytes;
        bool closed = false;
    };

    // Names as in Target::name ("COM2", a printer queue, "" for the default printer).
    RecordingPorts &failOpen(const QString &name) { m_failOpen.insert(name); return *this; }
    RecordingPorts &failWrite(const QString &name) { m_failWrite.insert(name); return *this; }
    RecordingPorts &failClose(const QString &name) { m_failClose.insert(name); return *this; }

    const std::vector<Opening> &openings() const { return m_openings; }
    // Every byte written to the name, over all its openings.
    QByteArray bytesTo(const QString &name) const;

    std::unique_ptr<Port> open(const Target &target, int baud = 0) override;
    QStringList printers() override { return m_printers; }
    void setPrinters(QStringList names) { m_printers = std::move(names); }

private:
    QStringList m_printers;
    friend class RecordedPort;
    std::vector<Opening> m_openings;
    QSet<QString> m_failOpen, m_failWrite, m_failClose;
};

// Installs a RecordingPorts for its lifetime and puts the previous ports back.
class ScopedRecordingPorts {
public:
    ScopedRecordingPorts();
    ~ScopedRecordingPorts();
    ScopedRecordingPorts(const ScopedRecordingPorts &) = delete;
    ScopedRecordingPorts &operator=(const ScopedRecordingPorts &) = delete;
    RecordingPorts *operator->() { return m_ports; }
    RecordingPorts &operator*() { return *m_ports; }

private:
    RecordingPorts *m_ports; // owned by the ports slot while installed
    std::unique_ptr<Ports> m_previous;
};

} // namespace devices
