#include <gmock/gmock.h>

#include "native/net/web_url.hpp"

namespace velmora {
namespace {

// Expected texts are what the WHATWG URL Standard's serialiser gives.
TEST(WebUrl, SerialisesAsTheStandardSays) {
    struct Case {
        const char* input;
        const char* href;
        const char* host;
    };
    const Case cases[] = {
        {"https://example.com", "https://example.com/", "example.com"},
        {"HTTPS://WWW.Example.COM:443/a/../b?q#f", "https://www.example.com/b?q#f", "www.example.com"},
        {"https://example.com:8443/x", "https://example.com:8443/x", "example.com"},
        {"  https://example.com/\t\na \r", "https://example.com/a", "example.com"},
        {"https://example.com/a b{}^`|?q=1 2'<#f g`", "https://example.com/a%20b%7B%7D%5E%60|?q=1%202%27%3C#f%20g%60",
         "example.com"},
        {"https://b\xC3\xBC"
         "cher.de/\xC3\xBC",
         "https://xn--bcher-kva.de/%C3%BC", "xn--bcher-kva.de"},
        {"https://example.com\\a\\b?x\\y", "https://example.com/a/b?x\\y", "example.com"},
        {"https://0x7f.1/", "https://127.0.0.1/", "127.0.0.1"},
        {"https://us er:p@ss@host.org/", nullptr, nullptr},
        {"https://user:pw@host.org/", "https://user:pw@host.org/", "host.org"},
        {"https://example.com/%7e%zz", "https://example.com/%7e%zz", "example.com"},
        {"velmora://auth/callback?code=a b&state=x'", "velmora://auth/callback?code=a%20b&state=x'", "auth"},
        {"VELMORA://Auth/Callback", "velmora://Auth/Callback", "Auth"},  // opaque hosts keep their case
        {"velmora://auth/x/../callback", "velmora://auth/callback", "auth"},
        {"velmora://auth?code=1", "velmora://auth?code=1", "auth"},  // non-special: no path added
        {"velmora://auth", "velmora://auth", "auth"},
        {"https://x.org?q", "https://x.org/?q", "x.org"},
        {"https://x.org/#", "https://x.org/#", "x.org"},
        {"https://x.org/?", "https://x.org/?", "x.org"},
        {"file:///etc/passwd", "file:///etc/passwd", ""},  // the empty host is still written
        {"file:///", "file:///", ""},
        {"file:m(", "file:///m(", ""},
        {"https://a%41b.com/", "https://aab.com/", "aab.com"},
        // Hosts that hold, once decoded, what no host may hold: written out
        // they would be decoded again into another host, or into none.
        {"https:/=user:p\xC3"
         "c\xE7m:8s~s@velmoraai.2%%%%443/p",
         nullptr, nullptr},
        {"https://a%2541.com/", nullptr, nullptr},
        {"https://a%7F.com/", nullptr, nullptr},
        {"https://a%7Cb.com/", nullptr, nullptr},
        {"velmora://a%2541/x", nullptr, nullptr},
        {"https://[::1]:8080/", "https://[::1]:8080/", "[::1]"},
        // curl refuses a drive letter as a file URL's path, however reached.
        {"file:./R:", nullptr, nullptr},
        {"file:x/../c|/y", nullptr, nullptr},
        {"file:///R:x", "file:///R:x", ""},
        // A host decoded into a number is the address it reads as.
        {"https://%33/x", "https://0.0.0.3/x", "0.0.0.3"},
        {"h://1.%32/", "h://1.0.0.2/", "1.0.0.2"},
        // Other schemes have a host only after "//"; curl would make one of
        // the first path segment.
        {"velmora:/auth/callback?code=1", nullptr, nullptr},
        {"velmora:///auth/callback", nullptr, nullptr},
        {"h:/%33/x", nullptr, nullptr},
        {"https:/x.org/y", "https://x.org/y", "x.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = parse_web_url(c.input);
        if (!c.href) {
            EXPECT_FALSE(url);
            continue;
        }
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->href, c.href);
        EXPECT_EQ(url->host, c.host);
    }
}

TEST(WebUrl, RefusesWhatIsNoAbsoluteUrl) {
    // The last: a host with no ASCII form, which once serialised as
    // "https:/", a URL without the host that was checked.
    for (const char* text :
         {"", "   ", "word", "/a/path", "example.com/x", "https://", "https://exa mple.com/", "://x", "https://\xEF\xBF\xBD/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_web_url(text));
    }
    // curl reads up to a NUL only: the host after it would go unchecked.
    EXPECT_FALSE(parse_web_url(std::string_view("https://velmoraai.com\0.evil.example/", 36)));
}

}  // namespace
}  // namespace velmora
