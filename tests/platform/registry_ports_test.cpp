/*
 * Checks registry_device_ports against a fake registry: a port from the port map is listed only
 * when an instance under one of the two device keys carries it in brackets in its FriendlyName.
 * Results follow the port map's order, each port appears once, and unreadable map values are
 * reported in failures while the rest are still listed.
 */
#include "platform/registry_ports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_registry.h"

namespace korvan::platform {
namespace {

using test::FakeRegistry;
using test::kFirst;
using test::kOther;
using test::kSecond;

using Names = std::vector<std::string>;

TEST(RegistryPorts, MatchedPortsInTheOrderOfThePortMap) {
    FakeRegistry registry;
    registry.map_port("\\Device\\USBSER001", "COM7");
    // COM1 has no matching instance, so it is dropped; COM7 comes before COM3 because the map
    // lists it first, not because of the device keys' order.
    registry.map_port("\\Device\\Serial0", "COM1");
    registry.map_port("\\Device\\USBSER000", "COM3");
    registry.add_instance(kFirst, "5&1a2b", "Virtual COM Port (COM3)");
    registry.add_instance(kSecond, "6&3c4d", "USB Serial (COM7)");
    EXPECT_EQ(registry_device_ports(registry).names, (Names{"COM7", "COM3"}));
}

TEST(RegistryPorts, ThePortMustStandInBracketsOfAFriendlyName) {
    FakeRegistry registry;
    registry.map_port("a", "COM1");
    registry.map_port("b", "COM10");
    registry.map_port("c", "COM2");
    // "(COM10)" must not also count as COM1, and COM2 written without brackets does not count, so
    // only COM10 is listed.
    registry.add_instance(kFirst, "i1", "Virtual COM Port (COM10)");
    registry.add_instance(kFirst, "i2", "Virtual COM Port COM2");
    EXPECT_EQ(registry_device_ports(registry).names, (Names{"COM10"}));
}

TEST(RegistryPorts, OnlyTheTwoSupportedDeviceKindsCount) {
    FakeRegistry registry;
    registry.map_port("a", "COM4");
    registry.add_instance(kOther, "i1", "USB Serial Port (COM4)");
    EXPECT_TRUE(registry_device_ports(registry).names.empty());
}

TEST(RegistryPorts, APortNamedByBothKindsIsListedOnce) {
    FakeRegistry registry;
    registry.map_port("a", "COM5");
    registry.add_instance(kFirst, "i1", "Port (COM5)");
    // Both instances name COM5, yet the result holds it once.
    registry.add_instance(kSecond, "i2", "Port (COM5)");
    EXPECT_EQ(registry_device_ports(registry).names, (Names{"COM5"}));
}

TEST(RegistryPorts, InstancesWithoutAFriendlyNameAreSkipped) {
    FakeRegistry registry;
    registry.map_port("a", "COM5");
    registry.add_instance(kFirst, "i1", "");
    EXPECT_TRUE(registry_device_ports(registry).names.empty());
}

TEST(RegistryPorts, AnUnreadableMapValueIsReportedAndTheRestListed) {
    FakeRegistry registry;
    registry.map_unreadable("\\Device\\Broken", 234);
    registry.map_port("b", "COM6");
    registry.add_instance(kFirst, "i1", "Port (COM6)");
    const RegistryPorts found = registry_device_ports(registry);
    EXPECT_EQ(found.names, (Names{"COM6"}));
    EXPECT_EQ(found.failures,
              (Names{"Failed read value for key \"\\Device\\Broken\". Err code: 234"}));
}

TEST(RegistryPorts, NothingWithoutAPortMapOrDeviceKeys) {
    FakeRegistry empty;
    EXPECT_TRUE(registry_device_ports(empty).names.empty());
    FakeRegistry map_only;
    map_only.map_port("a", "COM3");
    // A port map alone gives nothing: without instances under the device keys no port is matched.
    EXPECT_TRUE(registry_device_ports(map_only).names.empty());
}

}  // namespace
}  // namespace korvan::platform
