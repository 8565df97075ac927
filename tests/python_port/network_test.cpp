// Sockets and network.WLAN over the real emulated modem, with a TCP peer on
// 127.0.0.1: one connection at a time, pseudo addresses for host names, the
// receive time-outs, and the station interface's queries.
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "boards/modem/modem.h"
#include "python/py_errno.h"
#include "python/velka_module.h"
#include "tests/support/net_fixture.h"
#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

class Network : public Zorbel {
 protected:
  void SetUp() override {
    Zorbel::SetUp();
    install_velka_module();
    test_support::WireModem();
    EmuModemStart();
    net_test::EmptyPortOne();
    net_test::ResetDriver();
    modem_init();
    ASSERT_EQ(modem_restart(MODEM_RESTART_MS), 0);
    repl_start(nullptr);
    ASSERT_TRUE(python_alive());
    run("import socket, network, velka");
  }
  void TearDown() override {
    python_stop();
    if (net_connected()) net_hang_up();
    EmuModemPowerOn();
    test_support::UnwireModem();
    net_test::EmptyPortOne();
    net_test::ResetDriver();
    Zorbel::TearDown();
  }
  // The errno number of what the statement raises (0: nothing, -1: not an OSError).
  int errno_of(const std::string& source) {
    try {
      exec(source);
    } catch (pykit::PyError& e) {
      if (!pykit::is_instance(e.exc, pykit::builtin_exception("OSError"))) return -1;
      try {
        return static_cast<int>(pykit::to_int(pykit::get_attr(e.exc, "errno")));
      } catch (pykit::PyError&) {
        return -2;
      }
    }
    return 0;
  }
};

TEST_F(Network, NamesGetPseudoAddressesAndStaleOnesAreUnreachable) {
  EXPECT_EQ(eval("socket.getaddrinfo('first.example', 80)[0][4]"), "('0.0.1.1', 80)");
  EXPECT_EQ(eval("socket.getaddrinfo('first.example', 81)[0][4][0]"), "'0.0.1.1'");
  run("for n in ('b.example', 'c.example', 'd.example', 'e.example'): socket.getaddrinfo(n, 80)");
  // The fifth name took the first slot with the next generation.
  EXPECT_EQ(eval("socket.getaddrinfo('e.example', 80)[0][4][0]"), "'0.0.2.1'");
  EXPECT_EQ(errno_of("s = socket.socket()\ntry:\n  s.connect(('0.0.1.1', 80))\nfinally:\n  s.close()"),
            PY_EHOSTUNREACH);
  EXPECT_EQ(errno_of("socket.getaddrinfo('x' * 64, 80)"), PY_EINVAL);
}

TEST_F(Network, OneConnectionCarriesDataAndOwnsTheModemUntilClosed) {
  net_test::Peer peer;
  std::string port = std::to_string(peer.port());
  run("s = socket.socket()\ns.connect(socket.getaddrinfo('localhost', " + port + ")[0][4])");
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(net_connected());
  run("s.send(b'ping\\n')");
  EXPECT_EQ(peer.Receive(5), "ping\n");
  ASSERT_TRUE(peer.Send("pong"));
  run("got = b''\nwhile len(got) < 4: got += s.recv(10)");
  EXPECT_EQ(eval("got"), "b'pong'");

  // The modem is taken: another socket and the NET: drive refuse.
  EXPECT_EQ(errno_of("socket.socket()"), PY_EALREADY);
  EXPECT_EQ(errno_of("velka.netconnect('localhost', 16384)"), PY_EALREADY);

  // Nothing waiting: a non-blocking socket says so at once, a time-out expires.
  EXPECT_EQ(errno_of("s.setblocking(False)\ns.recv(10)"), PY_EAGAIN);
  uint32_t start = EmuMillis();
  EXPECT_EQ(errno_of("s.settimeout(0.2)\ns.recv(10)"), PY_ETIMEDOUT);
  EXPECT_GE(EmuMillis() - start, 200u);

  // The peer closing gives an empty read.
  peer.CloseClient();
  run("s.settimeout(None)\nend = s.recv(10)");
  EXPECT_EQ(eval("end"), "b''");
  run("s.close()");
  EXPECT_FALSE(net_connected());

  // Free again: a new socket connects.
  net_test::Peer second;
  run("t = socket.socket()\nt.connect(('127.0.0.1', " + std::to_string(second.port()) + "))");
  ASSERT_TRUE(second.Accept());
  run("t.close()");
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(errno_of("u = socket.socket()\ntry:\n  u.send(b'x')\nfinally:\n  u.close()"), PY_ENOTCONN);
}

