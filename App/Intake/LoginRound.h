#pragma once
// The stored logins of a run of adds. A list of links mostly shares a few servers, and each search of the keyring
// is a round trip to another process: while a round is open, what the credential side offers a server (its
// protocol family, host and port, which alone decide it) is looked up once and kept; the outermost round's end
// forgets it, and so does a login saved, changed or removed in the program meanwhile (keyringChanged). A round is
// one slice of adds, or a whole list added in the background; outside a round every address is looked up. Rounds
// nest. Main thread only.

#include "Platform/Value.h"

#include <string>

class CredentialSide;

class LoginRound {
public:
    LoginRound();
    ~LoginRound();
    LoginRound(const LoginRound&) = delete;
    LoginRound& operator=(const LoginRound&) = delete;

    // CredentialSide::getAvailableAuth of the address, asked once a server while a round is open.
    static Platform::Dictionary availableAuth(CredentialSide& credentials, const std::string& url);
    // The keyring's logins changed: what the open rounds found is looked up again.
    static void keyringChanged();
};
