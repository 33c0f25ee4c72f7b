#pragma once
// What the port lists need of the source they drive: which device, at what speed, open or
// closed. The port link (link/port_link.h) is the one every front end drives. Std only.
#include <cstdint>
#include <string>

namespace tolvanic {

class PortControl {
public:
    virtual ~PortControl() = default;

    virtual void setComNumber(int n) = 0; // takes effect at the next opening
    virtual int comNumber() const = 0;
    virtual void setBaud(std::int32_t baud) = 0; // at once on an open port; throws SerialError when refused
    virtual std::int32_t baud() const = 0;
    virtual void setOpen(bool open) = 0; // throws SerialError when a device refuses
    virtual bool isOpen() const = 0;
    virtual void useGpsd(bool on) = 0;   // the next opening reads gpsd in place of a device
    virtual void setMonitoring(bool on) = 0; // the receive light
    // The device that the next opening uses, for the reasons of a refusal.
    virtual std::string deviceFile() const = 0;
};

} // namespace tolvanic
