/*
 * Creates platform ports through an installed factory when one is set, otherwise as real Qt serial
 * ports; installing an empty factory restores the real ones.
 */
#include "serial/PlatformPort.h"

#include "serial/QtSerialPlatformPort.h"

namespace vexa {

namespace {
PortFactory& factory()
{
    static PortFactory f;
    return f;
}
}  // namespace

std::unique_ptr<PlatformPort> MakePlatformPort(const std::string& name)
{
    if (factory())
        return factory()(name);
    return std::make_unique<QtSerialPlatformPort>();
}

bool SystemPortsInUse()
{
    return !factory();
}

PortFactory InstallPortFactory(PortFactory f)
{
    PortFactory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

}  // namespace vexa
