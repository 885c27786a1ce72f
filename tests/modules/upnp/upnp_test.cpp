/*
 * Checks the UPnP client classes against a small HTTP server run inside the test process, so no
 * real router or network search is needed. A test builds a FakeGateway, points a device at its
 * URL, makes calls and then compares both the result codes and the SOAP requests the server
 * recorded. The server thread and the test thread share the request list and the answer settings
 * under one mutex, while an atomic flag ends the thread. The probe test feeds the library a
 * hand-built search answer in place of a discovered one. Expected errors are counted through
 * ReportCounter, whose totals run on through a test, so adding a failing call shifts the later
 * counts.
 */
#include "modules/upnp/upnp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <miniupnpc/upnpdev.h>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A gateway on 127.0.0.1 that serves its description and answers the SOAP actions the client
// sends, one connection per request, keeping every request it saw. Its server thread reads the
// answers' settings under the lock: the socket between them orders nothing a race checker sees.
class FakeGateway {
public:
    // A public address, so the library takes the gateway as connected.
    void set_external_address(const std::string &p_address) {
        std::lock_guard<std::mutex> guard(lock);
        external_address = p_address;
    }
    // A UPnP error code to answer AddPortMapping with; 0 accepts.
    void set_add_mapping_error(int p_code) {
        std::lock_guard<std::mutex> guard(lock);
        add_mapping_error = p_code;
    }

    FakeGateway() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so parallel runs do not collide. getsockname
        // below reads back the number that url() and the destructor need.
        addr.sin_port = 0;
        EXPECT_EQ(bind(listener, (sockaddr *)&addr, sizeof(addr)), 0);
        // Listening begins before the constructor returns, so a client that connects at once waits
        // in the backlog even if the thread has not reached accept yet.
        EXPECT_EQ(listen(listener, 16), 0);
        socklen_t len = sizeof(addr);
        getsockname(listener, (sockaddr *)&addr, &len);
        port = ntohs(addr.sin_port);
        worker = std::thread([this]() { serve(); });
    }

    ~FakeGateway() {
        // Set before the waking connection is made: serve() tests the flag right after accept
        // returns, and would otherwise treat that connection as a request.
        stopping = true;
        // Wake the accept with one last connection.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connect(s, (sockaddr *)&addr, sizeof(addr));
        close(s);
        // The join comes before closing the listener and before the members die, since serve()
        // uses both. Destroying a thread that is still joinable would end the process.
        worker.join();
        close(listener);
    }

    std::string url(const std::string &p_path) const { return "http://127.0.0.1:" + std::to_string(port) + p_path; }

    // Returns a copy made under the lock, so the caller can inspect it while the server thread
    // goes on appending.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }

    // The body of the last request whose head names p_action.
    std::string last_body(const std::string &p_action) {
        std::lock_guard<std::mutex> guard(lock);
        // Searches from the newest request back, so a repeated action yields its latest body. The
        // SOAPAction header ends in the action name and a quote, as in #AddPortMapping", and
        // matching both marks keeps a longer or shorter name from matching.
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->find("#" + p_action + "\"") != std::string::npos) {
                return it->substr(it->find("\r\n\r\n") + 4);
            }
        }
        // An empty string makes a caller's find() return npos, so its expectation fails instead of
        // the test crashing.
        return std::string();
    }

