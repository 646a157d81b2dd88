/*
 * Makes the pages and XML replies of WLAN login portals as plain strings, for a client that has to
 * find forms, links and status codes in them. Each page function puts the caller's addresses and
 * texts into fixed markup and keeps no state. Values go in unescaped, so a quote or an angle
 * bracket in one changes the markup around it. shapedLogout rewrites a logout address into the
 * different spellings such a page may carry, and gb18030 converts a finished page to that
 * encoding.
 */
#include "sim/PortalPages.h"

#include "platform/text/Charset.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

// The text must not contain "-->", which would end the comment early and spill the rest into the
// page.
std::string xmlComment(const std::string& xml) { return "<!--\n" + xml + "\n-->"; }

// An empty value leaves the whole element out, so callers drop an optional element by passing "".
std::string element(const std::string& name, const std::string& value) {
    if (value.empty()) return std::string();
    return "<" + name + ">" + value + "</" + name + ">\n";
}

// Shared by the normal and the large login page, so both offer the same fields.
std::string cmccForms(const std::string& action, const std::string& acname) {
    return R"(<form name="loginform" id="loginform" method="post" action=")" + action + R"(">
<input type="hidden" name="wlanacname" value=")" + acname + R"(">
<input type="hidden" name="wlanuserip" value="10.2.3.4">
<input type="hidden" name="actiontype" value="LOGIN">
<input type="text" name="USER" value="">
<input type="password" name="PWD" value="">
<input type="checkbox" name="isSaveAuthInfo" value="1">
<input type="submit" value="登录">
</form>
)";
}

}  // namespace

std::string shapedLogout(LogoutShape shape, const std::string& absolute, const std::string& pageUrl) {
    const size_t schemeEnd = absolute.find("://");
    if (schemeEnd == std::string::npos) return absolute;
    // Without a slash after the host, find gives npos and min turns it into the length, which
    // makes the path empty.
    const size_t pathStart = std::min(absolute.find('/', schemeEnd + 3), absolute.size());
    const std::string scheme = absolute.substr(0, schemeEnd);
    const std::string authority = absolute.substr(schemeEnd + 3, pathStart - schemeEnd - 3);
    const std::string path = absolute.substr(pathStart);  // with its query
    switch (shape) {
        case LogoutShape::Absolute: return absolute;
        case LogoutShape::UpperCaseScheme: {
            std::string upper = scheme;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return upper + absolute.substr(schemeEnd);
        }
        case LogoutShape::RootRelative: return path;
        case LogoutShape::PathRelative: {
            // The page's folder: its path up to the last "/" before any query.
            const size_t pageSchemeEnd = pageUrl.find("://");
            const size_t pagePath = pageSchemeEnd == std::string::npos ? std::string::npos : pageUrl.find('/', pageSchemeEnd + 3);
            // Without a "?", the subtraction gives a huge count and substr stops at the end of the
            // string. A page address with no path counts as being in "/".
            std::string folder = pagePath == std::string::npos ? "/" : pageUrl.substr(pagePath, pageUrl.find('?', pagePath) - pagePath);
            // Keeps the last slash: "/a/login" becomes "/a/", and "/login" becomes "/".
            folder = folder.substr(0, folder.rfind('/') + 1);
            // A relative link works only if scheme, host and port match the page's and the path
            // lies under its folder. From a page at "/a/login", "/a/out" becomes "out", while
            // "/b/out" keeps its full path.
            if (pageUrl.compare(0, pagePath, absolute, 0, pathStart) == 0 && path.compare(0, folder.size(), folder) == 0) {
                return path.substr(folder.size());
            }
            return path;
        }
        case LogoutShape::ProtocolRelative: return "//" + authority + path;
        case LogoutShape::Blanks: return "  \t " + absolute + " \t ";
        case LogoutShape::TabAndNewline:
            // For http this gives "ht", a tab, "tp", and a newline right after the host's slash.
            // The path's own slash is dropped since one is already written. Browsers remove tabs
            // and newlines inside a URL, so the target stays the same.
            return scheme.substr(0, 2) + "\t" + scheme.substr(2) + "://" + authority + "/\n" + path.substr(path.empty() ? 0 : 1);
        // The path brings its own slash, so three slashes follow "file:" and the host is gone from
        // the address.
        case LogoutShape::FileScheme: return "file://" + path;
        case LogoutShape::BlankFileScheme: return " file://" + path;
        case LogoutShape::JavascriptScheme: return "javascript:location.href='" + path + "'";
    }
    return absolute;
}

