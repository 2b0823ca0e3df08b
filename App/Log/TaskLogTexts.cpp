#include "App/Log/TaskLogTexts.h"

#include "Platform/LocalizedStrings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpResponse.h"

#include <algorithm>
#include <utility>

namespace {

using namespace Exceptions;

constexpr std::string_view errorCodesTable = "ErrorCodes";
constexpr std::string_view unknownErrorKey = "STATUS_UNKNOWN_ERROR";
constexpr std::string_view diskFullKey = "DiskSpaceAlertMessageText";
// The HTTP answer of a proxy that wants a login.
constexpr int64_t kProxyAuthRequired = 407;

constexpr std::pair<int, std::string_view> messageKeys[] = {
    {0, "logMsgThreadStarted"},      {1, "logMsgConnecting"},
    {3, "logMsgDirectConnected"},    {5, "logMsgProxyConnected"},
    {6, "logMsgOpeningFile"},        {7, "logMsgThreadCompleted"},
    {8, "logMsgSocketClosed"},       {9, "logMsgCheckingSize"},
    {10, "logMsgSentHttpHeader"},    {11, "logMsgReceivedGoodAnswer"},
    {12, "logMsgReceivedBadAnswer"}, {13, "logMsgHttpRedirect"},
    {14, "logMsgFtpCommandSent"},    {15, "logMsgFtpGoogResponse"},
    {16, "logMsgFtpBadResponse"},    {17, "logMsgTaskStart"},
    {18, "logMsgTaskStop"},          {19, "logMsgTaskCompleted"},
    {20, "logMsgTaskThreadStart"},   {21, "logMsgTaskThreadCompleted"},
    {22, "logMsgCriticalError"},     {23, "logMsgResumableError"},
};

// Every status a job can end with has its own text: a refused certificate must never read "unknown error".
constexpr std::pair<int, std::string_view> statusKeys[] = {
    {STATUS_ADDR_FAIL, "STATUS_ADDR_FAIL"},
    {STATUS_CONNECT_ERROR, "STATUS_CONNECT_ERROR"},
    {STATUS_SEND_REQUEST_ERROR, "STATUS_SEND_REQUEST_ERROR"},
    {STATUS_RECEIVE_ERROR, "STATUS_RECEIVE_ERROR"},
    {STATUS_PROTOCOL_UNEXPECTED_RESPONSE, "STATUS_PROTOCOL_UNEXPECTED_RESPONSE"},
    {STATUS_RESUMING_FILES_MISMATCH, "STATUS_RESUMING_FILES_MISMATCH"},
    {STATUS_UNKNOWN_ERROR, "STATUS_UNKNOWN_ERROR"},
    {STATUS_CANT_CONNECT_TO_PROXY, "STATUS_CANT_CONNECT_TO_PROXY"},
    {STATUS_NO_MATCH_PROXY_SETTINGS, "STATUS_NO_MATCH_PROXY_SETTINGS"},
    {STATUS_UNSUPPORTED_FEATURE, "STATUS_UNSUPPORTED_FEATURE"},
    {STATUS_RESUMING_FILEDATE_MISMATCH, "STATUS_RESUMING_FILEDATE_MISMATCH"},
    {STATUS_SOCKS5_ADDR_FAILED, "STATUS_SOCKS5_ADDR_FAILED"},
    {STATUS_SOCKS5_CONNECT_FAILED, "STATUS_SOCKS5_CONNECT_FAILED"},
    {STATUS_SOCKS5_SEND_FAILED, "STATUS_SOCKS5_SEND_FAILED"},
    {STATUS_SOCKS5_RECV_FAILED, "STATUS_SOCKS5_RECV_FAILED"},
    {STATUS_SOCKS5_FAILED, "STATUS_SOCKS5_FAILED"},
    {STATUS_SOCKS5_AUTH_FAILED, "STATUS_SOCKS5_AUTH_FAILED"},
    {STATUS_SOCKS5_GSSAUTH_FAILED, "STATUS_SOCKS5_GSSAUTH_FAILED"},
    {STATUS_SOCKS4_ADDR_FAILED, "STATUS_SOCKS4_ADDR_FAILED"},
    {STATUS_SOCKS4_CONNECT_FAILED, "STATUS_SOCKS4_CONNECT_FAILED"},
    {STATUS_SOCKS4_SEND_FAILED, "STATUS_SOCKS4_SEND_FAILED"},
    {STATUS_SOCKS4_RECV_FAILED, "STATUS_SOCKS4_RECV_FAILED"},
    {STATUS_HTTPPROXY_ADDR_FAILED, "STATUS_HTTPPROXY_ADDR_FAILED"},
    {STATUS_HTTPPROXY_CONNECT_FAILED, "STATUS_HTTPPROXY_CONNECT_FAILED"},
    {STATUS_CONTENT_TYPE_MISMATCH, "STATUS_CONTENT_TYPE_MISMATCH"},
    {27, "STATUS_INTERNAL_PARSE_ERROR"},
    {STATUS_REDIRECT_LOOP, "STATUS_REDIRECT_LOOP"},
    {STATUS_TLS_VERIFY_FAILED, "STATUS_TLS_VERIFY_FAILED"},
    // The engine's own disk-full end reads like the full disk found when the size becomes known.
    {STATUS_NOT_ENOUGH_SPACE, diskFullKey},
    {STATUS_LINE_BREAK_IN_USER_NAME, "STATUS_LINE_BREAK_IN_USER_NAME"},
    {STATUS_LINE_BREAK_IN_PASSWORD, "STATUS_LINE_BREAK_IN_PASSWORD"},
    {STATUS_LINE_BREAK_IN_COOKIE, "STATUS_LINE_BREAK_IN_COOKIE"},
    {STATUS_LINE_BREAK_IN_ADDRESS, "STATUS_LINE_BREAK_IN_ADDRESS"},
    {STATUS_LINE_BREAK_IN_REFERRER, "STATUS_LINE_BREAK_IN_REFERRER"},
    {STATUS_LINE_BREAK_IN_REQUEST, "STATUS_LINE_BREAK_IN_REQUEST"},
    {33, "STATUS_FILE_OPEN_FAIL"},
    {35, "STATUS_FILE_OP_FAIL"},
    {36, "STATUS_FILE_SEEKING_FAIL"},
    {STATUS_PROTOCOL_ERROR, "STATUS_PROTOCOL_ERROR"},
    {66, "STATUS_DOWNLOADUP_YES"},
    {STATUS_DOWNLOADUP_NO, "STATUS_DOWNLOADUP_NO"},
    {68, "STATUS_BAD_HTTP_HEADER"},
    {STATUS_PARSE_ERROR, "STATUS_PARSE_ERROR"},
    {STATUS_AUTH_REQUIRED, "STATUS_AUTH_REQUIRED"},
    {STATUS_FTP_LOGIN_DENIDED, "STATUS_FTP_LOGIN_DENIDED"},
    {STATUS_FTP_LOGIN_REFUSED, "STATUS_FTP_LOGIN_DENIDED"},
    {130, "STATUS_FTP_COULDNT_SET_BINARY"},
    {STATUS_FTP_PASV_ERROR, "STATUS_FTP_PASV_ERROR"},
    {132, "STATUS_FTP_OPEN_DATA_SOCK_FAIL"},
    {STATUS_FTP_CWD_FAILED, "STATUS_FTP_CWD_FAILED"},
    {134, "STATUS_FTP_LIST_ERROR"},
    {135, "STATUS_FTP_UNDEFINE_FILE_SIZE"},
    {136, "STATUS_FTP_REST_UNSUPPORTED"},
    {STATUS_FTP_CONNECTION_CLOSED, "STATUS_FTP_CONNECTION_CLOSED"},
    {STATUS_FTP_NO_SEGMENT, "STATUS_FTP_NO_SEGMENT"},
    {STATUS_FTP_RETR_FAILED, "STATUS_FTP_RETR_FAILED"},
};

std::string localized(std::string_view key)
{
    return Platform::localizedStringForKey(key);
}

KavoLogItem controllerItem(std::string message, int type, std::optional<int64_t> state = std::nullopt,
                           std::optional<int64_t> errCode = std::nullopt)
{
    KavoLogItem item(std::move(message), type, true, state, errCode);
    item.setOrder(-1);
    return item;
}

// A line the log keeps: not empty, not a lone blank or carriage return.
bool isKept(std::string_view line)
{
    return !line.empty() && line != " " && line != "\r";
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

bool isUrlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The end of the run from `from` of characters that are neither blank nor one of `stops`.
size_t spanEnd(std::string_view text, size_t from, std::string_view stops)
{
    while (from < text.size() && !isUrlBlank(text[from]) && stops.find(text[from]) == std::string_view::npos)
        ++from;
    return from;
}

// "scheme://user:password@host" keeps the user and loses the password. One pass: the spans scanned after a
// "://" hold no '/', so no character is looked at more than a few times, whatever the line.
std::string withoutUserPasswords(const std::string& line)
{
    std::string result;
    result.reserve(line.size());
    size_t copied = 0;
    for (size_t mark = line.find("://"); mark != std::string::npos; mark = line.find("://", mark + 1)) {
        size_t schemeStart = mark;
        while (schemeStart > 0 && isSchemeChar(line[schemeStart - 1]))
            --schemeStart;
        const std::string_view scheme = std::string_view(line).substr(schemeStart, mark - schemeStart);
        if (std::none_of(scheme.begin(), scheme.end(), isAsciiLetter))
            continue;
        const size_t userEnd = spanEnd(line, mark + 3, "/?#@:");
        if (userEnd >= line.size() || line[userEnd] != ':')
            continue;
        const size_t passwordEnd = spanEnd(line, userEnd + 1, "/?#@");
        if (passwordEnd >= line.size() || line[passwordEnd] != '@')
            continue;
        result.append(line, copied, userEnd + 1 - copied);
        result += "***";
        copied = passwordEnd;
        mark = passwordEnd;
    }
    result.append(line, copied);
    return result;
}

// A protocol line in the log is cut at a character boundary: a server's endless header shows as its start.
std::string cappedLine(std::string line)
{
    if (line.size() <= TaskLogTexts::maxLineBytes)
        return line;
    size_t cut = TaskLogTexts::maxLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    line.resize(cut);
    return line + "\u2026";
}

} // namespace

TaskLogTexts::TaskLogTexts()
{
    for (const auto& [code, key] : messageKeys)
        _logMsgDict.emplace(code, localized(key));
    for (const auto& [status, key] : statusKeys)
        _logStatusDict.emplace(status, localized(key));
}

std::string TaskLogTexts::message(int code) const
{
    const auto found = _logMsgDict.find(code);
    return found == _logMsgDict.end() ? std::string() : found->second;
}

std::string TaskLogTexts::statusText(int status) const
{
    const auto found = _logStatusDict.find(status);
    return found == _logStatusDict.end() ? localized(unknownErrorKey) : found->second;
}

std::string TaskLogTexts::errorCodeText(int64_t code)
{
    return Platform::localizedStringForKey("err" + std::to_string(code), {}, errorCodesTable);
}

std::string TaskLogTexts::criticalErrorText(int status, int64_t errcode) const
{
    // A 407 is the proxy's refusal, not the server's: its own text names the proxy.
    if (status == STATUS_AUTH_REQUIRED && errcode == kProxyAuthRequired)
        return errorCodeText(errcode);
    std::string text = statusText(status);
    if (errcode >= 1)
        text += ": " + errorCodeText(errcode);
    return text;
}

std::string TaskLogTexts::criticalErrorMessage(int status, int64_t errcode) const
{
    return formatted(message(CriticalError), criticalErrorText(status, errcode));
}

std::string TaskLogTexts::packageNotMadeMessage(std::string_view folder, std::string_view reason) const
{
    return formatted(message(CriticalError), formatted(formatted(localized("PackageNotMadeText"), folder), reason));
}

std::string TaskLogTexts::resumableErrorMessage(int status) const
{
    return formatted(message(ResumableError), statusText(status));
}

TaskLogTexts::ProtocolItems TaskLogTexts::protocolItems(int type, int orderid, std::string_view msg) const
{
    ProtocolItems result;
    std::string text(msg);
    if (type == 6)
        text = formatted(message(6), text);
    if (type == 0)
        result.items.push_back(
            controllerItem(formatted(message(ThreadStart), std::to_string(orderid + 1)), ThreadStart));
    if (text.empty()) {
        result.items.push_back(controllerItem(message(type), type));
        result.wasEmpty = true;
        return result;
    }
    std::string_view rest = text;
    for (bool first = true; !rest.empty() || first; first = false) {
        const size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (!isKept(line))
            continue;
        KavoLogItem item(redacted(line), type, first);
        item.setOrder(-1);
        result.items.push_back(std::move(item));
    }
    return result;
}

KavoLogItem TaskLogTexts::taskItem(Code code) const
{
    return controllerItem(message(code), code);
}

KavoLogItem TaskLogTexts::threadCompletedItem(int connection) const
{
    return controllerItem(formatted(message(ThreadCompleted), std::to_string(connection)), ThreadCompleted);
}

KavoLogItem TaskLogTexts::criticalErrorItem(int status, int64_t errcode) const
{
    return controllerItem(criticalErrorMessage(status, errcode), CriticalError, status, errcode);
}

KavoLogItem TaskLogTexts::resumableErrorItem(int status) const
{
    return controllerItem(resumableErrorMessage(status), ResumableError);
}

KavoLogItem TaskLogTexts::repeatedRunItem(const KavoLogItem& errorItem, int64_t times)
{
    const std::string again =
        times == 1 ? localized("logMsgRunAgain") : formatted(localized("logMsgRunAgainTimes"), std::to_string(times));
    // Made now: its time is that of the newest repeat.
    KavoLogItem item(errorItem.message() + again, errorItem.type(), true, errorItem.state(), errorItem.errCode());
    item.setOrder(errorItem.order());
    return item;
}

KavoLogItem TaskLogTexts::diskFullItem() const
{
    return controllerItem(localized(diskFullKey), CriticalError, 11, diskFullErrCode);
}

KavoLogItem TaskLogTexts::missingFileItem() const
{
    return controllerItem(formatted(message(CriticalError), localized("STATUS_RECEIVE_ERROR")), CriticalError, 11,
                          STATUS_RECEIVE_ERROR);
}

KavoLogItem TaskLogTexts::moveFailedItem(std::string reason)
{
    return controllerItem(std::move(reason), TaskCompleted);
}

KavoLogItem TaskLogTexts::folderCutItem(std::string reason)
{
    return controllerItem(std::move(reason), TaskStop);
}

std::string TaskLogTexts::redacted(std::string_view line)
{
    return cappedLine(withoutUserPasswords(Threads::MaskSecrets(line)));
}

std::string TaskLogTexts::formatted(std::string_view format, std::string_view argument)
{
    std::string result;
    result.reserve(format.size() + argument.size());
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == '%') {
            result += '%';
            ++i;
        } else if (format[i] == '%' && (next == '@' || next == 'i') && !filled) {
            result += argument;
            filled = true;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}