private:
    int listener = -1;
    uint16_t port = 0;
    // Atomic because the destructor writes it and the server thread reads it without taking the
    // lock.
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::vector<std::string> seen;             // guarded by lock
    // The default that the port request test expects back from query_external_address.
    std::string external_address = "8.8.4.4"; // guarded by lock
    int add_mapping_error = 0;                  // guarded by lock
    std::thread worker;                         // last: started once everything it reads exists

    static std::string soap(const std::string &p_inner) {
        return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
               p_inner + "</s:Body></s:Envelope>\r\n";
    }

    // Caller holds the lock.
    std::string answer(const std::string &p_request) {
        const std::string service = "urn:schemas-upnp-org:service:WANIPConnection:1";
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // description nests WANDevice and WANConnectionDevice because the library looks for the
        // connection service there, and its /ctl control URL is what a successful probe must
        // report.
        if (p_request.rfind("GET /desc.xml", 0) == 0) {
            return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                   "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                   "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
                   "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
                   "<serviceList><service>"
                   "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
                   "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/cif</controlURL>"
                   "<eventSubURL>/cif_ev</eventSubURL><SCPDURL>/cif.xml</SCPDURL></service></serviceList>"
                   "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
                   "<serviceList><service><serviceType>" +
                   service +
                   "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
                   "<controlURL>/ctl</controlURL><eventSubURL>/ev</eventSubURL><SCPDURL>/scpd.xml</SCPDURL>"
                   "</service></serviceList></device></deviceList></device></deviceList></device></root>\r\n";
        }
        if (p_request.rfind("GET ", 0) == 0) {
            // serve() turns an empty answer into a 404.
            return std::string(); // nothing else to fetch
        }
        if (p_request.find("#GetStatusInfo\"") != std::string::npos) {
            return soap("<u:GetStatusInfoResponse xmlns:u=\"" + service +
                        "\"><NewConnectionStatus>Connected</NewConnectionStatus>"
                        "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError><NewUptime>10</NewUptime>"
                        "</u:GetStatusInfoResponse>");
        }
        if (p_request.find("#GetExternalIPAddress\"") != std::string::npos) {
            return soap("<u:GetExternalIPAddressResponse xmlns:u=\"" + service + "\"><NewExternalIPAddress>" +
                        external_address + "</NewExternalIPAddress></u:GetExternalIPAddressResponse>");
        }
        // With the error at 0 this case is skipped and AddPortMapping gets the plain acceptance at
        // the end.
        if (p_request.find("#AddPortMapping\"") != std::string::npos && add_mapping_error) {
            return soap("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                        std::to_string(add_mapping_error) +
                        "</errorCode><errorDescription>refused</errorDescription></UPnPError></detail></s:Fault>");
        }
        // Any other action gets an empty success response named after it. The name lies between
        // the # and the next quote: for #DeletePortMapping" the quote is 18 past the #, so 18 - 1
        // = 17 characters are taken.
        const size_t hash = p_request.find("#");
        const std::string action = p_request.substr(hash + 1, p_request.find('"', hash) - hash - 1);
        return soap("<u:" + action + "Response xmlns:u=\"" + service + "\"></u:" + action + "Response>");
    }

    // Handles one connection at a time until told to stop: reads a whole request, records it,
    // builds the answer, sends it and closes.
    void serve() {
        while (true) {
            const int client = accept(listener, nullptr, nullptr);
            // The destructor's waking connection ends here, closed without being recorded or
            // answered.
            if (client < 0 || stopping) {
                if (client >= 0) {
                    close(client);
                }
                return;
            }
            std::string request;
            char buffer[4096];
            // The full request size, npos until the head has arrived. TCP may deliver head and
            // body in separate pieces, so one recv is not enough.
            size_t wanted = std::string::npos;
            while (wanted == std::string::npos || request.size() < wanted) {
                const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
                // A client that closes early or an error ends the reading, and what arrived so far
                // is still recorded and answered.
                if (got <= 0) {
                    break;
                }
                request.append(buffer, size_t(got));
                const size_t head_end = request.find("\r\n\r\n");
                if (wanted == std::string::npos && head_end != std::string::npos) {
                    size_t length = 0;
                    const size_t at = request.find("Content-Length:");
                    // The header counts only if it lies before the blank line, so body text cannot
                    // pass for it. The 15 skips "Content-Length:" and strtoul skips the space
                    // after it. Without the header the length stays 0, so a GET is complete at its
                    // blank line.
                    if (at != std::string::npos && at < head_end) {
                        length = std::strtoul(request.c_str() + at + 15, nullptr, 10);
                    }
                    // With the head ending at 200 and a length of 50, reading goes on until 200 +
                    // 4 + 50 = 254 bytes are in.
                    wanted = head_end + 4 + length;
                }
            }
            std::string body;
            bool refused = false;
            {
                // The request is recorded before the reply goes out, so a test whose call has
                // returned will find it. The answer and the refused flag are taken under one lock,
                // so body and status agree even if a test changes the error code meanwhile.
                std::lock_guard<std::mutex> guard(lock);
                seen.push_back(request);
                body = answer(request);
                refused = add_mapping_error && request.find("#AddPortMapping\"") != std::string::npos;
            }
            // SOAP over HTTP carries a fault with status 500, so a refusal needs that status as
            // well as the fault body.
            const char *status = body.empty()  ? "HTTP/1.1 404 Not Found\r\n"
                                 : refused     ? "HTTP/1.1 500 Internal Server Error\r\n"
                                               : "HTTP/1.1 200 OK\r\n";
            const std::string reply = std::string(status) +
                                      "Content-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
                                      "Content-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
            // MSG_NOSIGNAL makes a send to a client that has gone fail with an error instead of
            // raising SIGPIPE, which would kill the test program.
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }
};