// If the conversion fails, the page comes back unchanged in UTF-8. The charset named in the markup
// is not touched, so it has to suit the page already.
std::string PortalPages::gb18030(const std::string& utf8Page) {
    return platform::Charset::fromUtf8(utf8Page, "GB18030").value_or(utf8Page);
}

std::string PortalPages::cmccLoginPage(const std::string& action, const std::string& acname) {
    return R"(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>中国移动WLAN业务登录</title>
</head>
<body>
<div class="notice">欢迎使用中国移动WLAN业务，请输入手机号码和密码登录。</div>
)" + cmccForms(action, acname) +
           R"(<div class="footer">客服热线 10086</div>
</body>
</html>
)";
}

// A search form comes first, so a reader has to pick the form by name and not by position. Tags
// are in upper case and attributes in single quotes. The markup names gb2312, which gb18030
// satisfies because GB18030 contains it.
std::string PortalPages::cmccLoginPageUpperCase(const std::string& action, const std::string& acname) {
    return R"(<HTML>
<HEAD><META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=gb2312"><TITLE>中国移动WLAN</TITLE></HEAD>
<BODY>
<FORM NAME='searchform' ACTION='/search.do'><INPUT NAME='q' VALUE=''></FORM>
<FORM NAME='loginform' METHOD='post' ACTION=')" +
           action + R"('>
<INPUT TYPE='hidden' NAME='wlanacname' VALUE=')" +
           acname + R"('>
<INPUT TYPE='text' NAME='USER' VALUE=''>
<INPUT TYPE='password' NAME='PWD' VALUE=''>
</FORM>
</BODY>
</HTML>
)";
}

// The outcome sits in an HTML comment split by bars: status "0", message "ok" and package "30"
// give "cmcccs|login_res|0|ok|30". A bar inside the message would shift the fields after it.
std::string PortalPages::cmccLoginReply(const std::string& status, const std::string& message,
                                        const std::string& package, const std::string& logoutAction) {
    std::string page = R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>中国移动WLAN</title></head>
<body>
<!--cmcccs|login_res|)" + status + "|" + message + "|" +
                       package + R"(-->
<div>)" + message + "</div>\n";
    // Only the exact text "0" brings the logout form; any other status leaves a page with just the
    // message.
    if (status == "0") {
        page += R"(<form name="logoutform" method="post" action=")" + logoutAction + R"(">
<input type="hidden" name="actiontype" value="LOGOUT">
<input type="hidden" name="wlanacname" value="1037.0571.571.00">
<input type="hidden" name="wlanuserip" value="10.2.3.4">
<input type="hidden" name="USER" value="13800000000">
<input type="submit" value="下线">
</form>
)";
    }
    page += "</body>\n</html>\n";
    return page;
}

// The script submits the second form as soon as a browser loads the page. A client that runs no
// scripts has to find each of the three forms by its name.
std::string PortalPages::zjPortalPage(const std::string& loginAction, const std::string& submitAction,
                                      const std::string& logoutAction) {
    return R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>浙江移动WLAN</title></head>
<body>
<form name="loginForm" method="post" action=")" +
           loginAction + R"(">
<input type="text" name="userName" value="">
<input type="password" name="userPwd" value="">
</form>
<form name="submitForm" method="post" action=")" +
           submitAction + R"(">
<input type="hidden" name="paramStr" value="ZJ0571abc">
<input type="hidden" name="wlanuserip" value="10.2.3.4">
</form>
<form name="formLogout" method="post" action=")" +
           logoutAction + R"(">
<input type="hidden" name="logoutParam" value="zjout">
</form>
<script>document.submitForm.submit();</script>
</body>
</html>
)";
}

