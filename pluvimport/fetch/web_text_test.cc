#include "pluvimport/fetch/web_text.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

TEST(WebText, PartsOfAddresses) {
  struct Case {
    std::string address, shown, server, host;
  };
  const std::vector<Case> cases = {
      {"https://opendata.dwd.de/a/b.tar", "https://opendata.dwd.de/a/b.tar", "https://opendata.dwd.de",
       "opendata.dwd.de"},
      {"http://user:secret@Host:8080/a?b@c", "http://user:***@c", "http://host:8080", "host"},
      {"http://user@host/x", "http://user@host/x", "http://host", "host"},
      {"http://u:p:q@a@host", "http://u:***@host", "http://host", "host"},
      {"HTTP://[::1]:80/", "HTTP://[::1]:80/", "http://[::1]:80", "::1"},
      {"http://:pw@host#frag", "http://:***@host#frag", "http://host", "host"},
      {"rw/2016/", "rw/2016/", "", ""},
  };
  // Passwords that hold what ends an address's parts, and a proxy without
  // its scheme: hidden, if with more than the password.
  EXPECT_EQ(ShownAddress("http://nutzer:ge/heim@127.0.0.1:9/a"), "http://nutzer:***@127.0.0.1:9/a");
  EXPECT_EQ(ShownAddress("http://nutzer:ge#h?e@im@host/"), "http://nutzer:***@host/");
  EXPECT_EQ(ShownAddress("nutzer:geheim@127.0.0.1:9"), "nutzer:***@127.0.0.1:9");
  EXPECT_EQ(ShownAddress("http://host:8080/a@b"), "http://host:***@b");
  for (const Case& c : cases) {
    EXPECT_EQ(ShownAddress(c.address), c.shown) << c.address;
    EXPECT_EQ(ServerOf(c.address), c.server) << c.address;
    EXPECT_EQ(HostOf(c.address), c.host) << c.address;
  }
}

}  // namespace
}  // namespace pluv