// One search answer, laid out as the library lays out its own (strings in the entry's buffer).
UPNPDev *search_answer(const std::string &p_desc_url, const std::string &p_st) {
    const std::string usn = "uuid:test";
    // The 3 is for the terminators. With lengths 30, 10 and 9 the strings start at 0, 31 and 42
    // and end at 52, which is 30 + 10 + 9 + 3. It is all one calloc block, so the caller releases
    // everything with a single free().
    const size_t size = sizeof(UPNPDev) + p_desc_url.size() + p_st.size() + usn.size() + 3;
    UPNPDev *dev = (UPNPDev *)calloc(1, size);
    char *text = dev->buffer;
    dev->descURL = strcpy(text, p_desc_url.c_str());
    dev->st = strcpy(text + p_desc_url.size() + 1, p_st.c_str());
    dev->usn = strcpy(text + p_desc_url.size() + p_st.size() + 2, usn.c_str());
    return dev;
}

// Fills in by hand what a probe would find, so port requests can be tested without discovery. The
// local address differs from the loopback one, which lets a test recognise it in the request body.
Ref<UPNPDevice> gateway_device(FakeGateway &p_gateway) {
    Ref<UPNPDevice> device;
    device.instance();
    device->set_igd_control_url(p_gateway.url("/ctl").c_str());
    device->set_igd_service_type("urn:schemas-upnp-org:service:WANIPConnection:1");
    device->set_igd_our_addr("192.168.1.20");
    device->set_igd_status(UPNPDevice::IGD_STATUS_OK);
    return device;
}

} // namespace

// Zero and negative inputs are the library's own command statuses, positive ones are error codes
// sent by a gateway. The entries 717 and -6 show that codes without a mapping become the unknown
// error.
TEST(UPNPTest, ResultCodesOfCommandStatusesAndGatewayErrors) {
    const struct {
        int in;
        UPNP::UPNPResult out;
    } cases[] = {
        {0, UPNP::UPNP_RESULT_SUCCESS},
        {-1, UPNP::UPNP_RESULT_UNKNOWN_ERROR},
        {-2, UPNP::UPNP_RESULT_INVALID_ARGS},
        {-3, UPNP::UPNP_RESULT_HTTP_ERROR},
        {-4, UPNP::UPNP_RESULT_INVALID_RESPONSE},
        {-5, UPNP::UPNP_RESULT_MEM_ALLOC_ERROR},
        {402, UPNP::UPNP_RESULT_INVALID_ARGS},
        {403, UPNP::UPNP_RESULT_NOT_AUTHORIZED},
        {606, UPNP::UPNP_RESULT_NOT_AUTHORIZED},
        {501, UPNP::UPNP_RESULT_ACTION_FAILED},
        {714, UPNP::UPNP_RESULT_NO_SUCH_ENTRY_IN_ARRAY},
        {717, UPNP::UPNP_RESULT_UNKNOWN_ERROR},
        {718, UPNP::UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING},
        {725, UPNP::UPNP_RESULT_ONLY_PERMANENT_LEASE_SUPPORTED},
        {732, UPNP::UPNP_RESULT_INT_PORT_WILDCARD_NOT_PERMITTED},
        {733, UPNP::UPNP_RESULT_INCONSISTENT_PARAMETERS},
        {-6, UPNP::UPNP_RESULT_UNKNOWN_ERROR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UPNP::upnp_result(c.in), c.out) << c.in;
    }
}

