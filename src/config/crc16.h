// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, no final
// XOR. Protects the payload of sealed containers (login challenge, encrypted
// configuration files). Pure; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan {

std::uint16_t crc16_modbus(const std::uint8_t* bytes, std::size_t length);

}  // namespace korvan
