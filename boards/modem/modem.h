// The WiFi modem, emulated on the host. The firmware reaches it only through
// serial port 1 (EmuModemReceive is the port's writer; its bytes for the
// firmware go out through modem_port_reader, modem_port.h) and pins 8
// (power-on) and 12 (carrier). Connections are real TCP connections of the host; the WiFi
// itself is acted out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Password that makes an acted-out WiFi join fail, so the firmware's failure
// paths can be tried without a real network.
inline constexpr const char* kModemDefaultTestPassword = "wrong";
// Any reachable IPv4 address serves: a UDP connect sends nothing; it only lets
// the host pick the local address it would use.
inline constexpr const char* kModemDefaultProbeAddress = "9.9.9.9";

struct ModemSettings {
  std::string test_password = kModemDefaultTestPassword;
  std::string probe_address = kModemDefaultProbeAddress;  // numeric IPv4, port 53
  // How long a send may wait for room before the call is dropped as dead.
  int32_t send_timeout_ms = 5000;
};
ModemSettings EmuModemGetSettings();
void EmuModemSetSettings(const ModemSettings& settings);

// ---- Entry points for main ------------------------------------------------------
void EmuModemStart();                                  // once, before the firmware runs
void EmuModemReceive(const uint8_t* bytes, size_t n);  // port-1 writer (EmuSetModemPortWriter)
void EmuModemPowerOn();                                // pin-8 rising edge (HostHooks::modem_power_on)
bool EmuModemHasSocket();                              // carrier, pin 12 (HostHooks::modem_has_socket)
void EmuModemReboot();                                 // the script runner's modemboot

// Reads VELKA_MODEM_CORRUPT, VELKA_MODEM_CLOCK and VELKA_MODEM_LOG (EmuModemStart
// does this first).
void EmuModemConfigureFromEnvironment();

// ---- Pieces shared by the interpreter and the connection side ----------------------
// Splits "host:port", "host port" or "host" (then the default port, 0 = none).
// Double quotes are removed and the text trimmed; the port must be 1 to 65535.
bool EmuModemSplitAddress(const std::string& text, std::string& host, uint16_t& port,
                          uint16_t default_port);
// Connects a TCP stream socket (8 s per address); the descriptor or -1.
int EmuTcpConnect(const std::string& host, uint16_t port);
// CRC-8 with the reflected polynomial 0x8C, initial value 0.
uint8_t EmuModemCrc8(const uint8_t* bytes, size_t n);
void EmuModemSocketThread();