TEST(UPNPTest, DeviceListAndGatewayChoice) {
    ReportCounter reports;
    UPNP upnp;
    EXPECT_TRUE(upnp.get_gateway().is_null()); // reported: the list is empty
    EXPECT_EQ(upnp.add_port_mapping(4000), UPNP::UPNP_RESULT_NO_GATEWAY);
    EXPECT_EQ(upnp.delete_port_mapping(4000), UPNP::UPNP_RESULT_NO_GATEWAY);
    EXPECT_EQ(upnp.query_external_address(), "");
    // Four calls on an empty list, four reports.
    EXPECT_EQ(reports.count(), 4);

    Ref<UPNPDevice> plain;
    plain.instance();
    Ref<UPNPDevice> gateway;
    gateway.instance();
    gateway->set_igd_status(UPNPDevice::IGD_STATUS_OK);
    upnp.add_device(plain);
    EXPECT_TRUE(upnp.get_gateway().is_null()); // a list without a valid gateway: quiet
    upnp.add_device(gateway);
    upnp.add_device(Ref<UPNPDevice>()); // refused
    EXPECT_EQ(upnp.get_device_count(), 2);
    EXPECT_EQ(upnp.get_gateway(), gateway);
    // Replaces the plain device, so both slots now hold the same gateway and removing slot 1
    // leaves it in slot 0.
    upnp.set_device(0, gateway);
    upnp.remove_device(1);
    EXPECT_EQ(upnp.get_device_count(), 1);
    EXPECT_EQ(upnp.get_device(0), gateway); // shared, never copied
    EXPECT_TRUE(upnp.get_device(1).is_null());
    upnp.remove_device(-1);
    // Three more since the last count: the null device, the read past the end and the removal at
    // -1.
    EXPECT_EQ(reports.count(), 7);

    // Arguments are checked before the list is dropped.
    EXPECT_EQ(upnp.discover(-1), UPNP::UPNP_RESULT_INVALID_PARAM);
    // 256 is the first TTL above the limit. The device count checked next shows that the refused
    // calls left the list alone.
    EXPECT_EQ(upnp.discover(2000, 256), UPNP::UPNP_RESULT_INVALID_PARAM);
    EXPECT_EQ(upnp.get_device_count(), 1);
    // Compares the condition's source text, so renaming the ttl parameter changes this string too.
    EXPECT_EQ(reports.reports().back().error, "Condition \"ttl > 255\" is true. Returned: UPNP_RESULT_INVALID_PARAM");

    upnp.set_discover_local_port(70000); // the range is only an editor hint
    EXPECT_EQ(upnp.get_discover_local_port(), 70000);
}