TEST_F(Network, StationInterface) {
  EXPECT_EQ(eval("network.WLAN(1)"), "raised ValueError('only STA')");
  run("w = network.WLAN(network.STA_IF)");
  EXPECT_EQ(eval("(network.WLAN() is w, type(w) is network.WLAN)"), "(True, True)");
  EXPECT_EQ(eval("(w.active(), w.IF_STA, w.STAT_GOT_IP, network.AP_IF)"), "(True, 0, 3, 1)");
  EXPECT_EQ(eval("w.config('mac')"), "b'\\x02Nw\\x00\\x00\\x01'");
  EXPECT_EQ(eval("w.config('ssid')"), "'host network'");
  EXPECT_EQ(eval("w.config('hostname')"), "'velka'");
  EXPECT_EQ(eval("w.config('nope')"), "raised ValueError('unknown config param')");
  EXPECT_EQ(eval("w.config(mac=b'x')"), "raised ValueError('config is read-only')");
  EXPECT_EQ(errno_of("w.disconnect()"), PY_EOPNOTSUPP);
  EXPECT_EQ(eval("w.ipconfig('dhcp4', 'gw4')"), "raised ValueError('one parameter')");
  EXPECT_EQ(eval("w.ipconfig(addr4=('10.0.0.2', '255.0.0.0'))"), "raised ValueError('addr4 and gw4 together')");
  EXPECT_EQ(eval("w.ifconfig(('10.0.0.2', '255.255.255.0', '10.0.0.1', '1234567890.123456'))"),
            "raised ValueError('not an IPv4 address')");
  EXPECT_EQ(eval("w.status('x')"), "raised ValueError('unknown status param')");
  EXPECT_EQ(eval("w.isconnected() == (w.status() == 3)"), "True");

  // Static settings go to the modem with the join and come back from it in
  // their own places.
  run("w.ifconfig(('10.0.0.2', '255.255.255.0', '10.0.0.1', '10.0.0.53'))\nw.connect('host network', 'pw')");
  EXPECT_EQ(eval("w.ifconfig()[1:]"), "('255.255.255.0', '10.0.0.1', '10.0.0.53')");
  EXPECT_EQ(eval("(w.ipconfig('dhcp4'), w.ipconfig('addr4')[1], w.ipconfig('gw4'))"),
            "(False, '255.255.255.0', '10.0.0.1')");
  run("w.ifconfig('dhcp')\nw.connect('host network', 'pw')");
  EXPECT_EQ(eval("w.ifconfig()[1:]"), "('0.0.0.0', '0.0.0.0', '0.0.0.0')");
}


// The /rom HTTP module over a socket: a request goes out, naming the server's
// port beside its name, and a chunked answer comes back whole.
TEST_F(Network, RequestsGetsAChunkedAnswer) {
  net_test::Peer peer;
  std::string request;
  const std::string wanted = "GET /x HTTP/1.1\r\nHost: localhost:" + std::to_string(peer.port()) +
                             "\r\nConnection: close\r\n\r\n";
  std::thread server([&] {
    if (!peer.Accept()) return;
    request = peer.Receive(wanted.size());
    peer.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
              "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    peer.CloseClient();
  });
  run("import requests\nr = requests.get('http://localhost:" + std::to_string(peer.port()) + "/x')");
  server.join();
  EXPECT_EQ(request, wanted);
  EXPECT_EQ(eval("(r.status_code, r.reason, r.text)"), "(200, 'OK', 'hello world')");
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(eval("requests.get('https://x')"), "raised ValueError('https needs TLS, which this machine has not')");

  // The host ends at the path, the query or the fragment; the fragment is not sent.
  for (const auto& [url, parts] : std::vector<std::pair<std::string, std::string>>{
           {"http://h", "('h', 80, '/')"},
           {"http://h:8080/a/b?c=d", "('h', 8080, '/a/b?c=d')"},
           {"http://h?q=1", "('h', 80, '/?q=1')"},
           {"http://h:81?q=1#top", "('h', 81, '/?q=1')"},
           {"http://h/page#top", "('h', 80, '/page')"},
           {"http://h#top", "('h', 80, '/')"}}) {
    EXPECT_EQ(eval("requests._split_url('" + url + "')"), parts) << url;
  }
}


// One MQTT packet from the client as a broker reads it: the type byte, then
// as many bytes as the packet's length field says ("" when they do not come).
std::string MqttPacket(net_test::Peer& peer) {
  std::string type = peer.Receive(1);
  if (type.size() != 1) return "";
  size_t size = 0;
  for (int shift = 0;; shift += 7) {
    std::string b = peer.Receive(1);
    if (b.size() != 1) return "";
    size |= size_t(b[0] & 0x7F) << shift;
    if (!(b[0] & 0x80)) break;
  }
  std::string body = peer.Receive(size);
  return body.size() == size ? type + body : "";
}

