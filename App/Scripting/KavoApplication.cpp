#include "App/Scripting/KavoApplication.h"

#include "App/Intake/UrlText.h"
#include "App/Log/KavoLogger.h"
#include "App/Scripting/KavoService.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

using namespace std::chrono_literals;
using ScriptCall = Platform::SingleInstance::ScriptCall;

constexpr auto kAddUrlDelay = 1000ms;
constexpr auto kAddUrlsDelay = 500ms;
constexpr size_t kUrlsPerPost = 256;
constexpr const char* kSender = "Plugin";

// The keys AddURLs takes, with the signature of each.
struct ListArgument {
    const char* key;
    const char* signature;
};
constexpr ListArgument kListArguments[] = {{"cookies", "as"}, {"referrer", "s"}};

const ScriptCall::Argument* argument(const ScriptCall& call, std::string_view key)
{
    const auto found = std::find_if(call.arguments.begin(), call.arguments.end(),
                                    [&](const ScriptCall::Argument& given) { return given.key == key; });
    return found == call.arguments.end() ? nullptr : &*found;
}

// The texts move into the array: a list may hold many thousand.
Platform::Array array(std::vector<std::string>& texts)
{
    return Platform::Array(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

} // namespace

KavoApplication::KavoApplication(KavoService& service) : _service(service) {}

std::string KavoApplication::checkScript(const ScriptCall& call)
{
    if (call.method == "AddURL" && !UrlText::strictlyDecoded(call.texts.at(0)))
        return "the url has a percent escape that is broken or not UTF-8";
    if (call.method != "AddURLs")
        return {};
    for (const ScriptCall::Argument& given : call.arguments) {
        const auto known = std::find_if(std::begin(kListArguments), std::end(kListArguments),
                                        [&](const ListArgument& list) { return given.key == list.key; });
        if (known == std::end(kListArguments))
            return "unknown argument \"" + given.key + "\"; AddURLs takes \"cookies\" (as) and \"referrer\" (s)";
        if (given.signature != known->signature)
            return "\"" + given.key + "\" takes " + known->signature + ", not " + given.signature;
    }
    return {};
}

void KavoApplication::script(ScriptCall call)
{
    if (call.method == "AddURL")
        scriptAddURL(call.texts.at(0));
    else if (call.method == "AddURLs") {
        const ScriptCall::Argument* cookies = argument(call, "cookies");
        const ScriptCall::Argument* referrer = argument(call, "referrer");
        scriptAddURLs(std::move(call.texts), cookies ? cookies->texts : std::vector<std::string>{},
                      referrer ? std::optional(referrer->texts.at(0)) : std::nullopt);
    } else if (call.method == "RunScheduledTasks")
        runScheduledTasks();
    else if (call.method == "openURL")
        _service.openURL(call.texts.at(0));
}

void KavoApplication::scriptAddURL(const std::string& url)
{
    const std::optional<std::string> decoded = UrlText::strictlyDecoded(url);
    if (!decoded) {
        KavoLogger::info("AddURL: a url whose escapes are not UTF-8 is dropped");
        return;
    }
    // Every URL of a burst is posted, in order: the dialog takes the first and stacks the others.
    _singleUrls.push_back({{"url", *decoded}});
    _addUrl.arm(kAddUrlDelay, [this] { postSingleUrls(); });
}

void KavoApplication::postSingleUrls()
{
    // A long burst is posted a part at a time, with a pass of the main loop between.
    const size_t count = std::min(_singleUrls.size(), kUrlsPerPost);
    for (size_t i = 0; i < count; ++i)
        sendNotifAddUrl(std::move(_singleUrls[i]));
    _singleUrls.erase(_singleUrls.begin(), _singleUrls.begin() + std::ptrdiff_t(count));
    if (!_singleUrls.empty())
        _addUrl.arm(0ms, [this] { postSingleUrls(); });
}

void KavoApplication::scriptAddURLs(std::vector<std::string> urls, const std::vector<std::string>& cookies,
                                    const std::optional<std::string>& referrer)
{
    // Links are resolved against their own page and sent with it, never with another's.
    if (!_urlsArray.empty() && referrer != _ref) {
        _addUrls.cancel();
        postUrls();
    }
    _ref = referrer;
    _urlsArray.insert(_urlsArray.end(), std::make_move_iterator(urls.begin()), std::make_move_iterator(urls.end()));
    // The newest cookies first: the controller sends the first one.
    _urlsCoockie.insert(_urlsCoockie.begin(), cookies.begin(), cookies.end());
    _addUrls.arm(kAddUrlsDelay, [this] { postUrls(); });
}

void KavoApplication::postUrls()
{
    // Put in, not listed in braces: a braced list is copied into the map, and the list may be long.
    Platform::Dictionary params;
    params["urls"] = array(_urlsArray);
    params["cookies"] = array(_urlsCoockie);
    if (_ref)
        params["referrer"] = *_ref;
    _urlsArray.clear();
    _urlsCoockie.clear();
    _ref.reset();
    sendNotifAddUrls(std::move(params));
}

void KavoApplication::runScheduledTasks()
{
    Q_EMIT runScheduledTasksAsked();
}

void KavoApplication::sendNotifAddUrl(Platform::Dictionary params)
{
    params["sender"] = kSender;
    Q_EMIT linkArrived(params);
}

void KavoApplication::sendNotifAddUrls(Platform::Dictionary params)
{
    params["sender"] = kSender;
    Q_EMIT linksArrived(params);
}