TEST(UPNPTest, PortRequestsReachTheGatewayAsSoapActions) {
    FakeGateway fake;
    Ref<UPNPDevice> device = gateway_device(fake);

    // Passes just the external port, so the checks below pin down the defaults: UDP, the same
    // internal port, the library's own description and a lease of 0.
    EXPECT_EQ(device->add_port_mapping(4000), UPNP::UPNP_RESULT_SUCCESS);
    const std::string add = fake.last_body("AddPortMapping");
    EXPECT_NE(add.find("<NewExternalPort>4000</NewExternalPort>"), std::string::npos) << add;
    EXPECT_NE(add.find("<NewProtocol>UDP</NewProtocol>"), std::string::npos);
    EXPECT_NE(add.find("<NewInternalPort>4000</NewInternalPort>"), std::string::npos); // 0: the same port
    EXPECT_NE(add.find("<NewInternalClient>192.168.1.20</NewInternalClient>"), std::string::npos);
    EXPECT_NE(add.find("<NewPortMappingDescription>libminiupnpc</NewPortMappingDescription>"), std::string::npos);
    EXPECT_NE(add.find("<NewLeaseDuration>0</NewLeaseDuration>"), std::string::npos);

    // 65535 is the highest valid port, the counterpart of the 65536 refused in the next test.
    EXPECT_EQ(device->add_port_mapping(65535, 65535, "game", "TCP", 3600), UPNP::UPNP_RESULT_SUCCESS);
    const std::string add2 = fake.last_body("AddPortMapping");
    EXPECT_NE(add2.find("<NewInternalPort>65535</NewInternalPort>"), std::string::npos);
    EXPECT_NE(add2.find("<NewPortMappingDescription>game</NewPortMappingDescription>"), std::string::npos);
    EXPECT_NE(add2.find("<NewLeaseDuration>3600</NewLeaseDuration>"), std::string::npos);

    EXPECT_EQ(device->delete_port_mapping(4000, "TCP"), UPNP::UPNP_RESULT_SUCCESS);
    EXPECT_NE(fake.last_body("DeletePortMapping").find("<NewExternalPort>4000</NewExternalPort>"), std::string::npos);
    EXPECT_EQ(device->query_external_address(), "8.8.4.4");

    // The gateway's refusal comes back as its result code.
    ReportCounter reports;
    // The code travels as a SOAP fault with HTTP status 500, the library hands it back as a
    // positive number, and upnp_result() maps it.
    fake.set_add_mapping_error(718);
    EXPECT_EQ(device->add_port_mapping(4000), UPNP::UPNP_RESULT_CONFLICT_WITH_OTHER_MAPPING);
    // An assertion that stops the test, because the next line indexes the first report.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"i != (0)\" is true. Returned: UPNP::upnp_result(i)");
}

TEST(UPNPTest, PortRequestChecksComeFirstAndInOrder) {
    FakeGateway fake;
    Ref<UPNPDevice> device = gateway_device(fake);
    ReportCounter reports;
    const struct {
        int port, internal;
        const char *proto;
        int duration;
        int result;
    } cases[] = {
        {0, 0, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT},
        {65536, 0, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT},
        {4000, -1, "UDP", 0, UPNP::UPNP_RESULT_INVALID_PORT},
        {4000, 0, "udp", 0, UPNP::UPNP_RESULT_INVALID_PROTOCOL},
        {4000, 0, "UDP", -1, UPNP::UPNP_RESULT_INVALID_DURATION},
    };
    // Each row breaks one argument and leaves the others valid, so the result names the check that
    // caught it.
    for (const auto &c : cases) {
        EXPECT_EQ(device->add_port_mapping(c.port, c.internal, "", c.proto, c.duration), c.result) << c.port;
    }
    EXPECT_EQ(fake.requests().size(), 0u); // nothing was sent

    // No valid gateway: the port calls' gateway test comes first, the deletion has none.
    device->set_igd_status(UPNPDevice::IGD_STATUS_NO_IGD);
    // Port 0 is invalid as well, so getting the gateway error proves which check runs first.
    EXPECT_EQ(device->add_port_mapping(0), UPNP::UPNP_RESULT_INVALID_GATEWAY);
    EXPECT_EQ(device->query_external_address(), "");
    EXPECT_EQ(device->delete_port_mapping(4000), UPNP::UPNP_RESULT_SUCCESS);
    // The single request is the deletion, as the control URL is still set. The mapping and the
    // address query stopped before sending.
    EXPECT_EQ(fake.requests().size(), 1u);

    // A gateway that cannot be reached is an HTTP error.
    device->set_igd_status(UPNPDevice::IGD_STATUS_OK);
    // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
    // fails.
    device->set_igd_control_url("http://127.0.0.1:1/ctl");
    EXPECT_EQ(device->add_port_mapping(4000), UPNP::UPNP_RESULT_HTTP_ERROR);
    // Five from the table, two from the calls without a valid gateway and one from the unreachable
    // gateway. The accepted deletion adds none.
    EXPECT_EQ(reports.count(), 8);
}

