#include "redaction/csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murkline {
namespace {

TEST(CsvField, QuotesOnlyWhenNeeded) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"alice@corp.test", "alice@corp.test"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line one\nline two", "\"line one\nline two\""},
        {"carriage\rreturn", "carriage\rreturn"},  // a lone CR does not force quoting
        {" padded ", " padded "},
        {"caf\xc3\xa9;tab\t", "caf\xc3\xa9;tab\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

MappingEntry entry(std::string label, std::string category, std::string value) {
    return MappingEntry{label, "", "", std::move(value), std::move(category)};
}

TEST(SessionCsvText, EmptyMappingIsTheHeaderLineAlone) {
    EXPECT_EQ(session_csv_text({}), "label,category,value\n");
}

TEST(SessionCsvText, RowsSortedByLabelBytesWithLineFeedEnds) {
    const std::vector<MappingEntry> entries = {
        entry("[EMAIL-2]", "email", "b@corp.io"),
        entry("[IP6-1]", "ipv6", "fe80::1"),
        entry("[EMAIL-10]", "email", "j@corp.io"),
        entry("[IP-1]", "ipv4", "10.1.2.3"),
        entry("[AUTH-1]", "authHeader", "abcdefghijklmnopqrstuvwx"),
    };
    EXPECT_EQ(session_csv_text(entries),
              "label,category,value\n"
              "[AUTH-1],authHeader,abcdefghijklmnopqrstuvwx\n"
              "[EMAIL-10],email,j@corp.io\n"
              "[EMAIL-2],email,b@corp.io\n"
              "[IP-1],ipv4,10.1.2.3\n"
              "[IP6-1],ipv6,fe80::1\n");
}

TEST(SessionCsvText, ValuesAreQuotedAndKeepTheirSpaces) {
    const std::vector<MappingEntry> entries = {
        entry("[KEY-1]", "privateKey", "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----"),
        entry("[PW-1]", "passwordInContext", "p\"w,1"),
        entry("[APIKEY-1]", "apiKey", "  sk-padded  "),
    };
    EXPECT_EQ(session_csv_text(entries),
              "label,category,value\n"
              "[APIKEY-1],apiKey,  sk-padded  \n"
              "[KEY-1],privateKey,\"-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\"\n"
              "[PW-1],passwordInContext,\"p\"\"w,1\"\n");
}

}  // namespace
}  // namespace murkline
