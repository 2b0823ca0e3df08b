#pragma once
// A captured web-login cookie of one server (entity "KavoCookie"), its value kept enciphered.

#include "Model/Records/KavoRecord.h"
#include "Platform/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class KavoCookie : public KavoRecord {
public:
    using Ptr = std::shared_ptr<KavoCookie>;
    static constexpr std::string_view entityName = "KavoCookie";

    // A globally unique text given at creation; tasks point to the cookie by it.
    std::optional<std::string> uid() const { return text("uid"); }
    void setUid(std::optional<std::string_view> uid) { setText("uid", uid); }
    // The server, as a URL text or a bare host name.
    std::optional<std::string> srvr() const { return text("srvr"); }
    void setSrvr(std::optional<std::string_view> server) { setText("srvr", server); }
    // The enciphered value: the bytes of RecordCipher's Base64 text.
    std::optional<Platform::Data> cookie() const { return data("cookie"); }
    void setCookie(std::optional<Platform::Data> cookie) { setData("cookie", std::move(cookie)); }
    std::optional<Platform::Date> cdat() const { return date("cdat"); }
    void setCdat(std::optional<Platform::Date> date) { setDate("cdat", date); }
    std::optional<Platform::Date> mdat() const { return date("mdat"); }
    void setMdat(std::optional<Platform::Date> date) { setDate("mdat", date); }
    std::optional<Platform::Date> expdat() const { return date("expdat"); }
    void setExpdat(std::optional<Platform::Date> date) { setDate("expdat", date); }

    // Enciphers the plain cookie text into `cookie` and sets `mdat` to now; changes nothing when the text
    // cannot be enciphered (logged).
    void setCookieValue(std::string_view cookie);
    // The plain text; none without a value or when it cannot be deciphered.
    std::optional<std::string> cookieValue() const;
    // The host of `srvr` when it is a URL with one, else `srvr` itself ("" without one).
    std::string host() const;
};