TEST(UPNPTest, ProbeTakesTheGatewayFieldsOfTheLibrarysChoice) {
    FakeGateway fake;
    UPNPDev *answer = search_answer(fake.url("/desc.xml"), "urn:schemas-upnp-org:device:InternetGatewayDevice:1");
    Ref<UPNPDevice> device;
    device.instance();
    device->set_description_url(String(answer->descURL));
    // The probe fetches /desc.xml, then asks the control URL found there for its status and
    // external address, so the fake has to answer all of these for the OK status.
    UPNP::probe_igd(device, answer);
    EXPECT_EQ(device->get_igd_status(), UPNPDevice::IGD_STATUS_OK);
    EXPECT_EQ(device->get_igd_control_url(), String(fake.url("/ctl").c_str()));
    EXPECT_EQ(device->get_igd_service_type(), "urn:schemas-upnp-org:service:WANIPConnection:1");
    // The local end of the connection to the gateway, which is loopback here because the fake
    // listens there.
    EXPECT_EQ(device->get_igd_our_addr(), "127.0.0.1");

    // A private external address: an IGD, but not connected to the internet.
    fake.set_external_address("10.0.0.1");
    Ref<UPNPDevice> second;
    second.instance();
    second->set_description_url(String(answer->descURL));
    UPNP::probe_igd(second, answer);
    EXPECT_EQ(second->get_igd_status(), UPNPDevice::IGD_STATUS_DISCONNECTED);
    EXPECT_EQ(second->get_igd_control_url(), "");

    // A description that is not there.
    Ref<UPNPDevice> missing;
    missing.instance();
    missing->set_description_url(fake.url("/nothing.xml").c_str());
    // The same search answer, whose own URL works, still gives an HTTP error, so the description
    // is fetched from the device's URL.
    UPNP::probe_igd(missing, answer);
    EXPECT_EQ(missing->get_igd_status(), UPNPDevice::IGD_STATUS_HTTP_ERROR);
    free(answer);
}

TEST(UPNPTest, ScriptsReachBothClassesByName) {
    // Registration has to come before the lookups below, which find classes and constants by name.
    ClassDB::register_class<UPNP>(); // as the module registers them
    ClassDB::register_class<UPNPDevice>();
    bool valid = false;
    // Compared with plain numbers because scripts may rely on the values: an enumerator inserted
    // earlier in the list would shift the last one and fail here.
    EXPECT_EQ(ClassDB::get_integer_constant("UPNP", "UPNP_RESULT_UNKNOWN_ERROR", &valid), 28);
    EXPECT_EQ(ClassDB::get_integer_constant("UPNPDevice", "IGD_STATUS_UNKNOWN_ERROR", &valid), 9);
    Object *object = ClassDB::instance("UPNPDevice");
    ASSERT_NE(object, nullptr);
    Ref<UPNPDevice> device(Object::cast_to<UPNPDevice>(object));
    EXPECT_FALSE(device->is_valid_gateway()); // a new device
    // Goes through the property name as a script would, not the typed setter, so it also checks
    // that the property is bound.
    device->set("igd_status", 0);
    EXPECT_TRUE(device->is_valid_gateway());
}
