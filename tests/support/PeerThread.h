#pragma once
// A thread for a test's own bus peers (a fake file manager answering on it), ended when the test leaves its scope,
// however it leaves: Qt ends the process when a running QThread is destroyed, which would turn a failed assertion
// or a skip into a crash of the whole test program. Declare the objects that live on it before it, so that they
// go once it has ended.
// Header only: the suites that include it link Qt themselves.

#include <QtCore/QThread>

namespace TestSupport {

class PeerThread : public QThread {
public:
    ~PeerThread() override
    {
        quit();
        wait();
    }
};

} // namespace TestSupport