// Logging out is a plain link here, with no form and no status comment, so success shows only in
// the page's text and that link.
std::string PortalPages::jxWebLoginReply(const std::string& logoutLink) {
    return R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>江西移动WLAN</title></head>
<body>
<p>认证成功，您已可以上网。</p>
<a href=")" + logoutLink + R"(">下线</a>
</body>
</html>
)";
}

// The XML is wrapped in an HTML comment: a browser shows only the paragraph, while a client has to
// search the comment for the login address. An empty abort address leaves its element out.
std::string PortalPages::wisprRedirectPage(const std::string& loginUrl, const std::string& abortLoginUrl) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<WISPAccessGatewayParam xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="http://www.acmewisp.com/WISPAccessGatewayParam.xsd">
<Redirect>
<AccessProcedure>1.0</AccessProcedure>
<AccessLocation>ChinaNet</AccessLocation>
<LocationName>ChinaNet</LocationName>
)" + element("LoginURL", loginUrl) +
                      element("AbortLoginURL", abortLoginUrl) + R"(<MessageType>100</MessageType>
<ResponseCode>0</ResponseCode>
</Redirect>
</WISPAccessGatewayParam>)";
    return R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>中国电信</title></head>
<body>
)" + xmlComment(xml) +
           R"(
<p>请使用天翼宽带账号登录。</p>
</body>
</html>
)";
}

// Bare XML, not wrapped in a page as the redirect is. An empty message or logoff address leaves
// out its element.
std::string PortalPages::wisprAuthenticationReply(const std::string& responseCode, const std::string& replyMessage,
                                                  const std::string& logoffUrl) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<WISPAccessGatewayParam>
<AuthenticationReply>
<MessageType>120</MessageType>
)" + element("ResponseCode", responseCode) +
           element("ReplyMessage", replyMessage) + element("LogoffURL", logoffUrl) + R"(</AuthenticationReply>
</WISPAccessGatewayParam>
)";
}

std::string PortalPages::wisprLogoffReply(const std::string& responseCode) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<WISPAccessGatewayParam>
<LogoffReply>
<MessageType>130</MessageType>
)" + element("ResponseCode", responseCode) +
           R"(</LogoffReply>
</WISPAccessGatewayParam>
)";
}

std::string PortalPages::metaRefreshPage(const std::string& target) {
    return R"(<html>
<head>
<meta http-equiv="refresh" content="0; url=)" +
           target + R"(">
</head>
<body>正在跳转...</body>
</html>
)";
}

// The top frame has a height of 0, so what the user sees comes from mainFrame, the second frame.
std::string PortalPages::framePage(const std::string& mainFrameSrc) {
    return R"(<html>
<head><title>中国电信天翼WLAN</title></head>
<frameset rows="0,*" frameborder="no">
<frame name="topFrame" src="/blank.html" scrolling="no">
<frame name="mainFrame" src=")" +
           mainFrameSrc + R"(" scrolling="auto">
</frameset>
</html>
)";
}

// Sizes count bytes of the text as built; a later conversion by gb18030 shrinks it, as Chinese
// characters take three bytes in UTF-8 and mostly two there. With minBytes 4000, notices fill up
// to 1000, the form follows, and more notices run until at least 3984. A small minBytes still
// gives a whole page.
std::string PortalPages::largeCmccLoginPage(size_t minBytes, const std::string& action, const std::string& acname) {
    const std::string notice =
        "<p class=\"notice\">尊敬的客户，欢迎使用中国移动WLAN业务。请妥善保管您的密码，"
        "如有疑问请拨打客服热线10086。本页面内容仅供参考，资费以当地公布为准。</p>\n";
    std::string page = R"(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk">
<title>中国移动WLAN业务登录</title>
</head>
<body>
)";
    while (page.size() < minBytes / 4) page += notice;
    page += cmccForms(action, acname);
    while (page.size() + 16 < minBytes) page += notice;
    // This ending is 16 bytes long, the 16 the loop above leaves room for, so the result is never
    // shorter than minBytes.
    return page + "</body>\n</html>\n";
}

}  // namespace sim