// The /rom MQTT client against a broker that reads packets by their length
// fields: names beyond ASCII are counted in bytes, a published QoS 1 message
// waits for its acknowledgement and one received is acknowledged.
TEST_F(Network, MqttClientTalksToABroker) {
  net_test::Peer peer;
  std::vector<std::string> packets;
  std::thread broker([&] {
    if (!peer.Accept()) return;
    packets.push_back(MqttPacket(peer));  // CONNECT
    peer.Send(std::string("\x20\x02\x00\x00", 4));
    packets.push_back(MqttPacket(peer));  // SUBSCRIBE
    peer.Send(std::string("\x90\x03\x00\x01\x01", 5));
    packets.push_back(MqttPacket(peer));  // PUBLISH, QoS 1
    peer.Send(std::string("\x40\x02\x00\x02", 4));
    peer.Send(std::string("\x32\x0a\x00\x01t\x00\x07hello", 12));
    packets.push_back(MqttPacket(peer));  // PUBACK
    packets.push_back(MqttPacket(peer));  // DISCONNECT
    peer.CloseClient();
  });
  run("from umqtt.simple import MQTTClient\ngot = []\n"
      "c = MQTTClient('v\\u00e9lka', 'localhost', " + std::to_string(peer.port()) +
      ", user='\\u00e9', password='p\\u00e9')\nc.set_callback(lambda t, m: got.append((t, m)))\n"
      "c.connect()\nc.subscribe('t', 1)\nc.publish('t', 'x', qos=1)\nc.wait_msg()\n"
      "c.disconnect()");
  broker.join();
  ASSERT_EQ(packets.size(), 5u);
  EXPECT_EQ(packets[0], std::string("\x10\x00\x04MQTT\x04\xC2\x00\x00\x00\x06v\xC3\xA9lka\x00\x02\xC3\xA9\x00\x03p\xC3\xA9", 28));
  EXPECT_EQ(packets[1], std::string("\x82\x00\x01\x00\x01t\x01", 7));
  EXPECT_EQ(packets[2], std::string("\x32\x00\x01t\x00\x02x", 7));
  EXPECT_EQ(packets[3], std::string("\x40\x00\x07", 3));
  EXPECT_EQ(packets[4], std::string("\xE0", 1));
  EXPECT_EQ(eval("got"), "[(b't', b'hello')]");
  EXPECT_FALSE(net_connected());
}

// A broker that refuses the client: MQTTException with its code, and the
// modem is free again, so the next try connects. A connection the broker
// drops gives OSError 5, and connecting again with the same client works.
TEST_F(Network, MqttClientLetsTheModemGoWhenRefusedOrDropped) {
  net_test::Peer peer;
  std::thread broker([&] {
    for (char code : {'\x05', '\x00', '\x00'}) {
      if (!peer.Accept()) return;
      MqttPacket(peer);
      peer.Send(std::string("\x20\x02\x00", 3) + code);
      peer.Receive(1, 300);  // the client hangs up, or waits for a message
      peer.CloseClient();
    }
  });
  run("from umqtt.simple import MQTTClient, MQTTException\n"
      "c = MQTTClient('velka', 'localhost', " + std::to_string(peer.port()) + ", user='u', password='bad')\n"
      "try:\n c.connect()\nexcept MQTTException as e:\n refused = e.args\n"
      "free = not velka.netconnected()\nc.password = 'good'\nc.connect()\n"
      "try:\n c.wait_msg()\nexcept OSError as e:\n dropped = e.args[0]\n"
      "c.connect()\nc.disconnect()");
  broker.join();
  EXPECT_EQ(eval("(refused, free, dropped)"), "((5,), True, 5)");
  EXPECT_FALSE(net_connected());
}

// The /rom line module: a line only partly come when the time runs out is
// kept for the next read, not handed over as a line of its own; the text
// left when the other side closes is the last line.
TEST_F(Network, NetKeepsALinePartlyComeForTheNextRead) {
  net_test::Peer peer;
  run("import net\nc = net.connect('localhost', " + std::to_string(peer.port()) + ")");
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.Send("hel"));
  run("first = c.read_line(0.3)");
  ASSERT_TRUE(peer.Send("lo\r\nlast"));
  peer.CloseClient();
  run("rest = list(c.lines(2))\nc.close()");
  EXPECT_EQ(eval("(first, rest)"), "(None, ['hello', 'last'])");
  EXPECT_FALSE(net_connected());
}

}  // namespace
