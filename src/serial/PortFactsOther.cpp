// Systems without the Linux sources of port facts: the port's existence and identity from Qt's port
// information; who may open it and who holds it stay unknown, and the diagnosis says less.

#include "serial/PortFacts.h"

#include <QSerialPortInfo>

namespace vexa {

PortFacts GatherPortFacts(const std::string& portName)
{
    PortFacts facts;
    facts.name = portName;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.portName().toStdString() != portName && info.systemLocation().toStdString() != portName)
            continue;
        facts.exists = true;
        facts.description = info.description().toStdString();
        facts.manufacturer = info.manufacturer().toStdString();
        facts.serialNumber = info.serialNumber().toStdString();
        facts.usb = info.hasVendorIdentifier();
        facts.vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
        facts.productId = info.hasProductIdentifier() ? info.productIdentifier() : 0;
    }
    return facts;
}

SystemFacts GatherSystemFacts()
{
    return {};
}

}  // namespace vexa
