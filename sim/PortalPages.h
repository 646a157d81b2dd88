#pragma once

#include <string>

namespace sim {
// What a portal's refusal of a repeat login (a login of a device it already
// lets through) offers as the logout of the session it holds: that
// session's logout, nothing, or an address that is no web address.
enum class RepeatLogout { Held, None, FileAddress };
// The address a refusal offers for RepeatLogout::FileAddress.
inline constexpr const char* kFileLogoutAddress = "file:///etc/passwd";

// How a portal writes its logout address on a page (each portal writes the
// address of its own logout in the shape set; tests script the shapes
// portals in the field use).
enum class LogoutShape {
    Absolute,          // "http://host:port/path?query"
    UpperCaseScheme,   // "HTTP://host:port/path?query"
    RootRelative,      // "/path?query"
    PathRelative,      // "name?query", from the page's folder (root-relative when the path is not under it)
    ProtocolRelative,  // "//host:port/path?query"
    Blanks,            // blanks and tabs around the address
    TabAndNewline,     // a tab in its scheme, a line break after its host
    FileScheme,        // "file://" and the path: the address of a file
    BlankFileScheme,   // the same after a blank
    JavascriptScheme,  // a script that would go to the path
};
// absolute (the logout's full address) written in that shape on the page at
// pageUrl.
std::string shapedLogout(LogoutShape shape, const std::string& absolute, const std::string& pageUrl);

// The pages and messages the simulated carrier portals send, as UTF-8 text;
// gb18030() gives the bytes of a page that a GBK portal serves.
struct PortalPages {
    // The page's bytes in GB18030, as portals that declare "gbk" or
    // "gb2312" send them.
    static std::string gb18030(const std::string& utf8Page);

    // ---- China Mobile ----

    // The classic login page: form "loginform" with USER, PWD and the
    // portal's hidden fields (wlanacname among them).
    static std::string cmccLoginPage(const std::string& action, const std::string& acname);
    // The same page as older portals write it: tags in capitals, attributes
    // in single quotes, a second form before the login form.
    static std::string cmccLoginPageUpperCase(const std::string& action, const std::string& acname);
    // The reply to a login: the status comment "cmcccs|login_res|status|
    // message|package" and, on success, the logout form "logoutform".
    static std::string cmccLoginReply(const std::string& status, const std::string& message,
                                      const std::string& package, const std::string& logoutAction);
    // A Zhejiang portal page with its three forms "loginForm", "submitForm"
    // and "formLogout".
    static std::string zjPortalPage(const std::string& loginAction, const std::string& submitAction,
                                    const std::string& logoutAction);
    // A Jiangxi web-login success page that links its logout address.
    static std::string jxWebLoginReply(const std::string& logoutLink);

    // ---- China Telecom ----

    // A portal page carrying a WISPr Redirect message (loginUrl and
    // abortLoginUrl are left out when empty).
    static std::string wisprRedirectPage(const std::string& loginUrl, const std::string& abortLoginUrl);
    // The WISPr reply to a login post.
    static std::string wisprAuthenticationReply(const std::string& responseCode, const std::string& replyMessage,
                                                const std::string& logoffUrl);
    // The WISPr reply to a logout.
    static std::string wisprLogoffReply(const std::string& responseCode);
    // A page that sends the browser on with a meta refresh.
    static std::string metaRefreshPage(const std::string& target);
    // The frame page of the 安徽, 云南 and 陕西 portals: frame "mainFrame".
    static std::string framePage(const std::string& mainFrameSrc);

    // ---- Size ----

    // A China Mobile login page of at least minBytes of UTF-8, padded with
    // notices in Chinese, its login form in the first quarter.
    static std::string largeCmccLoginPage(size_t minBytes, const std::string& action, const std::string& acname);
};

}  // namespace sim
