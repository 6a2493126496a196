/*
 * Records what is sent to ports instead of sending it. open adds an entry to m_openings and
 * returns a RecordedPort that writes into that entry, and names registered as failing throw
 * DeviceError at the matching step. The scoped class swaps such a recorder in through setPorts and
 * restores the earlier object when destroyed.
 */
#include "RecordingPorts.h"

namespace devices {

class RecordedPort : public Port {
public:
    RecordedPort(RecordingPorts &owner, size_t index) : m_owner(owner), m_index(index) {}
    void write(const QByteArray &bytes) override
    {
        auto &o = m_owner.m_openings.at(m_index);
        // A failing write throws before its bytes are recorded.
        if (m_owner.m_failWrite.contains(o.target.name))
            throw DeviceError(o.target.name + QStringLiteral(": 写入失败"));
        o.bytes += bytes;
    }
    void close() override
    {
        auto &o = m_owner.m_openings.at(m_index);
        if (m_owner.m_failClose.contains(o.target.name))
            throw DeviceError(o.target.name + QStringLiteral(": 关闭失败"));
        o.closed = true;
    }

private:
    RecordingPorts &m_owner;
    // An index, not a pointer, because m_openings may move its entries when another port is
    // opened.
    size_t m_index;
};

QByteArray RecordingPorts::bytesTo(const QString &name) const
{
    QByteArray all;
    for (const auto &o : m_openings)
        if (o.target.name == name)
            all += o.bytes;
    return all;
}

std::unique_ptr<Port> RecordingPorts::open(const Target &target, int baud)
{
    if (m_failOpen.contains(target.name))
        throw DeviceError(target.name + QStringLiteral(": 设备不存在"));
    m_openings.push_back({target, baud, {}, false});
    return std::make_unique<RecordedPort>(*this, m_openings.size() - 1);
}

ScopedRecordingPorts::ScopedRecordingPorts()
{
    auto p = std::make_unique<RecordingPorts>();
    m_ports = p.get();
    m_previous = setPorts(std::move(p));
}

ScopedRecordingPorts::~ScopedRecordingPorts()
{
    setPorts(std::move(m_previous));
}

} // namespace devices
