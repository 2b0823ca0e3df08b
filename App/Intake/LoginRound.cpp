/*
 * Counts the open rounds and keeps the credential side's answers by service text while there is at
 * least one.
 */
#include "App/Intake/LoginRound.h"

#include "App/Intake/LoginServer.h"
#include "App/Seams/CredentialSide.h"

#include <QtCore/QUrl>

#include <unordered_map>

namespace {

int openRounds = 0;

// The open round's answers, by server.
std::unordered_map<std::string, Platform::Dictionary>& kept()
{
    static std::unordered_map<std::string, Platform::Dictionary> answers;
    return answers;
}

} // namespace

LoginRound::LoginRound()
{
    ++openRounds;
}

LoginRound::~LoginRound()
{
    if (--openRounds == 0)
        kept().clear();
}

Platform::Dictionary LoginRound::availableAuth(CredentialSide& credentials, const std::string& url)
{
    // An empty text stands for two cases, no open round and an address without a service; both go
    // straight to the credential side and keep nothing.
    const std::string server = openRounds > 0 ? LoginServer::serviceOf(QUrl(QString::fromStdString(url))) : "";
    if (server.empty())
        return credentials.getAvailableAuth(url);
    if (const auto found = kept().find(server); found != kept().end())
        return found->second;
    Platform::Dictionary answer = credentials.getAvailableAuth(url);
    // Empty answers are kept as well, so a server without logins is not searched for again.
    kept().emplace(server, answer);
    return answer;
}

void LoginRound::keyringChanged()
{
    kept().clear();
}
