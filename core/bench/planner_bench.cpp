// Planning one 200-line screen with the default profile, as OCR lines with one
// box per byte. Target: under 10 ms per screen.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/ocr_line.hpp"
#include "detection/profiles.hpp"
#include "detection/registry.hpp"
#include "redaction/planner.hpp"
#include "redaction/session_mapping.hpp"

namespace murkline {
namespace {

// A terminal and log screen: ordinary prose, addresses, hosts, paths, tokens
// and one private-key block, repeated to 200 lines.
std::vector<std::string> screen_text() {
    const std::vector<std::string> sample = {
        "Last login: Tue Mar 12 09:14:02 2024 from 203.0.113.45",
        "alice@build-01:~$ ssh deploy@10.20.30.40 -p 2222",
        "Connecting to db-primary.internal.corp.io (172.16.4.20) port 5432",
        "2024-03-12T09:14:05Z INFO  request id=3f2b8c1e-9a4d-4e7b-8c21-5d6e7f809a1b user=bob@corp.io",
        "export AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE",
        "export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
        "curl -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJlMTIz'",
        "GET https://api.corp.io/v2/items?page=2&token=9f8e7d6c5b4a3928&sort=asc HTTP/1.1",
        "    at com.example.service.Handler.process(Handler.java:142)",
        "Copying C:\\Users\\carol\\Documents\\report.pdf to \\\\fileserver01\\share\\reports",
        "open /Users/dave/Library/Preferences/settings.plist",
        "DATABASE_URL=postgres://app:s3cr3tPassw0rd@db.corp.io:5432/production",
        "Administrator:500:aad3b435b51404eeaad3b435b51404ee:31d6cfe0d16ae931b73c59d7e0c089c0:::",
        "inet6 fe80::1c2b:3dff:fe4e:5f60%en0 prefixlen 64 scopeid 0x4",
        "ether 3c:22:fb:1a:2b:3c  txqueuelen 1000  (Ethernet)",
        "Payment card 4111 1111 1111 1111 exp 12/27, call +14155550123 for help",
        "IBAN GB82WEST12345698765432 BIC WESTGB2L",
        "Running version 1.2.3.4 of the agent; see https://docs.example.com/agent",
        "The quick brown fox jumps over the lazy dog while the build continues.",
        "[notice] A new release of the toolkit is available: 23.1 -> 24.0",
        "-----BEGIN RSA PRIVATE KEY-----",
        "MIIEowIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM9Oi0Y3JvYWRjYXN0IGtleSBmaXh0dXJl",
        "dGhpcyBpcyBub3QgYSByZWFsIGtleSBqdXN0IGEgZml4dHVyZSBmb3IgdGVzdHM=",
        "c29tZSBtb3JlIGJ5dGVzIHRvIG1ha2UgdGhlIGJsb2NrIGxvbmdlciB0aGFuIGV2ZXI=",
        "-----END RSA PRIVATE KEY-----",
        "slack token xoxb-123456789012-abcdefghijklmnop posted in #ops",
        "ghp_0123456789abcdefghijABCDEFGHIJ012345 was revoked",
        "S-1-5-21-3623811015-3361044348-30300820-1013 logged on",
        "password: Tr0ub4dor&3   # do not commit",
        "PING 8.8.8.8 (8.8.8.8): 56 data bytes, 64 bytes from 8.8.8.8: icmp_seq=0 ttl=117",
    };
    std::vector<std::string> lines;
    while (lines.size() < 200) {
        for (const std::string& line : sample) {
            if (lines.size() == 200) break;
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<OcrLine> screen_lines() {
    std::vector<OcrLine> lines;
    double y = 4;
    for (std::string& text : screen_text()) {
        OcrLine line;
        for (std::size_t i = 0; i < text.size(); ++i) line.byte_boxes.push_back({8 + 7.5 * i, y, 7.5, 14});
        line.x = 8;
        line.y = y;
        line.w = 7.5 * text.size();
        line.h = 14;
        line.text = std::move(text);
        lines.push_back(std::move(line));
        y += 18;
    }
    return lines;
}

void BM_PlanScreen(benchmark::State& state) {
    const std::vector<OcrLine> lines = screen_lines();
    const Profile profile = default_profile();
    const RedactionPlanner planner{build_registry({}, !profile.redact_private_ipv4), 3.0};
    SessionMapping mapping;
    std::size_t records = 0;
    for (auto _ : state) {
        auto planned = plan_redactions(planner, lines, profile, mapping);
        records = planned.size();
        benchmark::DoNotOptimize(planned);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_PlanScreen)->Unit(benchmark::kMillisecond);

// What one analysis pays in all: a fresh registry and mapping, then the plan.
void BM_BuildRegistryAndPlanScreen(benchmark::State& state) {
    const std::vector<OcrLine> lines = screen_lines();
    const Profile profile = default_profile();
    for (auto _ : state) {
        const RedactionPlanner planner{build_registry({}, !profile.redact_private_ipv4), 3.0};
        SessionMapping mapping;
        benchmark::DoNotOptimize(plan_redactions(planner, lines, profile, mapping));
    }
}
BENCHMARK(BM_BuildRegistryAndPlanScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace murkline
