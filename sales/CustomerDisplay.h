// The customer display of the counter sale: a small numeric display on a
// serial port with lamps for the total, the amount paid and the change. The
// counter sale window owns one for its lifetime; nothing sent is checked, so
// a display that does not answer never stops a sale.
#pragma once

#include "platform/devices/Ports.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QWidget;

namespace sales {

// Lamp codes the counter passes with an amount.
enum DisplayLamp { LampTotal = 2, LampPaid = 3, LampChange = 4, LampClear = 5 };

// The rate of a display model: 2400, 9600, or 0 for a model not offered.
int displayBaud(const QString &model);
// The bytes of one message for the model (empty for a model not offered).
QByteArray displayMessage(const QString &model, int lamp, double amount);

class CustomerDisplay {
public:
    // model and port as the machine settings hold them (empty: no display).
    CustomerDisplay(QString model, QString port, devices::DeviceSetting portSetting = {});
    ~CustomerDisplay();
    CustomerDisplay(const CustomerDisplay &) = delete;
    CustomerDisplay &operator=(const CustomerDisplay &) = delete;

    // Opens the port once; a failure is shown and leaves the display off.
    void OpenCustomerDisplay(QWidget *parent);
    // Sends one message while the display is open.
    void ShowOnDisplay(int lamp, double amount);
    void CloseCustomerDisplay();
    bool isOpen() const { return bool(m_out); }

private:
    QString m_model;
    QString m_portName;
    devices::DeviceSetting m_portSetting;
    std::unique_ptr<devices::Port> m_out;
};

} // namespace sales
