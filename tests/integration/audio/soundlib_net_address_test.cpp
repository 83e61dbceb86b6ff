// The texts a connection starts from: the stream address and the configured proxy text, as
// FFmpeg is given them.
#include "audio/soundlib/netaddress.h"

#include <gtest/gtest.h>

using namespace soundlib;

namespace {

TEST(ProxyText, ServerAndPortBecomeAnHttpProxy) {
    auto proxy = ParseProxyText("proxy.shop.local:3128");
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->option, "http://proxy.shop.local:3128");
    EXPECT_EQ(proxy->host, "proxy.shop.local");
    EXPECT_EQ(proxy->port, 3128);
    EXPECT_EQ(ParseProxyText("  10.0.0.1:8080 ")->option, "http://10.0.0.1:8080");
}

TEST(ProxyText, CredentialsArePercentEncoded) {
    EXPECT_EQ(ParseProxyText("loja:s3nha@10.0.0.1:8080")->option, "http://loja:s3nha@10.0.0.1:8080");
    EXPECT_EQ(ParseProxyText("jo@o:p:a ss%@10.0.0.1:8080")->option, "http://jo%40o:p%3Aa%20ss%25@10.0.0.1:8080");
    // An empty password still gives the user and the separators.
    EXPECT_EQ(ParseProxyText("loja:@10.0.0.1:8080")->option, "http://loja:@10.0.0.1:8080");
}

TEST(ProxyText, UnusableTextsAreRefused) {
    for (const char* text : {"", ":", "10.0.0.1", "10.0.0.1:", ":8080", "10.0.0.1:0", "10.0.0.1:70000", "user:pass@:8080", "a b:80"})
        EXPECT_FALSE(ParseProxyText(text)) << text;
}

TEST(StreamUrl, StationAddressesAreAccepted) {
    auto address = ParseStreamUrl("HTTP://127.0.0.1:9500");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->url, "http://127.0.0.1:9500/");
    EXPECT_EQ(address->host, "127.0.0.1");
    EXPECT_EQ(address->port, 9500);
    EXPECT_EQ(ParseStreamUrl("http://radio.example.com/live?x=1")->port, 80);
    EXPECT_EQ(ParseStreamUrl("http://radio.example.com/live?x=1")->url, "http://radio.example.com/live?x=1");
}

TEST(StreamUrl, MalformedAddressesAreRefused) {
    for (const char* text : {"", "127.0.0.1:9500", "http:/x", "http://", "http://:80/", "http://host:/", "http://host:65536/",
                             "http://ho st/", "http://user@host/", "rtsp://host/"})
        EXPECT_FALSE(ParseStreamUrl(text)) << text;
}

}  // namespace
